#!/usr/bin/env python3
"""Runs one SQL query with polars over one CSV file, lazily scanned and named t, and prints each
row's first column on a line: the polars peer of bench/compare.

  polars_query.py SQL FILE
"""

import sys

import polars as pl


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    sql, path = argv
    frame = pl.SQLContext(t=pl.scan_csv(path)).execute(sql).collect()
    column = frame.to_series(0)
    sys.stdout.write("".join("%s\n" % v for v in column))


if __name__ == "__main__":
    main(sys.argv[1:])
