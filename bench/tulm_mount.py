"""Mounting tulm documents against a JSON file with the same fields.

Generated documents of 10^4, 10^5 and 10^6 fields (namespaces of ten typed
fields) are written as .tulm, as the .dulm stream the same content compiles
to, and as .json (the peer format a user would pick); each is opened with
nilvo.open in a fresh process and one field of every namespace counted. Prints the medians of three runs and
the time per field, which stays flat when mounting is linear.

    python3 bench/tulm_mount.py

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed.
"""

from __future__ import annotations

import json
import pathlib
import sys
import tempfile

from timing import median_seconds


def write(folder: pathlib.Path, fields: int) -> dict[str, pathlib.Path]:
    spaces = fields // 10
    tulm = [".!tulm"]
    dulm = [".!dulm"]
    doc: dict[str, dict[str, object]] = {}
    for s in range(spaces):
        tulm.append(f"(/s{s})")
        record: dict[str, object] = {}
        for f in range(10):
            tulm.append("!int")
            tulm.append(f"f{f}={s * 10 + f}")
            dulm.append(f"!int'/s{s}::f{f}={s * 10 + f}")
            record[f"f{f}"] = s * 10 + f
        tulm.append("()")
        doc[f"s{s}"] = record
    paths = {kind: folder / f"doc{fields}.{kind}" for kind in ("tulm", "dulm", "json")}
    paths["tulm"].write_text("\n".join(tulm) + "\n")
    paths["dulm"].write_text("\n".join(dulm) + "\n")
    paths["json"].write_text(json.dumps(doc))
    return paths


def main() -> None:
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        print(f"{'fields':>10} {'kind':>6} {'seconds':>10} {'ns/field':>10}")
        for fields in (10_000, 100_000, 1_000_000):
            for kind, path in write(folder, fields).items():
                code = f"import nilvo; nilvo.open({str(path)!r}).values('/*::f0 @| count')"
                seconds = median_seconds([sys.executable, "-c", code])
                print(f"{fields:>10} {kind:>6} {seconds:>10.3f} {seconds * 1e9 / fields:>10.1f}")


if __name__ == "__main__":
    main()
