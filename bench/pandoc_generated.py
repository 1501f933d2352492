"""The generated pandoc differential over any number of seeds.

Writes the seeds' Markdown sources (nilvo-python/tests/markdown_generator.py: each construct inside each
container that can hold it), has pandoc write each to every format of the differential and LibreOffice
convert pandoc's DOCX, reads each on every route that takes it, and prints, per (format, route, check),
how many sources depart from pandoc's own reading, with the first departing seed and whether the row
stands in the test's table of departures. A row the table holds that no seed departs on is listed too.

    .venv/bin/python bench/pandoc_generated.py 200          # seeds 0..199
    .venv/bin/python bench/pandoc_generated.py 1000 2000    # seeds 1000..1999

Needs pandoc, LibreOffice and the nilvo wheel installed in the running Python.
"""

from __future__ import annotations

import pathlib
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "nilvo-python" / "tests"))

import nilvo  # noqa: E402
import test_pandoc_differential as differential  # noqa: E402
from markdown_generator import generate  # noqa: E402


def main(argv):
    first, last = (0, int(argv[1])) if len(argv) == 2 else (int(argv[1]), int(argv[2]))
    seeds = range(first, last)
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as temp:
        folder = pathlib.Path(temp)
        names = [f"seed{seed}" for seed in seeds]
        for seed, name in zip(seeds, names):
            (folder / f"{name}.md").write_text(generate(seed)[0], encoding="utf-8")
        paths = differential.write_documents(folder, names)
        written = time.monotonic()
        references = {name: differential.reference(paths["source", name]) for name in names}
        known = differential.GENERATED_DEPARTURES
        departing = set()
        for fmt, routes in differential.ROUTES.items():
            for route in routes:
                ours = {}
                for name in names:
                    try:
                        ours[name] = differential.reading(nilvo.open(f"{route}:{paths[fmt, name]}"))
                    except Exception as error:  # a refusal is a departure of every check
                        ours[name] = error
                for check in differential.GENERATED_CHECKS:
                    faults = [name for name in names if isinstance(ours[name], Exception) or
                              differential.generated_compare(check, ours[name], references[name]) is not None]
                    if faults:
                        departing.add((fmt, route, check))
                        listed = "listed" if (fmt, route, check) in known else "NOT LISTED"
                        print(f"{fmt:9} {route:6} {check:9} {len(faults):5}/{len(names)}  first {faults[0]}  {listed}")
        for case in sorted(set(known) - departing):
            print(f"{case[0]:9} {case[1]:6} {case[2]:9}     0/{len(names)}  listed but holds")
    print(f"{len(names)} sources: written in {written - started:.1f} s, read and compared in "
          f"{time.monotonic() - written:.1f} s")


if __name__ == "__main__":
    main(sys.argv)
