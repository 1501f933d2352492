"""Translated jq filters against the jq binary over inputs of every JSON type.

Two tables of filters run over values of every JSON type (jq_generated.INPUTS): a hand
table of the constructs the translator carries and of the filters found failing before,
and filters generated from the whole grammar the translator reads, to four stages deep, by
fixed seeds (NILVO_JQ_SEED=N runs another). Each row (a filter over one input) is the same
answer as jq's, jq's answer brought to what a translation's note states (jq_generated's
judge), a refused filter, or an input jq itself fails on. No row may differ in silence.
`python jq_generated.py --seed N` prints the failing rows grouped by the filter's shape.
"""

from __future__ import annotations

import os
import random
import subprocess
from collections import Counter

import nilvo
import pytest
from jq_generated import REWRITES, generate, jq_answers, judge, report, run
from needs import need_tool

LITERALS = ["1", "0", "-1", "2.5", "10", '"10"', '"9"', '"a"', '""', '"say \\"hi\\""', '"${x}"']
OPERANDS = [".", ".a", ".b", ".a?", ".a.b?"]
OPERATORS = ["==", "!=", "<", "<=", ">", ">="]


def _conditions() -> list[str]:
    conditions = [f"{path} {op} {literal}" for path in OPERANDS for op in OPERATORS for literal in LITERALS]
    conditions += [f"{literal} {op} {path}" for path in (".", ".a") for op in OPERATORS for literal in ("1", '"a"')]
    conditions += [f".a {op} .b" for op in OPERATORS] + [f". {op} .a" for op in ("==", "<")]
    conditions += ["1 == 1", '"a" < 1', "1 < 2", '"b" >= "a"']
    conditions += [".", ".a", ".b", ".a.b", ".[0]", "1", "0", "-1", '""', '"a"', 'has("a")', 'has("b")']
    conditions += [".a and .b", ".a or .b", '. > 1 and . < "b"', '.a == 1 or .b == "x"', "(.a > 0) and .b",
                   "(.a < 1) or .b", "(. < 1 or . > 5)", "((.a)) and (.b != 1)",
                   '. == "10" or . == 10', ".a != null"]
    return conditions


BUILTINS = ["sort", "unique", "min", "max", "first", "last", "add", "length", "keys", "reverse", 'join(",")']


def _programs() -> list[str]:
    programs = [f".[] | select({c})" for c in _conditions()]
    programs += [f"select({c})" for c in (".", ".a", "1", ". == 0", '.a != "x"', ". < 1", 'has("a")')]
    programs += [f".[] | select({c}) | .a" for c in (".a", '.b != "x"', ".a >= 2", ".b")]
    # the built-ins alone, over a path and after an iteration's collect
    for builtin in BUILTINS:
        programs += [builtin, f".a | {builtin}", f"[.[]] | {builtin}", f"map(.a) | {builtin}", f"[.[] | .a] | {builtin}"]
    # two deep
    for first in BUILTINS:
        for second in ("length", "first", "last", "sort", "add"):
            programs.append(f"{first} | {second}")
    programs += [f"[.[] | select({c})] | {builtin}" for c in (". > 1", '. < "b"', ".") for builtin in
                 ("length", "sort", "min", "max", "add", "first")]
    programs += [f".[] | select({c}) | length" for c in (".", ". != 1")]
    programs += [".[] | first", ".[] | last", ".[] | .a | first", ".[] | add", ".[] | min", ".[] | max",
                 ".[] | select(.a) | .a | add"]
    programs += [f"map(.) | {builtin}" for builtin in ("sort", "length", "unique")]
    # paths, slices, iteration and the optional operator
    programs += [".", ".a", ".b", ".a.b", ".[0]", ".[-1]", ".[]", ".[] | .a", ".[]?", ".a?", ".[].a?", ".a[]",
                 ".[1:]", ".[:2]", ".[-2:]", ".[1:] | length", ".[1:][]", ".[:2] | sort", '.["a"]', "[.]",
                 "[.] | length", "[.[]]", ".a | length | length", ".[] | length", "map(.a)", ".[0] | length",
                 'select(.a) | .b', ".a | keys | length"]
    # valid jq the translator refuses
    programs += ["sort_by(.a)", "min_by(.a)", "max_by(.a)", ".a // 1", ".[] | not", "map(select(. > 1))",
                 ".[] | select(.a | not)", "select(not)", ".[] | select(.[] > 1)", "unique_by(.a)",
                 ".a == 1", "$__loc__", "[.[] | .a?] | add", "{a}", ".[] | tostring"]
    return programs


# Filters the generated tables found failing, each the smallest of its shape: kept as fixed rows.
FOUND = [
    "[.[0] | select(-1 <= 1e3)] | sort | length",
    'select("9") | join(",")', 'select("10" <= .[0]?) | join(",")', '[select(1)] | max', 'select(.[0]? < .)',
    '[select(. >= "a") | select(. > .)] | max', '[. | select(0)] | max', '.[] | . | select(."a"? <= .)',
    'select(.["a"] != ."b"?) | reverse | join(",")', 'map(.)', '.[] | select(. == .)', '."a" | length',
    'select(. == .)', 'select(has("b")) | map(.)', '.[] | ."-1"? | length', '[select(10 <= 9007199254740993)] | min',
    '[select(.)] | sort | reverse', '[select(. >= .) | . | select(. >= 5)] | min', '[select(.)] | sort',
    'select((5 == .[2]?."include"?)) | .[2]?."include"[1:] | add', 'select((("9" <= -1))) | map(."a") | join(",")',
    '[select(.[0]? == "é") | select("abc" >= .b?)] | unique',
    '[select(0 < 0 and ("x")) | select(."b"?[1] != 5)] | sort',
    'select((.b? < . and has("if"))) | map(.[-1]?.b) | add',
    '[."10"?["if"]["b"] | select(.a <= "10" and (.[0]?)) | join(",")]',
    '[select(. <= -0) | select(."if"[2] == .) | select(. >= .)] | max', '.[1]? | join(",")',
    '.a?[1]?."a"[-2:] | map(.) | add', '.a?[2]? | sort | add', '.b? | sort | add',
    'select(.[-1] > .a? or .[0] or .[-1][0] or .a? != ."b") | sort | reverse | length',
    '[select(.[0]["c"] != .a?) | join(",")]', '[map(.)]', '[select((.[0]?.b < "10"))] | min',
    '."é"? | map(.[1]) | unique | join(",")', '.[0]?["é"].a | select("x" < .[0]?[2]) | join(",")',
    'select(.a? < "1e3" or "abc" or .[0] == 9007199254740993) | min',
    'select(.[-1]?[2]) | select(-0 < .[0][2]) | select(.[-1]? == .a?) | join(",")',
    'select(.[-1]."b" <= .[0]? and .[2]?) | select(has("if") or . and 2.5 <= .[1]) | sort | length',
    '[map(.a?) | reverse] | length', '[select(5 != "1e3" and . < "é" or . <= .)] | first',
    '.[0]? | select(.[0] <= "" and .[0]?.a or (.[1][2])) | map(.b?) | length',
    'select(.[1]?.a < . or 1 > .[2]) | length', 'select(.a == 1) | map(.b) | length',
    '.[-1]?["a"] | map(.[-1]."-1") | length', '. | .[1]?[:2] | join(",")', '.["c"]? | length',
    'select(.[0]?[0] or . == . or .) | last', '.[0]? | map(.) | add', '.[2]?[:2] | map(.[2]?) | length',
    '[map(.)] | length', '[keys] | length', '[keys | reverse] | length', '.[-1]?', '.[] | .a | length',
    '[. | keys] | reverse', '[keys] | first',
    '.[] | select(.["-1"] == ."include"?.b and .[1]? <= .c[0] or -0) | select(-1) | add',
    '[select(.[-1]) | select(.c < .)] | unique', 'keys | add', '[keys] | reverse', '[keys] | last',
    '.[] | select(.[0]?."c" != 1 or . >= 5 or .[0]) | add', '.b | select(.c) | join(",")',
    '[select("abc" < .a["é"])] | unique', '[.[] | .a?] | length', '.[] | map(.)', 'unique | length',
    '.["a"] | select(.[2] == "1e3" or .[-1]?) | join(",")', '.[] | .[-1]?', 'select(.[0]?) | map(.)',
    'select(-0) | unique', 'select("a" and . < .[2][1]? and "" <= ."b") | sort | add',
    '[select(.[-1] >= .[-1]) | select(.["10"]."a" <= .a?["-1"])] | unique | length',
    '.[] | select(.[2] == ."10"? or (.)) | last', 'select(. == .) | min', 'select(. == .) | first', '[keys] | add',
    '[. | sort | reverse] | length', '[.[]] | unique | length', '[map(.) | reverse] | reverse', '[map(.)] | last',
    'select(.a? >= .[0] and .[1]?[0] != . or .[-1]) | max',
    'select(.[0] < .["c"]? or "1e3" <= .["-1"]? or .["if"] < . and .[0] <= .[0].b) | add',
    'select(1 != .a? or .[-1]) | select(.b <= .) | sort',
    '[select(0 != . and .["-1"] != "10" and has("a") and "10" < .a) | select(."b"? <= 5 or (10 >= .a))] | unique | add',
    '[map(.)] | add', '[select("a" >= ."a"[-1]?)] | max', 'select(.[-1]?.b) | select(.[0] <= .[2])',
    '[select(-0 == . and has("b") or .[0]."include"? <= 0) | select(-1 >= .["b"][1])] | min', '.[2] | length',
    '[select(has("if")) | select(.[0][0]? >= .[-1]? or 9007199254740993 <= .[0]?["c"] or 9007199254740993 == .["b"])] | unique',
    '[select(.a != .a) | select(has("b"))] | sort', 'select("10" < ."c"["-1"]) | .b | join(",")',
    '[select(has("b")) | select(. != .[-1]?) | select(has("a") and "a" >= .[-1] and .[0].c?)] | sort',
    '.c[-1] | ."c" | length', '.["-1"].a? | select(.["b"]? > "é") | join(",")',
    '[.c[-1]? | select((.[1] == .)) | reverse] | length', '[unique] | length',
    '.[0]["include"]?.b | map(.) | join(",")',
    '[select(.b? != .c) | select(.["-1"] and has("b") or (."10"[1])) | select(. >= .[0] and .b or has("b"))] | min',
    'select(. < .[-1]) | map(.) | length', '[select(."é" < .)] | sort | length',
    'select((5 <= ."10" and "a" <= .[1]?)) | select(.a[0]) | select(has("if")) | join(",")',
    '.[] | select(. or .) | map(.)', 'select(10 > .[-1]) | .[-1] | join(",")', '.[0] | select(.[0] >= .[1]? or "a")',
    '[. | map(.)] | unique', '[map(.)] | sort', '.["include"] | .[2].b | ."10"? | length',
    '.[-1]? | select("10" < "abc")', '[.[]["if"]?["-1"] | select(. <= ."-1"?[0])] | length',
    '."é"."a" | select(.["10"] <= .c) | length', 'select("1e3" <= .[1]?[1] and ."10" or .) | map(.) | last',
    '.[-1]? | max', '[select(.["10"].a <= "é") | select(.["é"] <= .)] | sort | reverse',
    'select(9007199254740993 < .[2]) | map(."-1") | unique | length', 'select("a" > .a) | keys | add',
    '.[-1]? | select((.[-1][0] <= -0)) | . | max', 'select((.a? or . > .[1]?)) | .[-1] | add',
    'select("10" != . or ("abc" == .[-1]?)) | .[-1]."é"?[:2] | add', 'map(.a) | length', 'map(.[2]) | length',
    'select(."a") | ."a" | select(.["if"] > .[-1]?) | join(",")', '[map(.c?) | length]',
    'map(.c?."include") | length', 'map(.c?) | sort | length | length', 'select((."a" <= ."b")) | .["if"] | length',
    'map(.) | add', 'select("9" != .[0]? or -1 != .[2]) | .[] | select(.[1] == .)', '[reverse] | last',
    '.[] | .b?."10" | length', 'unique | add', '[reverse] | reverse',
    'select("10" == .[0]? and . >= . or has("b")) | select(-0 <= "10" or .["b"] and has("b")) | last',
    '[. | . | select((has("a")) or .[2][-1] and .["-1"]?)] | sort', 'map(.a?) | length', '[reverse] | add',
    '[map(.[1]?) | unique | length]', '.[2] | select(. < 2.5) | . | join(",")', '.[] | .[1]? | length',
    '[sort] | last', '.[2]["include"]? | map(.) | length', '[sort] | add', 'sort | add', '[unique] | last',
    'select((2.5)) | .[]?.a?.b | length', 'select(.a != ."é" or . >= .) | .[-1]? | first',
    '.[1] | select(.[2]?."if" <= .a and "abc" < .[2]?."a") | map(.) | add', '[. | unique] | reverse | last',
    'select(.[1]?[1] >= .["a"][0]) | map(.) | join(",")', '.[] | select(. == . or has("if")) | add',
    '[unique] | first', 'map(.a)', '[select(. == .[2][2] and .[0][1]? != . and 10 != .[-1]?)] | sort | add',
    '[select(.a."if") | select((-0 > .["-1"]))] | min', '[map(.[0])] | length', 'map(.[-1]?[0]) | length | length',
    '[select(.b or .[2] or "a" < .) | length] | length', '.[2][2]? | length', 'map(.[]?)',
    'select(-0 < "" and .a or .[0][-1] > "x") | ."-1"? | length', '.b."10"?.c | reverse | length',
    '[.[-1]? | select(. >= .[1])]', '.[] | select("a" >= 2.5 or .[0]?."b" > .[2]?) | map(.)',
    '.b[0]? | unique | join(",")', 'map(.a) | join(",")', 'join(",")',
    '.[] | select(.["c"]?["if"] < "1e3" or .[0] and .) | min', '[select(.) | . | select(.[1][1] == .)] | max',
    'select((. >= -0 or "a" == -1)) | map(.[2]) | join(",")', 'map(.[-1]?) | last', '[.b?.c | .[-1].b? | length]',
    'map(.[-1]?) | min', '.[-1] | select(. >= .) | select(10 != .["é"])', 'map(."-1"[0]) | length',
    '[select(.a[1] != .[1]? or .) | map(.[0])] | sort',
    '.[] | select(.) | .[-1]? | select(.[-1] or .[0] > .[1]?["a"])', 'select((1)) | map(.[1]?) | join(",")',
    '[.[1] | length]', '.[] | ."-1" | select(.["a"] >= .[0]) | length', '.[1][2] | ."c"."c"? | length', 'map(.[])',
    'unique', '[.[]] | unique', '.[1:] | length', 'map(.) | unique', '.[] | select(. >= .) | max',
    '.[] | .c[-1]? | length', 'map(.[1]) | join(",")', '.[0].a | length', '[.[-1]?[] | select(. >= 0)] | reverse',
    '.[] | .c[-1].a | . | length', 'map(.["c"][0]?) | reverse | length',
    '.[] | .[-1]? | select(. or .[0] and -1 == .) | select(.[-1][0]? <= "abc")', 'reverse | add',
    '[select("abc" < 0 and has("a") or .[1]?["é"] or .[1]?) | sort] | length', 'select(.[0]? <= .) | reverse',
    'select((.[0][-1] <= "é") and (. >= .)) | keys', '.[] | .[1] | length', 'select(.[0] >= "") | .[]? | map(.)',
    '.[] | .[0]?["é"] | length', '.[]["b"]."é"? | length', 'select(. >= .[0]) | reverse', '[map(.) | add]',
    '.[] | select(.[-1][1]? > . or . >= .[0]) | max', '.a[-1]?', '.[-1]? | select(."a"?["if"]? <= .)', '[unique]',
    'sort | join(",")', 'map(.[-1]?) | first', 'select(. < .b?) | keys',
    'select("1e3" <= ."c"? or ."a"? or . <= .[0]) | sort', 'map(.[-1]?[1]) | join(",")', '. | map(."a"?)',
    'map(."-1") | sort | join(",")', 'map(.[-1]?) | max', 'map(.[1]?."b") | join(",")',
    '[select(. >= . or (."a")) | select(."b")]', 'select(.) | select(.[0]) | keys | length',
    'select(.b >= .["a"]) | sort | add', '.[-1] | . | map(.)', '[.[0] | keys] | first', '.a | unique',
    'map(.[0]) | add', '[map(.["a"]) | unique] | first',
    'select(.a.a? or .[1] < .a or "é" > ."a".a?) | map(.[1]) | max', '[map(.b?)]', '[.a? | unique] | reverse',
    'map(.) | unique | reverse', '.[0]?[-1]? | sort', '[. | map(.a?) | unique] | first', '.b[-1]? | first',
    '.[0][-1]? | keys', 'map(.[0]?) | min', '.[] | .[1] | .[2][0]? | length',
    'select(. and . >= .[-1] or has("a")) | .[0] | join(",")', '.[0]?', '.[] | select(.a == 1) | .b | length',
    '.[-1]? | . | .c', 'select((.[2]."b")) | select(.b? >= .[0]?.c or . <= .[2]? and .)', '.[] | .[0]."c" | length',
    'map(.[1]?)', '[join(",")]', '[.[] | map(.[0]?)] | first', '.[0]? | max',
    '[select(.[2] != "abc" and .[-1] < .)] | last', 'reverse | join(",")',
    'select(.) | .[-1][] | .[-1]? | select(.[-1] <= 5)', 'map(.[0]) | sort | length', '.[][-1]? | .[] | map(.)',
    '.[] | .[-1] | length', '[keys | add]', '.[] | select(10 < .[0]?.c or has("b")) | . | select(.a[0])',
    'select((.[0]? != -1 or 0 != 0)) | . | map(.a)', 'map(.) | join(",")', '[map(.[0]?) | unique] | reverse',
    '[."b" | map(.)] | max', '[.a | map(.)]', '.[1].b | .["include"]?[2].a | join(",")',
    '. | .[-1] | select(.[0]? or .a == .["é"]? or .[-1]? <= 10)', '[select("9" >= .a) | keys | add]',
    '[select((.a or .[2]?[2]?)) | map(.[0][0]?)] | length', '[.["a"] | select("x")] | add',
    '.[][-1].a | select((.["include"] <= .["-1"]["b"]) and .[-1] >= .a?) | length',
    '.[-1][]? | .[-1]? | select(. and -0 != 5 or has("a") or . != "") | min', 'select(0 < 1) | . | map(.["a"])',
    'unique | reverse', '[select(. and (.[1].a)) | unique] | first', 'map(.b) | first', 'map(.b[-1]?)',
    '. | select(."a" < .b) | length', 'map(.[].b?)', '. | select(.[1]) | .[].a | length', 'map(.[-1])',
    '. | .[0]? | min', '.["10"]? | select(.) | last', 'map(.b) | unique | add',
    'select(1 and . != .) | .["-1"] | select(.c[1]? <= "x")', '.[0][-1] | map(.)', 'select((1)) | .a | map(.[0])',
    '.[] | select(9007199254740993 or "é") | select(.[-1]? < . or "9" != "9" or . < .c?) | max',
    '.[] | ."b"? | . | map(."c"?)', '.a | map(.[0])', 'select(has("a") or (2.5 < .[2])) | map(.c?) | join(",")',
    'select(.[-1] == .[0] and .) | .[]? | first', 'select(. and has("a") or .[0] <= "9") | map(.) | join(",")',
    'select(.[0] <= .) | .[2][0]', '[select(has("if")) | map(.)] | reverse', '[.["a"]? | map(.)] | sort',
    '[.["a"]? | map(.[0])]', '[.a] | join(",")', 'map(.[-1][0]?) | join(",")', '[map(.[1])] | add',
    '[select(.) | select(. > .[0]["if"]) | reverse] | add', '."10"? | first', '[map(.[1]?)] | reverse | first',
    'select("" != .[0] and (. != "10")) | ."include" | .["if"][-1]["b"] | length', '.["b"] | join(",")',
    '[."é"? | select(.a? != 2.5 or "1e3" >= ."-1" or .b != 1)] | unique',
    '[select((-0 < "abc")) | map(."b")] | first', 'map(."b"?) | first',
    'select("é" == 10 or "10" >= . and .[2]["include"] == ."a" and .[0] <= .[0]?) | .b.a | length',
    '[. | map(.[1]?)]', '[.["include"][1]? | reverse | length]', 'map(.["a"]?) | last', '."10"?',
    '.[0]? | select(9007199254740993 != .) | select((. != -0))', 'select(.[2]?) | unique',
    '.[] | select(.["b"][0]? or has("b") and "a") | .[]?[-1]', '.[] | map(.[]?)', 'map(.[2]) | sort | add',
    '.[] | map(.[1]?)', '[length] | join(",")', '[unique | first] | length',
    'unique | reverse | length', 'select("" > .) | .["a"][-2:] | map(.) | min',
]

PROGRAMS = _programs()

# The judge's own cases: a difference passes only as the note states it of jq's answer.
BOXING = "map: Nilvo streams the mapped values; jq boxes them into one array"
PROJECTION = "value projection: scalar leaves agree with jq; a container projects as empty here"
ABSENT = "a missing key or index: jq yields null; Nilvo yields nothing"
UNIQUE = "unique: arrays and objects project as empty here and fold into one of each kind; jq keeps each distinct one"
ADD_NODE = "add: arrays, objects and booleans sum to null here; jq concatenates arrays, merges objects and gives a lone boolean"
STRING_SLICE = "slice: a string or null has no elements here, so its slice is empty; jq slices its characters"
COMPARE = "comparing two paths: two arrays or two objects are neither equal nor ordered here; jq compares their contents"
JUDGED = [
    # notes, jq's answer, ours, passes
    ([], [1, None], [1, None], True),
    ([], [1.0], [1], True),
    ([], [9007199254740992], [9007199254740993], True),  # jq's numbers are doubles
    ([], [True], [1], False),
    ([BOXING], [[1, 2]], [1, 2], True),
    ([BOXING], [[1, 2]], [[1, 2]], True),  # a boxing note may speak of an earlier stage
    ([BOXING], [[1, [2]]], [1, None], False),  # map(.a) over {"a": [2]}: a container turned null, no note says so
    ([BOXING, PROJECTION], [[1, [2]]], [1, None], True),
    ([BOXING, ABSENT], [[None, 1, None]], [1], True),
    ([BOXING, ABSENT], [[None, 1, None]], [None, 1], True),
    ([BOXING, ABSENT], [[0, 1]], [1], False),  # only jq's nulls may be left out
    ([ABSENT], [1, None], [None, 1], False),  # in jq's order
    ([ABSENT], [], [None], False),  # nothing added
    ([ABSENT, PROJECTION], [[1]], [], False),  # a container made null is no null of jq's
    ([ABSENT], [0], [], False),  # a later stage's answer to a null is no null
    (["unique: Nilvo streams the values; jq boxes them into one array", UNIQUE], [[1, [2], [3], {"a": 1}, {"b": 2}]],
     [1, None, None], True),
    ([UNIQUE], [[0]], [0, 0], False),
    ([ADD_NODE], [[1], 2, True], [None, 2, None], True),
    ([ADD_NODE], ["ab"], [None], False),
    # these two notes state jq's filter written otherwise (REWRITES): the answer itself is not changed
    ([STRING_SLICE], ["bc", [2]], [[2]], False),
    ([COMPARE], [[1]], [], False),
    (["a note no rule reads"], [1], [], False),
    ([PROJECTION], [1], "ValueError: parse error", False),
]


@pytest.mark.parametrize("notes, expected, got, passes", JUDGED)
def test_a_difference_passes_only_as_a_note_states_it(notes, expected, got, passes):
    assert (judge(notes, expected, got) is not None) is passes


# A note that states jq's filter written otherwise: the filter as written, and jq's answer to it.
REWRITTEN = [
    ("two paths", "select(. == .)", [[1]], [[]]),
    ("two paths", ".[] | select(.a != .b)", [[{"a": [1], "b": [2]}, {"a": 1, "b": 1}]], [[{"a": [1], "b": [2]}]]),
    ("two paths", ".[] | select(.a < .b)", [[{"a": {"x": 1}, "b": {"y": 1}}, {"a": 1, "b": "x"}]],
     [[{"a": 1, "b": "x"}]]),
    ("two paths", "select(.[0]? <= .)", [5], [[]]),  # the optional step still gives nothing
    ("slices", ".[1:] | length", ["abc", [1, 2, 3], None], [[0], [2], [0]]),
    ("slices", ".a[1:][]", [{"a": "xy"}, {"a": [1, 2]}], [[], [2]]),
]


@pytest.mark.parametrize("kind, program, inputs, answers", REWRITTEN)
def test_a_rewriting_note_states_jqs_filter_written_so(kind, program, inputs, answers):
    jq = need_tool("jq", "jq")
    assert jq_answers(jq, REWRITES[kind](program), inputs) == answers


def _judged_table(programs: list[str], least: int):
    jq = need_tool("jq", "jq")
    outcome = run(jq, programs)
    print(f"\njq differential: {outcome.summary()}")
    for note in sorted(outcome.unknown_notes):
        print(f"  a note no rule reads (its rows must answer as jq): {note}")
    if outcome.wrong:
        pytest.fail(report(outcome.wrong, limit=25), pytrace=False)
    # No vacuous pass: the table is jq's, most judged rows answer as jq does.
    assert outcome.programs >= least
    assert outcome.counts["same"] > outcome.judged("differs as noted") and outcome.counts["same"] > outcome.programs * 5


def test_translations_answer_as_jq_on_every_json_type():
    _judged_table(PROGRAMS + FOUND, len(PROGRAMS))


SEEDS = [int(os.environ["NILVO_JQ_SEED"])] if os.environ.get("NILVO_JQ_SEED") else [1, 2]


@pytest.mark.parametrize("seed", SEEDS)
def test_generated_filters_answer_as_jq(seed):
    _judged_table(generate(seed), 2000)


# Snippets of jq text, each valid alone, joined two at a time by jq's operators and set in the
# places the translator reads (a pipeline, a condition, an array collect).
SNIPPETS = [
    ".", ".a", ".[0]", ".[]", ".a?", "..", "1", '"x"', "$__loc__", "null", "true", "empty", "length", "not",
    ".[1:]", ".[:-1]", '."a"', '.["a"]', '@base64', '@text "a\\(.)"', "-1", "1e3", ".5", "[]", "{}", "{a}",
    '{"a":1}', "{(.a):1}", ".a.[0]", ".[]?", ".a |= 1", ".a += 1", ".a //= 1", "-.", "label $f | 1", "$ENV",
    '"\\u00e9"', '"\\/"', ".[-1:]", ".[.a]", "limit(1; .[])", "def f: .; f", "map(.)", "select(.)",
    "sort_by(.a)", 'has("a")', "keys", "add", '."a"."b"', ".a[]?", ".a as [$x, {b: $y}] | $y", ". as {$a} | $a",
    "reduce . as $x (0; .)", "if . then 1 else 2 end", "try . catch .", "(.)", ".a // .b // 1", "$__loc__.file",
]
JOINS = [" | ", " , ", " // ", " == ", " and ", " or ", " + ", " < ", " != "]


def test_valid_jq_is_translated_or_refused_never_a_syntax_error():
    jq = need_tool("jq", "jq")
    chooser = random.Random(253)
    programs = list(SNIPPETS)
    for _ in range(120):
        joined = chooser.choice(SNIPPETS) + chooser.choice(JOINS) + chooser.choice(SNIPPETS)
        programs += [joined, f"select({joined})", f"[{joined}]", f".[] | select({joined}) | .a"]
    counts: Counter[str] = Counter()
    for program in dict.fromkeys(programs):
        if subprocess.run([jq, "-n", program], capture_output=True, text=True).returncode == 3:
            counts["not jq"] += 1  # jq's own compile error: an undefined name, say
            continue
        try:
            nilvo.translate(program, "jq")
            counts["translated"] += 1
        except ValueError as refused:
            assert str(refused).startswith("unsupported jq construct: "), (program, str(refused))
            counts["refused"] += 1
    print("\njq grammar:", ", ".join(f"{name} {count}" for name, count in sorted(counts.items())))
    assert counts["translated"] > 0 and counts["refused"] > counts["not jq"]
