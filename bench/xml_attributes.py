#!/usr/bin/env python3
"""The XML tree's load over attribute values and CDATA sections, best of five:
an element per record with three plain attributes, one holding a reference, one
holding a literal line end in every tenth record, and a CDATA section with CR LF.
Prints the seconds of one open and one query over the file, and the input's MiB.
Run it under two builds' Pythons to compare them.

  xml_attributes.py [RECORDS]
"""

import pathlib
import sys
import tempfile
import time

import nilvo


def write(path, records):
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write("<records>\n")
        for n in range(records):
            line = "a\r\nb" if n % 10 == 0 else "ab"
            out.write(f'<r id="k{n}" name="record {n}" kind="plain" note="x &amp; y" wrap="{line}">'
                      f"<![CDATA[first\r\nsecond {n}]]></r>\n")
        out.write("</records>\n")


def main(argv):
    records = int(argv[0]) if argv else 400_000
    with tempfile.TemporaryDirectory() as work:
        path = pathlib.Path(work) / "records.xml"
        write(path, records)
        best = None
        for _ in range(5):
            start = time.perf_counter()
            count = nilvo.open(str(path)).values('/records/r[::wrap = "a b"] @| count')
            spent = time.perf_counter() - start
            best = spent if best is None else min(best, spent)
        print(f"{best:.3f} s for {path.stat().st_size / 2**20:.1f} MiB ({count[0]} values folded)")


if __name__ == "__main__":
    main(sys.argv[1:])
