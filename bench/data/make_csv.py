#!/usr/bin/env python3
"""Writes a CSV table of N rows and twelve columns: integers, decimals, dates, booleans
and text, some cells quoted (a comma, a doubled quote or a line break inside).
Seeded and deterministic: the same --rows gives the same bytes.

  make_csv.py --rows 1000000 --out FILE
"""

import argparse
import csv
import random
import sys

SEED = 20261217

COLUMNS = ["id", "first_name", "last_name", "email", "city", "country", "age", "salary", "score", "joined",
           "active", "note"]
FIRST = ("Ann Bob Chloé Dmitri Eve Farid Grace Hiro Ines Jonas Kaito Lena Mateo Nora Omar Priya Quinn Rosa "
         "Sven Tomás Uma Viktor Wen Ximena Yusuf Zoë").split()
LAST = ("Smith Jones García Müller Rossi Tanaka Kowalski Dubois O'Brien Nguyen Silva Novak Larsen Haddad "
        "Petrov Schmidt Costa Ivanova Moreau Kim").split()
CITIES = ["Berlin", "Lyon", "Osaka", "Porto", "Washington, D.C.", "Zürich", "São Paulo", "Kraków", "Austin",
          "Nairobi"]
COUNTRIES = ["DE", "FR", "JP", "PT", "US", "CH", "BR", "PL", "KE"]
NOTES = ["", "", "", "likes tea", "prefers email", 'said "call me later"', "left early, came back",
         "multi\nline note", "VIP", "n/a"]


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rows", type=int, required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args(argv)
    rng = random.Random("csv/%d" % SEED)
    with open(args.out, "w", encoding="utf-8", newline="") as out:
        # Quotes only where a cell needs them, and CRLF-free lines.
        w = csv.writer(out, lineterminator="\n", quoting=csv.QUOTE_MINIMAL)
        w.writerow(COLUMNS)
        for i in range(1, args.rows + 1):
            first, last = rng.choice(FIRST), rng.choice(LAST)
            w.writerow([
                i,
                first,
                last,
                "%s.%s%d@example.com" % (first.lower(), last.lower().replace("'", ""), i),
                rng.choice(CITIES),
                rng.choice(COUNTRIES),
                rng.randint(18, 80),
                rng.randrange(20000, 250000, 10),
                "%.3f" % rng.uniform(0, 100),
                "%d-%02d-%02d" % (rng.randint(2000, 2025), rng.randint(1, 12), rng.randint(1, 28)),
                rng.choice(["true", "false"]),
                rng.choice(NOTES),
            ])


if __name__ == "__main__":
    main(sys.argv[1:])
