"""Translated jq filters judged against the jq binary: the inputs, a generator of filters
composed from every construct the translator carries, the judge of a row, and a report of
the failing rows grouped by the filter's shape.

A row is one filter over one input. It is "same" when the query answers as jq does, "noted"
when jq's answer brought to what the translation's notes state (NOTE_RULES, composed in the
order of `noted_candidates`) is the query's answer, unjudged when jq fails on the input or the
translator refuses the filter, and wrong otherwise.

Run as a script for the report: python jq_generated.py [--table] --seed N [--seed M ...]
"""

from __future__ import annotations

import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
from collections import Counter, defaultdict
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field

import nilvo

INPUTS = [
    None, True, False, 0, -3, 2.5, "", "10", "9", "a", "B",
    -0.0, 9007199254740993, 1e300, 1e-300, -1.5, 1000, "1e3", "é", "abc",
    [], [[2]], [[1, 2], [3]], [3, None, 1], ["10", "9", "a"], ["apple", "10", "pear"], [-1, 2.5, 0, 10],
    [1, "1", True, False, None], [0, "", [1], {"k": 1}, None, False], ["é", "z", "Z", ""], ['say "hi"', "${x}"],
    ["2020-01-02", "2020-01-01T00:00:00Z", "PT1H", "5 km", "500 m", "inf", "nan", "-inf", "1e3", " 10", "10.0"],
    [{"a": 1}, {"a": 2, "b": "x"}, {"b": None}, {"a": "10", "b": 9}, {"a": [1], "b": {"c": 1}}],
    [0, -0.0], [9007199254740993, 9007199254740992, 1], [1e300, -1e300, 1e-300, 1000, 1001, 999.5],
    [[1, [2, [3]]], {"a": {"b": {"c": 1}}}], [None, None], ["10", "9", "1e3", "", "-1", "0"],
    [[1, 2], [1, 2], {"a": 1}, {"a": 1}, [], {}], [[], {}, [0], {"k": []}],
    [{"a": {"b": 1}}, {"a": {"b": [1]}}, {"a": [{"b": 1}]}, 5, {"a": None}, {"a": {"b": 1, "c": "x"}}],
    [{"a": [1]}, {"a": {"b": 2}}, {"a": []}, {"a": {}}, {"a": "xy"}],
    [{"a": 1, "b": [1, 2]}, {"a": 1, "b": ["x"]}, {"a": 5, "b": "10"}], [1000, 999, 1e3, "1000", "1e3"],
    {}, {"a": 1, "b": "x"}, {"a": "10", "b": "9"}, {"b": [1, 2]}, {"a": None}, {"a": False, "b": 0},
    {"a": {"b": "c"}}, {"a": [3, "a", None, [0]]}, {"a": ["10", "9", "b"], "b": 2},
    {"10": 1, "9": "2", "a": None, "B": [], "": 0},
    {"include": 1, "if": "x", "-1": 2, "0": "z", "10": [1], "é": "e"},
    {"a": [1], "b": {"c": [2]}}, {"b": {"c": 1}}, {"b": {"c": ["x", "y"]}, "a": 1}, {"b": ["1", "2", "x"]},
    {"a": [0, -0.0], "b": [9007199254740993]}, {"a": 9007199254740993, "b": 9007199254740992},
    {"a": {"b": [{"c": 1}, {"c": [2]}]}, "b": "abc"},
]


# ---------------------------------------------------------------- comparing answers

def same(a, b) -> bool:
    """jq's equality of decoded values: a boolean is no number, and numbers are jq's doubles
    (1 and 1.0 are one number, and so are 2^53 and 2^53 + 1)."""
    if isinstance(a, bool) or isinstance(b, bool):
        return type(a) is type(b) and a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return float(a) == float(b)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return type(a) is type(b) and a == b


def _container(value) -> bool:
    return isinstance(value, (list, dict))


# ---------------------------------------------------------------- what each note states

# What a note states about jq's answer, by a fragment of its text. The kinds:
#   box      jq boxes values that the query streams: each array of jq's answer gives its elements
#   fold     unique keeps one array and one object: later arrays and objects of jq's answer go
#   project  a container of jq's answer is null here
#   sum      a container (and for the per-value add a boolean too) of jq's answer is null here
#   nulls    some of jq's nulls are none here
#   slices   a string's or null's slice is empty here: jq's filter is run with its slices so written
#   two paths  two arrays or two objects compare neither equal nor ordered: jq's filter is run so
#   jq fails the note speaks of inputs jq fails on, which leave the row unjudged: no change
#   none     no transformation of jq's answer states it: the row must answer as jq
NOTE_RULES = [
    ("jq boxes them into one array", "box"),
    ("fold into one of each kind", "fold"),
    ("a container projects as empty", "project"),
    ("arrays, objects and booleans sum to null here", "sum booleans"),
    ("(a container sums to null here)", "sum"),
    ("jq yields null; Nilvo yields nothing", "nulls"),
    ("jq yields null for each such value; Nilvo yields nothing", "nulls"),
    ("a missing key is an empty result in Nilvo", "nulls"),
    ("jq slices its characters", "slices"),
    ("jq takes an array only (an object fails there)", "jq fails"),
    ("a boolean's length is null here; jq fails on it", "jq fails"),
    ("two arrays or two objects are neither equal nor ordered here", "two paths"),
]

# A path as jq writes it in a condition, and a comparison of two of them.
_STEP = r'(?:[^\W\d]\w*|"(?:[^"\\]|\\.)*"|\[(?:-?\d+|"(?:[^"\\]|\\.)*")\]|\?)'
_PATH = r'\.(?:' + _STEP + r'(?:\.?' + _STEP + r')*)?'
_TWO_PATHS = re.compile(r'(?<![\w"\]])(' + _PATH + r')\s*(==|!=|<=|>=|<|>)\s*(' + _PATH + r')(?![\w\[.])')


def two_paths_as_here(program: str) -> str:
    """The filter with each comparison of two paths written as the note states it: two arrays
    or two objects are neither equal nor ordered (== and the orders false, != true)."""
    def written(match: re.Match) -> str:
        left, op, right = match.groups()
        held = "true" if op == "!=" else "false"
        return (f'({left} as $l | {right} as $r | if (($l|type) == ($r|type)) and (($l|type) == "array" or '
                f'($l|type) == "object") then {held} else ($l {op} $r) end)')
    return _TWO_PATHS.sub(written, program)


_SLICE = re.compile(r'(\.)?\[(-?\d*):(-?\d*)\]')


def slices_as_here(program: str) -> str:
    """The filter with each slice written as the note states it: a string or null has no
    elements, so its slice is an empty array."""
    def written(match: re.Match) -> str:
        at_start, start, end = match.groups()
        sliced = f'(if type == "string" or type == "null" then [] else .[{start}:{end}] end)'
        return sliced if at_start else " | " + sliced
    return _SLICE.sub(written, program)


# The notes whose statement is jq's own filter written otherwise, and how to write it.
REWRITES = {"two paths": two_paths_as_here, "slices": slices_as_here}


def note_rules(note: str) -> list[str]:
    """The kinds a note states; [] for a note the table does not know (it then states nothing)."""
    return [kind for fragment, kind in NOTE_RULES if fragment in note]


def noted_candidates(notes: list[str], expected: list):
    """jq's answer brought to what the notes state, each as (value, whether it may be left out),
    with the names of the steps that changed it. The steps, in this order:
    1. box: every array of the answer spread into its elements, 0 to k times for the k boxing
       notes (a boxing note may speak of a stage before the last, so each is taken or not);
    2. fold: of the arrays and objects left, the first of each kind kept;
    3. per value: a container becomes null (project, sum), a boolean too (sum booleans);
    4. the nulls jq gave (nulls) may be left out: the
       query's answer must then be jq's with some of those left out, in jq's order."""
    kinds = Counter(kind for note in notes for kind in note_rules(note))
    for level in range(kinds["box"] + 1):
        values, changed = list(expected), set()
        for _ in range(level):
            spread = [item for value in values for item in (value if isinstance(value, list) else [value])]
            if not same(spread, values):
                changed.add("box")
            values = spread
        if kinds["fold"]:
            kept, seen = [], set()
            for value in values:
                if _container(value):
                    if type(value) in seen:
                        changed.add("fold")
                        continue
                    seen.add(type(value))
                kept.append(value)
            values = kept
        nulled = kinds["project"] or kinds["sum"] or kinds["sum booleans"] or kinds["fold"]
        candidate = []
        for value in values:
            droppable = value is None and kinds["nulls"] > 0
            if nulled and _container(value) or kinds["sum booleans"] and isinstance(value, bool):
                changed.add("project" if kinds["project"] else "sum")
                value, droppable = None, False  # a null made here is no null of jq's to leave out
            candidate.append((value, droppable))
        yield candidate, changed


def _subsequence(candidate: list[tuple[object, bool]], got: list) -> bool:
    """Whether `got` is `candidate` with some of its droppable values left out."""
    reach = [True] + [False] * len(got)  # reach[j]: got[:j] matched by the candidate so far
    for value, droppable in candidate:
        after = [droppable and reach[j] for j in range(len(got) + 1)]
        for j in range(len(got)):
            if reach[j] and same(value, got[j]):
                after[j + 1] = True
        reach = after
    return reach[len(got)]


def judge(notes: list[str], expected: list, got) -> str | None:
    """"same", "noted: <steps>" when a note's statement accounts for the difference, else None."""
    if not isinstance(got, list):
        return None  # the query failed
    if same(expected, got):
        return "same"
    for candidate, changed in noted_candidates(notes, expected):
        if _subsequence(candidate, got):
            if len(got) < len(candidate):
                changed.add("left out")
            return "noted: " + "+".join(sorted(changed))
    return None


# ---------------------------------------------------------------- the generator

FIELDS = ["a", "a", "a", "b", "b", "c", "include", "if", "-1", "10", "é"]
LITERALS = ["0", "1", "-1", "2.5", "1e3", "-0", "9007199254740993", "10", "5",
            '"10"', '"9"', '"1e3"', '""', '"é"', '"a"', '"x"', '"abc"']
OPERATORS = ["==", "!=", "<", "<=", ">", ">="]
BUILTINS = ["length", "keys", "add", "min", "max", "first", "last", "sort", "reverse", "unique", 'join(",")']
SLICES = ["[1:]", "[:2]", "[-2:]", "[1:-1]", "[0:0]", "[:]"]

# Shapes found before or named in an issue: each run judges them first.
SHAPES = [
    "map(.a)", "map(.a) | length", "map(.a) | add", "map(.a.b)", "map(.[0])", ".[] | map(.a)",
    ".[-1]?", ".[-1]", ".a[-1]?", ".[] | .[-1]?", ".[0]?", ".[] | .[0]?",
    ".[] | select(.a?.b == 1 or . == 5)", ".[] | select(.a?.b?)", ".[] | select(.[0]? == 1)",
    "select(.a == 1) | map(.b) | length", ".b | select(.c) | join(\",\")", ".[] | select(.a == 1) | .b | length",
    "unique", "unique | length", ".a | unique", "[.[]] | unique", "[.[]] | unique | length",
    ".[] | select(. == 9007199254740993)", ".a | select(. == 9007199254740993)", ".[] | select(. > 1e3)",
    "select(. > 1e3)", ".[] | select(. == \"10\")", ".[] | select(. < \"9\")", ".[] | select(. == \"1e3\")",
    ".[] | select(. == -0)", ".include", ".if", '."include"', '."if"', '.["-1"]', '."10"', ".é",
    ".[] | .a", ".[] | .a | length", ".[] | .a | first", ".[] | keys", ".[1:][]", ".[1:] | length",
    ".a[1:]", ".[] | .[1:]", ".[] | .[1:] | length", "[.[] | .a] | sort", "[.[] | .a?] | length",
    ".[] | select(.a) | .b", ".[] | select(.a > .b)", ".[] | select(. == .a)", "add", ".[] | add", ".a | add",
]


class _Generator:
    def __init__(self, seed: int):
        self.r = random.Random(seed)

    def pick(self, *choices):
        return self.r.choice(choices)

    def name_step(self, first: bool) -> str:
        name = self.r.choice(FIELDS)
        plain = re.fullmatch(r"[A-Za-z_]\w*", name) is not None
        quoted = json.dumps(name, ensure_ascii=False)
        forms = [f".{quoted}", f'.[{quoted}]' if first else f"[{quoted}]"]
        if plain:
            # jq 1.6 reads a keyword after a dot as a name; the translator refuses it
            forms += [f".{name}"] * (1 if name in ("include", "if") else 3)
        return self.r.choice(forms)

    def step(self, first: bool, iterate: bool = True) -> str:
        roll = self.r.random()
        if roll < 0.5:
            text = self.name_step(first)
        elif roll < 0.8 or not iterate:
            text = ("." if first else "") + f"[{self.pick('0', '1', '-1', '0', '2')}]"
        else:
            text = ("." if first else "") + "[]"
        if self.r.random() < 0.25:
            text += "?"
        return text

    def path(self, steps: int | None = None, iterate: bool = True, slice_ok: bool = True) -> str:
        if steps is None:
            steps = self.r.choice([0, 1, 1, 1, 2, 2, 3])
        if steps == 0:
            return "."
        text = "".join(self.step(i == 0, iterate) for i in range(steps))
        if slice_ok and self.r.random() < 0.12:
            text += self.r.choice(SLICES) + ("[]" if self.r.random() < 0.4 else "")
        return text

    def operand(self) -> str:
        if self.r.random() < 0.6:
            return self.path(self.r.choice([0, 1, 1, 2]), iterate=self.r.random() < 0.05, slice_ok=False)
        return self.r.choice(LITERALS)

    def comparison(self) -> str:
        roll = self.r.random()
        if roll < 0.65:
            return f"{self.operand()} {self.r.choice(OPERATORS)} {self.operand()}"
        if roll < 0.85:
            return self.path(self.r.choice([0, 1, 1, 2]), iterate=False, slice_ok=False)
        if roll < 0.95:
            return f'has({self.pick(chr(34) + "a" + chr(34), chr(34) + "b" + chr(34), chr(34) + "if" + chr(34))})'
        return self.r.choice(LITERALS)

    def condition(self, depth: int = 0) -> str:
        roll = self.r.random()
        if depth < 2 and roll < 0.3:
            return f"{self.condition(depth + 1)} {self.pick('and', 'or')} {self.condition(depth + 1)}"
        if depth < 2 and roll < 0.4:
            return f"({self.condition(depth + 1)})"
        return self.comparison()

    def builtin(self) -> str:
        return self.r.choice(BUILTINS)

    def stages(self, count: int) -> list[str]:
        out: list[str] = []
        ended = False  # after map or a built-in only built-ins follow
        for index in range(count):
            roll = self.r.random()
            if ended or (index == count - 1 and roll < 0.35):
                out.append(self.builtin())
                ended = True
            elif roll < 0.4:
                out.append(self.path())
            elif roll < 0.75:
                out.append(f"select({self.condition()})")
            elif roll < 0.85:
                out.append(f"map({self.path(self.r.choice([0, 1, 1, 2]), iterate=self.r.random() < 0.1, slice_ok=self.r.random() < 0.1)})")
                ended = True
            else:
                out.append(self.builtin())
                ended = True
        return out

    def program(self) -> str:
        if self.r.random() < 0.15:
            inside = self.stages(self.r.choice([1, 2, 2, 3]))
            after = [self.builtin() for _ in range(self.r.choice([0, 1, 1, 2]))]
            return " | ".join([f"[{' | '.join(inside)}]"] + after)
        stages = self.stages(self.r.choice([1, 2, 2, 3, 3, 4]))
        # most filters take an input's values: begin with an iteration
        if self.r.random() < 0.45 and not stages[0].startswith(".[]"):
            stages = [".[]"] + stages[:3]
        return " | ".join(stages)


def _translates(program: str) -> bool:
    try:
        nilvo.translate(program, "jq")
        return True
    except ValueError:
        return False


def generate(seed: int, translated: int = 2150) -> list[str]:
    """SHAPES, then distinct generated filters, until `translated` of them are ones the
    translator takes (the refused ones stay: they are counted); the same ones for a seed."""
    made = _Generator(seed)
    programs = dict.fromkeys(SHAPES)
    taken = sum(map(_translates, programs))
    while taken < translated:
        program = made.program()
        if program not in programs:
            programs[program] = None
            taken += _translates(program)
    return list(programs)


# ---------------------------------------------------------------- running the rows

FAILED = "\u0000failed"


def jq_answers(jq: str, program: str, inputs: list) -> list | None:
    """jq's outputs for each input, one jq run for all of them, None where jq fails on the
    input; None for the whole when jq rejects the filter (exit code 3, its compile error)."""
    wrapped = f'try [{program}] catch "\\u0000failed"'
    done = subprocess.run([jq, "-c", wrapped], input="\n".join(json.dumps(given) for given in inputs),
                          capture_output=True, text=True)
    if done.returncode == 3:
        return None
    assert done.returncode == 0, (program, done.stderr)
    answers = [json.loads(line) for line in done.stdout.splitlines()]
    assert len(answers) == len(inputs), program
    return [None if answer == FAILED else answer for answer in answers]


@dataclass
class Row:
    program: str
    given: object
    query: str
    expected: list
    got: object
    notes: list[str]


@dataclass
class Outcome:
    programs: int = 0
    counts: Counter = field(default_factory=Counter)
    wrong: list[Row] = field(default_factory=list)
    unknown_notes: set[str] = field(default_factory=set)

    def summary(self) -> str:
        counts = dict(self.counts)
        counts["wrong in silence"] = len(self.wrong)
        return f"{self.programs} translated filters x {len(INPUTS)} inputs: " + ", ".join(
            f"{name} {count}" for name, count in sorted(counts.items()))

    def judged(self, prefix: str) -> int:
        return sum(count for name, count in self.counts.items() if name.startswith(prefix))


def _workers() -> int:
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except AttributeError:
        return os.cpu_count() or 1


def run(jq: str, programs: list[str], inputs: list = INPUTS) -> Outcome:
    """Every filter the translator takes, over every input, judged. A refused filter needs no
    jq run; one refused as no jq at all is run to see that jq rejects it too. jq runs in
    parallel on the machine's cores."""
    outcome = Outcome()
    documents = [nilvo.loads(json.dumps(given), "json") for given in inputs]
    translations: dict[str, tuple[str, list[str]] | str] = {}
    for program in programs:
        try:
            translations[program] = nilvo.translate(program, "jq", notes=True)
        except ValueError as refused:
            if str(refused).startswith("unsupported jq construct: "):
                outcome.counts["refused filters"] += 1
            else:
                translations[program] = str(refused)
    with ThreadPoolExecutor(_workers()) as pool:
        runs = list(translations)
        for program, answers in zip(runs, pool.map(lambda program: jq_answers(jq, program, inputs), runs)):
            if answers is None:
                outcome.counts["not jq (dropped)"] += 1
                continue
            translated = translations[program]
            if isinstance(translated, str):  # valid jq refused as a syntax error
                outcome.wrong.append(Row(program, None, "", [], f"ValueError: {translated}", []))
                continue
            query, notes = translated
            kinds = {kind for note in notes for kind in note_rules(note)}
            if kinds & REWRITES.keys():
                # jq's answer as the notes state it: its filter written as they say
                written = program
                for kind, rewrite in REWRITES.items():
                    if kind in kinds:
                        written = rewrite(written)
                answers = jq_answers(jq, written, inputs)
                assert answers is not None, (program, written)
            outcome.programs += 1
            outcome.unknown_notes.update(note for note in notes if not note_rules(note))
            for given, document, expected in zip(inputs, documents, answers):
                if expected is None:
                    outcome.counts["jq fails on the input"] += 1
                    continue
                try:
                    got = document.values(query)
                except Exception as failed:  # a failed run is a wrong row, not a crash of the table
                    got = f"{type(failed).__name__}: {failed}"
                verdict = judge(notes, expected, got)
                if verdict is None:
                    outcome.wrong.append(Row(program, given, query, expected, got, notes))
                else:
                    outcome.counts[verdict if verdict == "same" else f"differs as {verdict}"] += 1
    return outcome


# ---------------------------------------------------------------- the report

def _split(text: str, separator: str) -> list[str]:
    """`text` cut at each `separator` outside brackets, parentheses and strings."""
    parts, depth, start, index = [], 0, 0, 0
    while index < len(text):
        char = text[index]
        if char == '"':
            index = re.match(r'"(?:[^"\\]|\\.)*"', text[index:]).end() + index
            continue
        if char in "([":
            depth += 1
        elif char in ")]":
            depth -= 1
        elif depth == 0 and text.startswith(separator, index):
            parts.append(text[start:index])
            start = index + len(separator)
        index += 1
    return parts + [text[start:]]


def _path_shape(path: str) -> str:
    """A path's steps as kinds: .k a name, [n] an index, [-n] one from the end, [] an
    iteration, [:] a slice, ? the optional operator; a repeated kind once."""
    steps = re.findall(r'\[\]|\[-?\d*:-?\d*\]|\[-\d+\]|\[\d+\]|\["(?:[^"\\]|\\.)*"\]|\?|\.(?:"(?:[^"\\]|\\.)*"|[^\W\d]\w*)', path)
    kinds = []
    for step in steps:
        kind = ("[]" if step == "[]" else "[:]" if ":" in step else "[-n]" if step.startswith("[-") else
                "?" if step == "?" else "[n]" if step[1:2].isdigit() else ".k")
        if not kinds or kinds[-1] != kind:
            kinds.append(kind)
    return ("" if kinds and kinds[0] == ".k" else ".") + "".join(kinds)


def _stage_shape(stage: str) -> str:
    stage = stage.strip()
    if stage.startswith("[") and stage.endswith("]") and not stage.startswith(".["):
        return "[" + " | ".join(_stage_shape(part) for part in _split(stage[1:-1], "|")) + "]"
    if stage.startswith("select("):
        # a condition by whether it reads an optional step
        return "select(?)" if "?" in stage else "select"
    if stage.startswith("map("):
        return f"map({_path_shape(stage[4:-1])})"
    if stage.startswith("."):
        return _path_shape(stage)
    return re.sub(r"\(.*\)", "", stage)


def signature(program: str) -> str:
    """A filter's shape: each stage's kind, a path's steps by kind."""
    shapes: list[str] = []
    for stage in _split(program, "|"):
        shape = _stage_shape(stage)
        if shape != "." and (not shapes or shapes[-1] != shape):  # a repeated stage once
            shapes.append(shape)
    return " | ".join(shapes) or "."


def _failure_kind(row: "Row") -> str:
    if isinstance(row.got, str):
        return "the query fails: " + re.sub(r" \(at character \d+\)", "", row.got)
    return "a different answer"


def _row_text(row: Row) -> str:
    return (f"    program {row.program}\n    input   {json.dumps(row.given, ensure_ascii=False)}\n"
            f"    query   {row.query}\n    jq      {json.dumps(row.expected, ensure_ascii=False)}\n"
            f"    ours    {row.got if isinstance(row.got, str) else json.dumps(row.got, ensure_ascii=False)}\n"
            + "".join(f"    note    {note}\n" for note in row.notes))


def report(wrong: list[Row], limit: int | None = None) -> str:
    """The failing rows grouped by the filter's shape, the largest group first, with its count
    and its smallest row (shortest filter, then shortest input)."""
    groups: dict[str, list[Row]] = defaultdict(list)
    for row in wrong:
        # a query that fails is grouped by its failure, whatever the filter's shape
        kind = _failure_kind(row)
        groups[kind if isinstance(row.got, str) else f"{signature(row.program)}   [{kind}]"].append(row)
    ordered = sorted(groups.items(), key=lambda item: (-len(item[1]), item[0]))
    if limit is not None:
        ordered = ordered[:limit]
    parts = []
    for shape, rows in ordered:
        smallest = min(rows, key=lambda row: (len(row.program), len(json.dumps(row.given)), row.program))
        programs = len({row.program for row in rows})
        parts.append(f"{len(rows)} rows, {programs} filters: {shape}\n    shape   {signature(smallest.program)}\n"
                     f"{_row_text(smallest)}")
    return f"{len(wrong)} wrong rows in {len(groups)} shapes\n\n" + "\n".join(parts)


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, action="append", help="a generator seed (repeatable)")
    parser.add_argument("--count", type=int, default=2150, help="translated filters per seed")
    parser.add_argument("--table", action="store_true", help="the test's hand table too (its fixed rows)")
    args = parser.parse_args(argv)
    jq = shutil.which("jq")
    if jq is None:
        print("the tool 'jq' is missing: install the Debian package jq", file=sys.stderr)
        return 2
    tables: list[tuple[str, list[str]]] = []
    if args.table:
        from test_jq_differential import FOUND, PROGRAMS
        tables.append(("the hand table", PROGRAMS + FOUND))
    tables += [(f"seed {seed}", generate(seed, args.count)) for seed in args.seed or ([] if args.table else [1])]
    wrong: list[Row] = []
    for name, programs in tables:
        outcome = run(jq, programs)
        print(f"{name}: {outcome.summary()}")
        for note in sorted(outcome.unknown_notes):
            print(f"  a note no rule reads: {note}")
        wrong += outcome.wrong
    # a row of the hand table's fixed ones and of a seed's is one row
    wrong = list({(row.program, json.dumps(row.given)): row for row in wrong}.values())
    print()
    print(report(wrong))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
