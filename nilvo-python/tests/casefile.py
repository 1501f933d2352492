"""Reader of end-to-end case files (``cases/*.case``).

A file holds cases. Each case starts with a line ``=== <name>``; then come
``key: value`` lines. A key with nothing after its colon takes the block of
lines below it that are indented by two spaces (the indent is removed; empty
lines inside a block are kept, trailing ones dropped). Lines starting with
``#`` between keys are comments.

Keys:
  query, format        the query and the input format word
  translate            the query is written in this source language (sql, xpath,
                       jq) and runs as nilvo.translate writes it
  input | input-file   the input text, or a file beside the case file
  attr                 instead of a query: a module attribute to read
  lines                the expected result lines (a block, one line each)
  text                 the expected text: inline (no newline) or a block
                       (each line followed by a newline)
  error                the expected exception as "<Type>: <message>"
  target               instead of format and input: the text handed to the
                       opener (nilvo.open), in a fresh temporary directory
                       made the working directory for the case
  file                 "file: NAME" and the block below it: a file written
                       into that directory before the open (each block line
                       followed by a newline; subdirectories made); repeatable
  copy                 "copy: PATH": the file at PATH beside the case file copied
                       byte for byte into that directory under the same PATH
                       (for binary files a block cannot hold), or the whole
                       tree when PATH is a directory; repeatable
  link                 "link: NAME -> TARGET": a symbolic link NAME in that
                       directory whose target text is TARGET (it may name
                       nothing); repeatable
  options              open options: "graft, no_graft=false"; the names are
                       graft, no_graft and descend, alone (true) or =true/=false
  setup                a block of shell lines run by "sh -e" in that directory
                       after the files are written and before the open (a
                       repository made by git, say)
  env                  "env: NAME=VALUE": set for the open and the query only;
                       "{dir}" in VALUE stands for that directory; repeatable
  service              "service: PATH": with a target, the loopback server script
                       at PATH (from the repository's top) run by this Python, once
                       per case file and stopped when the run ends; it prints its
                       port on its first line, which replaces "{port}" in the
                       target and in the values of "env", and "{password}" there becomes the last word of
                       its second line (the scripts built on loopback_server.py
                       announce the password that way); a script that prints no
                       port fails the file's cases with the reason it gave

nilvo-open/tests/cases/case_file.hpp reads the same format for the C++ run of
the cases; a change to the format is made in both.
"""

from __future__ import annotations

import dataclasses
import pathlib
import posixpath

from loopback import REPOSITORY, LoopbackServer

KEYS = {"query", "format", "input", "input-file", "attr", "lines", "text", "error", "target", "file", "copy",
        "link", "options", "translate", "setup", "env", "service"}
OPTIONS = ("graft", "no_graft", "descend")


@dataclasses.dataclass
class Case:
    name: str
    path: pathlib.Path
    line: int
    fields: dict = dataclasses.field(default_factory=dict)
    blocks: set = dataclasses.field(default_factory=set)
    files: list = dataclasses.field(default_factory=list)  # (name, lines)
    copies: list = dataclasses.field(default_factory=list)  # paths beside the case file
    links: list = dataclasses.field(default_factory=list)  # (name, target text)
    env: list = dataclasses.field(default_factory=list)  # (name, value)

    def written_names(self) -> list[str]:
        return [name for name, _ in self.files] + self.copies + [name for name, _ in self.links]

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

    def open_options(self) -> dict[str, bool]:
        """The options as keyword arguments of nilvo.open (checked on reading)."""
        out = {}
        for item in self.fields.get("options", "").split(","):
            name, sep, value = (part.strip() for part in item.partition("="))
            if name:
                out[name] = not sep or value == "true"
        return out


class CaseFileError(ValueError):
    pass


def read_cases(path: pathlib.Path) -> list[Case]:
    cases: list[Case] = []
    current: Case | None = None
    block: list | None = None
    lines = path.read_text(encoding="utf-8").split("\n")
    for number, raw in enumerate(lines, start=1):
        if block is not None:
            if raw.startswith("  ") or (raw == "" and _block_continues(lines, number)):
                block.append(raw[2:])
                continue
            block = None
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
        value = value.strip()
        if key == "file":
            # The name is inline; the block below, if any, is the file's text.
            if not value:
                raise CaseFileError(f"{path}:{number}: 'file' needs a name")
            if value in current.written_names():
                raise CaseFileError(f"{path}:{number}: file '{value}' given twice")
            block = []
            current.files.append((value, block))
            continue
        if key == "copy":
            if not value:
                raise CaseFileError(f"{path}:{number}: 'copy' needs a path")
            if value in current.written_names():
                raise CaseFileError(f"{path}:{number}: file '{value}' given twice")
            current.copies.append(value)
            continue
        if key == "link":
            name, arrow, target = (part.strip() for part in value.partition("->"))
            if not arrow or not name or not target:
                raise CaseFileError(f"{path}:{number}: 'link' needs 'NAME -> TARGET'")
            if name in current.written_names():
                raise CaseFileError(f"{path}:{number}: file '{name}' given twice")
            current.links.append((name, target))
            continue
        if key == "env":
            name, equals, setting = value.partition("=")
            if not equals or not name.strip():
                raise CaseFileError(f"{path}:{number}: 'env' needs 'NAME=VALUE'")
            current.env.append((name.strip(), setting))
            continue
        if key in current.fields:
            raise CaseFileError(f"{path}:{number}: '{key}' given twice")
        if value:
            current.fields[key] = value
        else:
            current.fields[key] = []
            current.blocks.add(key)
            block = current.fields[key]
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
    if "translate" in case.fields and not has_query:
        raise CaseFileError(f"{where}: a 'translate' needs a 'query'")
    if "target" in case.fields:
        if not has_query:
            raise CaseFileError(f"{where}: a 'target' needs a 'query'")
        if any(k in case.fields for k in ("format", "input", "input-file")):
            raise CaseFileError(f"{where}: a 'target' takes no 'format', 'input' or 'input-file'")
        if "target" in case.blocks:
            raise CaseFileError(f"{where}: a 'target' is one line")
        if "service" in case.blocks:
            raise CaseFileError(f"{where}: a 'service' is one line")
        script = case.fields.get("service", "")
        if script.startswith("/") or ".." in script.split("/"):
            raise CaseFileError(f"{where}: service '{script}' must be a path inside the repository")
    elif "setup" in case.fields or case.env:
        raise CaseFileError(f"{where}: 'setup' and 'env' need a 'target'")
    elif "service" in case.fields:
        raise CaseFileError(f"{where}: a 'service' needs a 'target'")
    elif case.written_names() or "options" in case.fields:
        raise CaseFileError(f"{where}: 'file', 'copy', 'link' and 'options' need a 'target'")
    elif has_query and ("format" not in case.fields or
                        ("input" in case.fields) == ("input-file" in case.fields)):
        raise CaseFileError(f"{where}: a query needs 'format' and one of 'input' or 'input-file'")
    for name in case.written_names():
        if name.startswith("/") or ".." in name.split("/"):
            raise CaseFileError(f"{where}: file '{name}' must stay inside the case's directory")
    for name, target in case.links:
        reached = posixpath.normpath(posixpath.join(posixpath.dirname(name), target))
        if target.startswith("/") or reached == ".." or reached.startswith("../"):
            raise CaseFileError(f"{where}: link '{name}' must point inside the case's directory")
    if "options" in case.fields:
        if "options" in case.blocks:
            raise CaseFileError(f"{where}: 'options' is one line")
        for item in case.fields["options"].split(","):
            name, sep, value = (part.strip() for part in item.partition("="))
            if name not in OPTIONS or (sep and value not in ("true", "false")):
                raise CaseFileError(f"{where}: bad option '{item.strip()}': give graft, no_graft or descend, "
                                    "alone or =true/=false")
    expected = [k for k in ("lines", "text", "error") if k in case.fields]
    if len(expected) != 1:
        raise CaseFileError(f"{where}: give exactly one of 'lines', 'text' or 'error'")


class Services:
    """The service scripts of one case file's cases, each started on its first
    case and kept running for the others until stop()."""

    def __init__(self, top: pathlib.Path = REPOSITORY):
        self.top = top
        self.running: dict[str, LoopbackServer] = {}
        self.failed: dict[str, str] = {}

    def target(self, case: Case) -> str:
        """The case's target, its placeholders replaced from its service."""
        text = case.fields["target"]
        server = self._server(case)
        if server is None:
            return text
        text = text.replace("{port}", str(server.port))
        if "{password}" in text:
            words = server.second_line().split()
            if not words:
                where = f"{case.path}:{case.line} ({case.name})"
                raise CaseFileError(f"{where}: service '{server.script}' announced no password on its second line")
            text = text.replace("{password}", words[-1])
        return text

    def env(self, case: Case) -> list:
        """The case's (name, value) settings, "{port}" replaced from its service."""
        server = self._server(case)
        if server is None:
            return list(case.env)
        return [(name, value.replace("{port}", str(server.port))) for name, value in case.env]

    def _server(self, case: Case) -> LoopbackServer | None:
        script = case.fields.get("service")
        if script is None:
            return None
        where = f"{case.path}:{case.line} ({case.name})"
        if script not in self.running and script not in self.failed:
            server = LoopbackServer(script, self.top)
            if server.port > 0:
                self.running[script] = server
            else:
                # Its input closed first, so a script that printed no reason cannot hold the run.
                server.process.stdin.close()
                self.failed[script] = server.second_line() or "it printed nothing more"
                server.stop()
        if script in self.failed:
            raise CaseFileError(f"{where}: service '{script}' printed no port: {self.failed[script]}")
        return self.running[script]

    def stop(self) -> None:
        for server in self.running.values():
            server.stop()
        self.running.clear()
