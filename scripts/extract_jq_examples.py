#!/usr/bin/env python3
"""Writes jq's manual examples (program and input) from the man page Debian ships.

Usage: python3 scripts/extract_jq_examples.py [jq.1.gz] > nilvo-python/tests/data/jq_manual/examples.json
"""

import gzip
import json
import re
import sys


def unroff(text: str) -> str:
    text = text.replace("\\e", "\x00").replace("\\-", "-").replace("\\.", ".").replace("\\'", "'")
    return text.replace("\\(aq", "'").replace("\\&", "").replace("\x00", "\\")


def examples(lines: list[str]) -> list[dict]:
    found = []
    i = 0
    while i < len(lines):
        if not lines[i].startswith("jq '"):
            i += 1
            continue
        body = unroff(lines[i][4:])
        if body.endswith("'"):  # program, then the input and "=> outputs" on the next lines
            found.append({"program": body[:-1], "input": unroff(lines[i + 1].strip())})
            i += 3
        else:  # all on one line: program' input => outputs
            program, given = re.match(r"(.*)' (.*) => .*$", body).groups()
            found.append({"program": program, "input": given})
            i += 1
    return found


def main() -> None:
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/man/man1/jq.1.gz"
    with gzip.open(path, "rt", encoding="utf-8") as page:
        rows = examples(page.read().splitlines())
    print("[\n" + ",\n".join(json.dumps(row, ensure_ascii=False) for row in rows) + "\n]")


if __name__ == "__main__":
    main()
