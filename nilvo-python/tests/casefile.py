"""Reader of end-to-end case files (``cases/*.case``).

A file holds cases. Each case starts with a line ``=== <name>``; then come
``key: value`` lines. A key with nothing after its colon takes the block of
lines below it that are indented by two spaces (the indent is removed; empty
lines inside a block are kept, trailing ones dropped). Lines starting with
``#`` between keys are comments.

Keys:
  query, format        the query and the input format word
  input | input-file   the input text, or a file beside the case file
  attr                 instead of a query: a module attribute to read
  lines                the expected result lines (a block, one line each)
  text                 the expected text: inline (no newline) or a block
                       (each line followed by a newline)
  error                the expected exception as "<Type>: <message>"

nilvo-open/tests/cases/case_file.hpp reads the same format for the C++ run of
the cases; a change to the format is made in both.
"""

from __future__ import annotations

import dataclasses
import pathlib

KEYS = {"query", "format", "input", "input-file", "attr", "lines", "text", "error"}


@dataclasses.dataclass
class Case:
    name: str
    path: pathlib.Path
    line: int
    fields: dict = dataclasses.field(default_factory=dict)
    blocks: set = dataclasses.field(default_factory=set)

    def text_of(self, key: str) -> str | None:
        if key not in self.fields:
            return None
        value = self.fields[key]
        if key in self.blocks:
            return "".join(line + "\n" for line in value)
        return value

    def expected_lines(self) -> list[str] | None:
        if "lines" not in self.fields:
            return None
        value = self.fields["lines"]
        return list(value) if "lines" in self.blocks else [value]

    def input_text(self) -> str | None:
        if "input-file" in self.fields:
            return (self.path.parent / self.fields["input-file"]).read_text(encoding="utf-8")
        return self.text_of("input")


class CaseFileError(ValueError):
    pass


def read_cases(path: pathlib.Path) -> list[Case]:
    cases: list[Case] = []
    current: Case | None = None
    block_key: str | None = None
    lines = path.read_text(encoding="utf-8").split("\n")
    for number, raw in enumerate(lines, start=1):
        if block_key is not None:
            if raw.startswith("  ") or (raw == "" and _block_continues(lines, number)):
                current.fields[block_key].append(raw[2:])
                continue
            block_key = None
        if raw.startswith("=== "):
            current = Case(raw[4:].strip(), path, number)
            cases.append(current)
            continue
        if raw.strip() == "" or raw.startswith("#"):
            continue
        if current is None:
            raise CaseFileError(f"{path}:{number}: text before the first '=== name' line")
        key, sep, value = raw.partition(":")
        key = key.strip()
        if not sep or key not in KEYS:
            raise CaseFileError(f"{path}:{number}: expected one of {sorted(KEYS)} followed by ':'")
        if key in current.fields:
            raise CaseFileError(f"{path}:{number}: '{key}' given twice")
        value = value.strip()
        if value:
            current.fields[key] = value
        else:
            current.fields[key] = []
            current.blocks.add(key)
            block_key = key
    for case in cases:
        _check(case)
    return cases


def _block_continues(lines: list[str], number: int) -> bool:
    """An empty line stays in a block when indented lines follow it."""
    for later in lines[number:]:
        if later == "":
            continue
        return later.startswith("  ")
    return False


def _check(case: Case) -> None:
    where = f"{case.path}:{case.line} ({case.name})"
    has_query = "query" in case.fields
    if has_query == ("attr" in case.fields):
        raise CaseFileError(f"{where}: give either 'query' or 'attr'")
    if has_query and ("format" not in case.fields or
                      ("input" in case.fields) == ("input-file" in case.fields)):
        raise CaseFileError(f"{where}: a query needs 'format' and one of 'input' or 'input-file'")
    expected = [k for k in ("lines", "text", "error") if k in case.fields]
    if len(expected) != 1:
        raise CaseFileError(f"{where}: give exactly one of 'lines', 'text' or 'error'")
