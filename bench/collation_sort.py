"""Locale-aware sorting in a query against ICU on the same word list.

Words of 3 to 9 letters are drawn (fixed seed) from ICU's exemplar letters of
en (the root order), cs and ru, in both cases, and written as one JSON list.
For each locale and size (100,000 and 1,000,000 words by default) it prints the
median of three runs of:
  - nilvo: `/w/*:: @| sort("LOCALE")` over the opened document, less the same
    walk without the sort (the values handed to Python), so the figure is the
    sort itself;
  - ICU: `sorted(words, key=collator.getSortKey)` through PyICU, the collator at
    the secondary level as the engine compares (case order off);
and once ICU's `Collator.compare` as the comparison of a Python sort
(`functools.cmp_to_key`), which counts the interpreter's call per comparison.
Each figure is also given per n log2 n, which stays flat when the growth is
n log n, and whether nilvo's order is ICU's word for word.

    python3 bench/collation_sort.py [size ...]

Runs the nilvo installed in the interpreter (the wheel) and needs PyICU
(`icukit-pyicu`); nothing here asserts a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import functools
import json
import math
import pathlib
import random
import statistics
import sys
import tempfile
import time

import icu

import nilvo

LOCALES = ("en", "cs", "ru")


def alphabet(locale: str) -> list[str]:
    letters = [s for s in icu.LocaleData(locale).getExemplarSet(0, 0)]
    return letters + [str(icu.UnicodeString(s).toUpper(icu.Locale(locale))) for s in letters]


def words(locale: str, count: int) -> list[str]:
    letters = alphabet(locale)
    rng = random.Random(f"{locale}:{count}")
    return ["".join(rng.choice(letters) for _ in range(rng.randint(3, 9))) for _ in range(count)]


def median_seconds(run) -> tuple[float, object]:
    times = []
    result = None
    for _ in range(3):
        start = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


def once(run) -> float:
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def report(locale: str, count: int, directory: pathlib.Path) -> None:
    listed = words(locale, count)
    path = directory / f"words-{locale}-{count}.json"
    path.write_text(json.dumps({"w": listed}, ensure_ascii=False), encoding="utf-8")
    document = nilvo.open(str(path))
    walk, _ = median_seconds(lambda: document.values("/w/*::"))
    sorting, ours = median_seconds(lambda: document.values(f'/w/*:: @| sort("{locale}")'))
    sort_only = max(sorting - walk, 1e-9)

    collator = icu.Collator.createInstance(icu.Locale(locale))
    collator.setStrength(icu.Collator.SECONDARY)
    keyed, theirs = median_seconds(lambda: sorted(listed, key=collator.getSortKey))
    compared = once(lambda: sorted(listed, key=functools.cmp_to_key(collator.compare)))

    first = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b), None)
    agreement = "yes" if ours == theirs else f"no, first at {first}: {ours[first]!r} against {theirs[first]!r}"
    scale = count * math.log2(count)
    print(f"{locale} {count:>9,} words: nilvo sort {sort_only:.3f} s ({1e9 * sort_only / scale:.1f} ns per n log2 n; "
          f"walk alone {walk:.3f} s), ICU getSortKey {keyed:.3f} s ({1e9 * keyed / scale:.1f} ns), "
          f"ratio {sort_only / keyed:.2f}x; ICU compare in a Python sort {compared:.3f} s "
          f"({1e9 * compared / scale:.1f} ns); same order as ICU: {agreement}")


def main() -> None:
    sizes = [int(arg) for arg in sys.argv[1:]] or [100_000, 1_000_000]
    with tempfile.TemporaryDirectory() as tmp:
        for locale in LOCALES:
            for count in sizes:
                report(locale, count, pathlib.Path(tmp))


if __name__ == "__main__":
    main()
