#!/usr/bin/env python3
"""Runs one SQL query with DuckDB over one CSV file, the table named t, and prints
each row's first column on a line: the DuckDB peer of bench/compare.

  duckdb_query.py SQL FILE
"""

import sys

import duckdb


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    sql, path = argv
    con = duckdb.connect()
    # A view takes no prepared parameter: the path is written as an SQL string.
    con.execute("CREATE VIEW t AS SELECT * FROM read_csv_auto('%s', header = true)" % path.replace("'", "''"))
    out = sys.stdout
    for row in con.execute(sql).fetchall():
        out.write("%s\n" % (row[0],))


if __name__ == "__main__":
    main(sys.argv[1:])
