"""Translated jq filters against the jq binary over inputs of every JSON type.

A generated table of the constructs the translator carries (comparisons, truth,
select, the array built-ins, paths, slices, map), each alone and composed two
deep, runs over values of every JSON type. Each row (a filter over one input) is
the same answer as jq's, a difference that the translation's notes name, a
refused filter, or an input jq itself fails on. No row may differ in silence.
"""

from __future__ import annotations

import json
import random
import re
import subprocess
from collections import Counter

import nilvo
from needs import need_tool

INPUTS = [
    None, True, False, 0, -3, 2.5, "", "10", "9", "a", "B",
    [], [[2]], [[1, 2], [3]], [3, None, 1], ["10", "9", "a"], ["apple", "10", "pear"], [-1, 2.5, 0, 10],
    [1, "1", True, False, None], [0, "", [1], {"k": 1}, None, False], ["é", "z", "Z", ""], ['say "hi"', "${x}"],
    ["2020-01-02", "2020-01-01T00:00:00Z", "PT1H", "5 km", "500 m", "inf", "nan", "-inf", "1e3", " 10", "10.0"],
    [{"a": 1}, {"a": 2, "b": "x"}, {"b": None}, {"a": "10", "b": 9}, {"a": [1], "b": {"c": 1}}],
    {}, {"a": 1, "b": "x"}, {"a": "10", "b": "9"}, {"b": [1, 2]}, {"a": None}, {"a": False, "b": 0},
    {"a": {"b": "c"}}, {"a": [3, "a", None, [0]]}, {"a": ["10", "9", "b"], "b": 2},
    {"10": 1, "9": "2", "a": None, "B": [], "": 0},
]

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


PROGRAMS = _programs()


def _same(a, b) -> bool:
    """jq's equality of decoded values: a boolean is no number, 1 and 1.0 are one number."""
    if isinstance(a, bool) or isinstance(b, bool):
        return type(a) is type(b) and a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(_same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(_same(a[k], b[k]) for k in a)
    return type(a) is type(b) and a == b


def _container(value) -> bool:
    return isinstance(value, (list, dict))


def _children(value) -> list:
    return list(value.values()) if isinstance(value, dict) else list(value) if isinstance(value, list) else []


def _lacks_a_key(program: str, given) -> bool:
    """Whether a key or index the program reads is missing from the input, its values or theirs,
    where jq reads null."""
    keys = re.findall(r"\.([A-Za-z_]\w*)", program)
    indexed = re.search(r"\[-?\d+\]", program) is not None

    def lacks(value) -> bool:
        if value is None:
            return True
        if isinstance(value, dict):
            return any(key not in value for key in keys)
        return indexed and isinstance(value, list) and not value

    values = [given] + _children(given)
    values += [grandchild for child in _children(given) for grandchild in _children(child)]
    return any(lacks(value) for value in values)


def _as_noted(program: str, notes: list[str], given, expected: list, got: list) -> str | None:
    """How the notes account for the difference: "transformed" when jq's answer, brought to
    what they say (each boxing note taken or not: it may speak of a stage before the last),
    is the answer here; "named" when a note names this input's types as ones it answers
    otherwise for, and what follows that stage differs by it; else None."""
    if any(_transformed(notes, expected, got, unbox) for unbox in (True, False)):
        return "transformed"

    def said(fragment: str) -> bool:
        return any(fragment in note for note in notes)

    named = [
        # add joins jq's texts and concatenates its containers
        said("jq's add joins texts") and any(isinstance(value, (str, list, dict)) for value in expected),
        said("neither equal nor ordered here") and any(_container(value) for value in _children(given)),
        # a value jq reads as null is none here, and what follows counts or orders without it
        said("jq yields null") and _lacks_a_key(program, given),
        # what follows a string's slice takes none of its characters here
        said("jq slices its characters") and isinstance(given, str),
        # what follows unique counts or takes one array and one object
        said("fold into one of each kind") and any(
            sum(isinstance(value, kind) for value in _children(given)) > 1 for kind in (list, dict)),
    ]
    return "named" if any(named) else None


def _transformed(notes: list[str], expected: list, got: list, unbox: bool) -> bool:
    def said(fragment: str) -> bool:
        return any(fragment in note for note in notes)

    if said("jq slices its characters") and len(expected) == 1 and (expected[0] is None or isinstance(expected[0], str)):
        expected = []
    if said("arrays, objects and booleans sum to null here") and len(expected) == 1 and (
            _container(expected[0]) or isinstance(expected[0], bool)):
        expected = [None]
    if unbox and said("jq boxes them into one array") and len(expected) == 1 and isinstance(expected[0], list):
        expected = expected[0]
    if said("fold into one of each kind"):
        kept, kinds = [], set()
        for value in expected:
            if _container(value):
                if type(value) in kinds:
                    continue
                kinds.add(type(value))
            kept.append(value)
        expected = kept
    if said("a container projects as empty"):
        expected = [None if _container(value) else value for value in expected]
    if said("jq yields null"):
        expected = [value for value in expected if value is not None]
        got = [value for value in got if value is not None]
    return _same(expected, got)


def _jq_answers(jq: str, program: str) -> list:
    """jq's outputs for each input, one jq run for all of them; None where jq fails on the input."""
    wrapped = f'try [{program}] catch "\\u0000failed"'
    done = subprocess.run([jq, "-c", wrapped], input="\n".join(json.dumps(given) for given in INPUTS),
                          capture_output=True, text=True)
    assert done.returncode == 0, (program, done.stderr)
    answers = [json.loads(line) for line in done.stdout.splitlines()]
    assert len(answers) == len(INPUTS), program
    return [None if answer == "\u0000failed" else answer for answer in answers]


def test_translations_answer_as_jq_on_every_json_type():
    jq = need_tool("jq", "jq")
    documents = [nilvo.loads(json.dumps(given), "json") for given in INPUTS]
    counts: Counter[str] = Counter()
    wrong = []
    for program in PROGRAMS:
        answers = _jq_answers(jq, program)
        try:
            query, notes = nilvo.translate(program, "jq", notes=True)
        except ValueError as refused:
            assert str(refused).startswith("unsupported jq construct: "), (program, str(refused))
            counts["refused"] += len(INPUTS)
            continue
        for given, document, expected in zip(INPUTS, documents, answers):
            if expected is None:
                counts["jq fails on the input"] += 1
                continue
            try:
                got = document.values(query)
            except Exception as failed:  # a failed run is a wrong row, not a crash of the table
                wrong.append((program, given, query, expected, f"{type(failed).__name__}: {failed}", notes))
                continue
            if _same(expected, got):
                counts["same"] += 1
            elif how := _as_noted(program, notes, given, expected, got):
                counts[f"differs as noted ({how})"] += 1
            else:
                wrong.append((program, given, query, expected, got, notes))
    counts["wrong in silence"] = len(wrong)
    print(f"\njq differential: {len(PROGRAMS)} filters x {len(INPUTS)} inputs:",
          ", ".join(f"{name} {count}" for name, count in sorted(counts.items())))
    shown = "\n".join(f"{p!r} on {json.dumps(g)}: {q}\n  jq {e!r}, here {o!r}\n  notes {n}"
                      for p, g, q, e, o, n in wrong[:40])
    assert not wrong, f"{len(wrong)} rows differ with no note that says how:\n{shown}"
    # The table is no vacuous pass: most rows answer, and answer as jq does.
    noted = counts["differs as noted (transformed)"] + counts["differs as noted (named)"]
    assert counts["same"] > noted and counts["same"] > len(PROGRAMS) * 5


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
