"""jq filters translated into query text, checked against the jq program.

Each cross-check row runs `jq -c FILTER fixture` and the translated query over
the same file, and compares the two by the rule the row names. Where the
translation's notes announce a difference (jq boxes slices, maps, keys and
collects into one array; a missing key is null in jq and nothing here; a
container projects as empty), the row checks that documented difference instead.
"""

from __future__ import annotations

import json
import pathlib
import subprocess

import pytest

import nilvo
from needs import need_tool

FIXTURE = pathlib.Path(__file__).parent / "data" / "jq_records.json"


def _jq_binary() -> str:
    return need_tool("jq", "jq")


def _jq(filter_text: str) -> list:
    done = subprocess.run([_jq_binary(), "-c", filter_text, str(FIXTURE)], capture_output=True, text=True,
                          check=True)
    return [json.loads(line) for line in done.stdout.splitlines()]


@pytest.fixture(scope="module")
def document():
    return nilvo.open(str(FIXTURE))


# Comparison rules:
#   same      the outputs agree, in order
#   boxed     jq gives one array; the translation streams its elements (slice,
#             map, keys and array-collect notes)
#   missing   jq's nulls for absent keys are absent here (optional and missing-key notes):
#             fewer values, the same ones besides the nulls
#   added     jq's add concatenates the arrays; here a container sums to null (add note)
#   ordered   jq's one sorted array, in jq's order of types, with each array and object
#             projected as empty (value-projection note)
CROSS_CHECK = [
    (".store", "same"),
    (".items[] | .name", "same"),
    (".items[0].name", "same"),
    (".items[-1].name", "same"),
    (".numbers[1]", "same"),
    (".numbers[-2]", "same"),
    ('."größe"."mittel klein"', "same"),
    ('.["größe"] | .klein', "same"),
    (".empty", "same"),
    (".items[2].note", "same"),
    (".items[] | select(.price > 10) | .name", "same"),
    (".items[] | select(.price == 12 and .name != \"cheese\") | .name", "same"),
    (".items[] | select(.price < 5 or .price >= 12) | .name", "same"),
    (".items[] | select((.price > 5 and .price < 10) or .name == \"bread\") | .price", "same"),
    (".items[] | select(.tags[0] == \"baked\") | .price", "same"),
    (".items[] | select(has(\"note\")) | .name", "same"),
    (".items[] | select(.stock.count >= 1) | .stock.count", "same"),
    (".numbers | add", "same"),
    (".items | map(.price) | add", "same"),
    (".numbers | length", "same"),
    (".items | length", "same"),
    (".store | length", "same"),
    (".numbers | min", "same"),
    (".numbers | max", "same"),
    (".words | first", "same"),
    (".words | last", "same"),
    (".words | join(\", \")", "same"),
    ("[.items[] | .name] | length", "same"),
    ("[.items[] | .price] | add", "same"),
    ("select(.numbers[0] > 1) | .words[2]", "same"),
    (".numbers[] | select(. >= 3 and . < 9)", "same"),
    (".words[] | select(. == \"fig\")", "same"),
    (".items[] | select(has(\"stock\") and .stock.count == 0) | .name", "same"),
    (".items[] | .tags | length", "same"),
    ('."größe" | length', "same"),
    ("map(.) | length", "same"),
    ("keys", "boxed"),
    ('."größe" | keys', "boxed"),
    (".words | unique", "boxed"),
    (".words | sort", "boxed"),
    (".numbers | sort", "boxed"),
    (".words | reverse", "boxed"),
    (".items | map(.name)", "boxed"),
    (".items[1:3] | map(.name)", "boxed"),
    (".items[-2:] | map(.name)", "boxed"),
    (".items[0] | keys", "boxed"),
    # an array's keys are its positions, numbers in order (10 after 9)
    (".dozen | keys", "boxed"),
    (".items | keys", "boxed"),
    (".numbers[2:4]", "boxed"),
    (".numbers[:-2]", "boxed"),
    (".numbers[-2:]", "boxed"),
    ("[.items[].tags[]] | unique", "boxed"),
    ("[.items[] | select(.price > 5) | .name]", "boxed"),
    (".items[] | .stock.count", "missing"),
    (".items[] | .stock?.count?", "missing"),
    (".missing?", "missing"),
    (".numbers[10]", "missing"),
    (".items[].tags[1]", "missing"),
    (".items[].note", "missing"),
    (".items[] | .stock | .count", "missing"),
    (".items | map(.tags) | add", "added"),
    (".mixed | sort", "ordered"),
    ("[.mixed[]] | sort", "ordered"),
    (".items[] | .note?", "missing"),
]


@pytest.mark.parametrize("filter_text,rule", CROSS_CHECK)
def test_translations_agree_with_jq(document, filter_text, rule):
    expected = _jq(filter_text)
    got = document.values(nilvo.translate(filter_text, "jq"))
    if rule == "boxed":
        assert len(expected) == 1 and isinstance(expected[0], list)
        expected = expected[0]
    elif rule == "missing":
        # A key held as null gives null in both; only the absent ones drop here.
        assert len(got) < len(expected)
        got = [value for value in got if value is not None]
        expected = [value for value in expected if value is not None]
    elif rule == "added":
        assert len(expected) == 1 and isinstance(expected[0], list) and expected[0]
        expected = [None]
    elif rule == "ordered":
        (boxed,) = expected
        assert any(isinstance(value, (list, dict)) for value in boxed)
        expected = [None if isinstance(value, (list, dict)) else value for value in boxed]
        # True == 1 in Python: the types are compared too.
        assert [type(value) for value in got] == [type(value) for value in expected]
    assert got == expected
    _, notes = nilvo.translate(filter_text, "jq", notes=True)
    if rule == "ordered":
        assert any("a container projects as empty" in note for note in notes)
    if rule == "missing" and "?" in filter_text:
        assert any("jq yields null" in note for note in notes), notes


def test_notes_reach_python_when_asked():
    query, notes = nilvo.translate(".items[] | .note? | .x?", "jq", notes=True)
    assert query == nilvo.translate(".items[] | .note? | .x?", "jq") == "/items/*/note/x::"
    # Each note once, in the order the filter meets them.
    assert [note.split(":")[0] for note in notes] == ["a key missing after an iteration", "?", "value projection"]
    assert nilvo.translate(".a", "jq", notes=False) == "/a::"
    assert nilvo.translate("SELECT name FROM users", "sql", notes=True)[0] == nilvo.translate("SELECT name FROM users", "sql")


def test_truthiness_is_jqs_for_zero_and_the_empty_text(document):
    # jq keeps a record whose tested value is 0 or "": only null and false are false.
    for field in ("stock.count", "code"):
        filter_text = f".items[] | select(.{field}) | .name"
        values = _jq(f".items[] | select(.{field}) | [.name, .{field}]")
        assert any(value in (0, "") for _, value in values), field
        assert document.values(nilvo.translate(filter_text, "jq")) == _jq(filter_text)


def test_a_container_projects_as_empty(document):
    # The value-projection note: jq prints the record, the translation's "::" gives no scalar.
    assert _jq(".items[0]")[0]["name"] == "apple pie"
    assert document.values(nilvo.translate(".items[0]", "jq")) == [None]


def test_translate_gives_the_query_text():
    assert nilvo.translate(".a.b", "jq") == "/a/b::"
    # jq orders every string, array and object after every number: the type is tested first.
    assert nilvo.translate(".items[] | select(.price > 10) | .name", "jq") == (
        '/items/*[(/price::::type = "string" || /price::::type = "array" || /price::::type = "object" || '
        '(/price::::type = "number" && /price:: > 10))]/name::')


@pytest.mark.parametrize("filter_text,message", [
    ("if .a then 1 else 2 end", "unsupported jq construct: the if construct"),
    (".a | .b | map(.c) | .d", "unsupported jq construct: navigation after a value-producing command"),
    ('.["o\'brien"]', "unsupported jq construct: a field name containing ' (quote characters cannot be written "
                      "in a query name)"),
    (".a, .b", "unsupported jq construct: a comma (several outputs)"),
    (".a )", "jq syntax error at offset 3: unexpected trailing ')'"),
    ("", "jq syntax error at offset 0: expected a command, found end"),
    # jq applies these to each value of the iteration, the query would take them all at once
    ('.[] | join(",")', "unsupported jq construct: join after an iteration (jq applies it to each value; Nilvo's @| "
                        "takes them all at once)"),
    (".items[] | keys", "unsupported jq construct: keys after an iteration (jq applies it to each value; Nilvo's @| "
                        "takes them all at once)"),
])
def test_refusals_raise_value_error(filter_text, message):
    with pytest.raises(ValueError) as caught:
        nilvo.translate(filter_text, "jq")
    assert str(caught.value) == message


@pytest.mark.parametrize("literal", ["${a}", "(,x)", "back\\slash", "tick`", "cost $5 (,"])
def test_literals_the_query_lexer_would_misread_compare_as_written(literal):
    data = json.dumps({"items": [{"v": literal, "n": 1}, {"v": "other", "n": 2}]})
    query = nilvo.translate(f".items[] | select(.v == {json.dumps(literal)}) | .n", "jq")
    assert nilvo.loads(data, "json").values(query) == [1]


# Valid jq the translation has no form for, beside filters jq itself refuses.
# jq compiles each with -n: exit status 3 is its compile error.
VALIDITY = [
    '.users[] | select(.langs | index("rust")) | .name',
    ".. | .name? // empty",
    ".a // 1",
    ".a + 1",
    ".a - 1",
    ".a * 2 / 3 % 4",
    ".a == 1",
    ".a, .b",
    "[.a, .b]",
    ".a | not",
    ".a | 1",
    '.a | "x"',
    ".a | (.b)",
    "map(.a | .b)",
    "select(.a, .b)",
    "select((.a | .b) > 1)",
    '.[] | @csv',
    'sub("a"; "b")',
    ".a # a comment",
    "{a: 1}",
    ".a as $x | $x",
    "if .a then 1 else 2 end",
    ".a )",
    ".a ! .b",
    '"abc',
    "[.a",
    "select(.a",
    "..é } ",
    ".a |",
    ".[1",
    'add ("x")',
    # valid jq the translation does not carry
    ".[4,2]",
    '.["a","b"]',
    ".[.a]",
    "-1",
    "[]",
    ".[] as [$a] | $a",
    "reduce .[] as $x (0; . + $x)",
    # what jq itself does not define
    ".a | nosuch",
    "length(1)",
    ".a == .b == .c",
    "{a: 1 + 2}",
]


@pytest.mark.parametrize("filter_text", VALIDITY)
def test_a_refusal_is_a_syntax_error_only_where_jq_finds_one(filter_text):
    compiled = subprocess.run([_jq_binary(), "-n", filter_text], capture_output=True, text=True)
    valid = compiled.returncode != 3
    try:
        nilvo.translate(filter_text, "jq")
    except ValueError as refused:
        message = str(refused)
        assert message.startswith("unsupported jq construct: " if valid else "jq syntax error"), (message, compiled.stderr)
    else:
        assert valid, compiled.stderr


def test_sorting_an_object_carries_the_note_where_jq_fails(document):
    # jq sorts an array only; the query sorts the values under the path.
    failed = subprocess.run([_jq_binary(), "-c", '."größe" | sort', str(FIXTURE)], capture_output=True, text=True)
    assert failed.returncode != 0 and "cannot be sorted" in failed.stderr
    query, notes = nilvo.translate('."größe" | sort', "jq", notes=True)
    assert document.values(query) == [1, 2, 3]
    assert any(note.startswith("sort: Nilvo takes the values under the path, an object's too") for note in notes)
    # An array sorts alike in both, and a slice is an array in jq: no such note.
    assert not any("an object's too" in note for note in nilvo.translate(".numbers[1:] | sort", "jq", notes=True)[1])


MANUAL = pathlib.Path(__file__).parent / "data" / "jq_manual" / "examples.json"
MANUAL_EXAMPLES = json.loads(MANUAL.read_text(encoding="utf-8"))


def _jq_on(filter_text: str, given: str) -> list:
    done = subprocess.run([_jq_binary(), "-c", filter_text], input=given, capture_output=True, text=True, check=True)
    return [json.loads(line) for line in done.stdout.splitlines()]


def _as_noted(notes: list[str], expected: list, got: list) -> tuple[list, list]:
    """jq's answer and ours brought to what the notes say of their difference."""
    def said(fragment: str) -> bool:
        return any(fragment in note for note in notes)

    if said("jq slices its characters") and len(expected) == 1 and isinstance(expected[0], str):
        expected = []
    if said("jq boxes them into one array") and len(expected) == 1 and isinstance(expected[0], list):
        expected = expected[0]
    if said("a container projects as empty"):
        expected = [None if isinstance(value, (list, dict)) else value for value in expected]
    if said("a container sums to null"):
        expected = [None if isinstance(value, (str, list, dict)) else value for value in expected]
    if said("arrays and objects project as empty here and sort first"):
        kept = [value for value in expected if value is not None and not isinstance(value, (list, dict))]
        expected = [None] * (len(expected) - len(kept)) + kept
    if said("jq yields null"):
        expected = [value for value in expected if value is not None]
        got = [value for value in got if value is not None]
    return expected, got


@pytest.mark.parametrize("example", MANUAL_EXAMPLES, ids=[f"{i}:{e['program']}" for i, e in enumerate(MANUAL_EXAMPLES)])
def test_manual_examples_answer_as_jq_or_say_how_they_differ(example):
    # Each of jq's own examples is right, differs as a note says, or is refused as valid jq not carried.
    program, given = example["program"], example["input"]
    expected = _jq_on(program, given)
    try:
        query, notes = nilvo.translate(program, "jq", notes=True)
    except ValueError as refused:
        assert str(refused).startswith("unsupported jq construct: "), refused
        return
    got = nilvo.loads(given, "json").values(query)
    if got != expected:
        assert notes, (query, got, expected)
        noted_expected, noted_got = _as_noted(notes, expected, got)
        assert noted_got == noted_expected, (query, notes)


@pytest.mark.parametrize("filter_text,given,answer", [
    (".[] | length", '[[1,2], "string", {"a":2}, null, -5, -2.5]', [2, 6, 1, 0, 5, 2.5]),
    ("length", '"héllo"', [5]),
    ("length", "null", [0]),
    (".a | length", '{"a": {"x": 1, "y": 2}}', [2]),
])
def test_length_is_jqs_for_every_type(filter_text, given, answer):
    assert _jq_on(filter_text, given) == answer
    assert nilvo.loads(given, "json").values(nilvo.translate(filter_text, "jq")) == answer


@pytest.mark.parametrize("filter_text", [".nums | reverse", ".nums | sort", ".nums | unique", "[.nums[]] | reverse"])
def test_array_builders_say_that_they_stream(filter_text):
    given = '{"nums": [2, 1, 3, 1]}'
    (boxed,) = _jq_on(filter_text, given)
    query, notes = nilvo.translate(filter_text, "jq", notes=True)
    assert nilvo.loads(given, "json").values(query) == boxed
    name = filter_text.rsplit("| ", 1)[1]
    assert f"{name}: Nilvo streams the values; jq boxes them into one array" in notes
