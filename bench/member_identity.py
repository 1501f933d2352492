"""Every row of the member-identity property (nilvo-python/tests/member_identity.py): each document of the
tree's fixtures and of the corpora, in each container, under each name, sound and damaged, on each route,
against the same file read alone. Prints the rows that do not hold, then how many rows were checked and
how long they took.

    python3 bench/member_identity.py [-j JOBS] [--docs N]

Runs the nilvo installed in the interpreter (the wheel); each worker process takes every JOBS-th document.
"""

from __future__ import annotations

import argparse
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "nilvo-python" / "tests"))

from member_identity import Alone, all_rows, check_group, documents, groups  # noqa: E402


def work(part: tuple[int, int, int]) -> tuple[int, list[str]]:
    index, jobs, count = part
    docs = documents()
    rows = [row for row in all_rows(count) if row.doc % jobs == index]
    checked: list = []
    wrong: list[str] = []
    with tempfile.TemporaryDirectory() as where:
        alone = Alone(Path(where) / "alone")
        for number, group in enumerate(groups(rows)):
            wrong += check_group(group, docs, alone, Path(where) / f"box{number}", checked)
    return len(checked), wrong


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("-j", "--jobs", type=int, default=2)
    parser.add_argument("--docs", type=int, default=0, help="only the first N documents")
    args = parser.parse_args()
    count = len(documents())
    if args.docs:
        count = min(count, args.docs)
    start = time.monotonic()
    with ProcessPoolExecutor(args.jobs) as pool:
        results = list(pool.map(work, [(i, args.jobs, count) for i in range(args.jobs)]))
    checked = sum(n for n, _ in results)
    wrong = sorted(line for _, lines in results for line in lines)
    for line in wrong:
        print(line)
    print(f"{count} documents, {checked} rows checked, {len(wrong)} do not hold, {time.monotonic() - start:.0f} s")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
