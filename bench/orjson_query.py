#!/usr/bin/env python3
"""Parses one JSON file with orjson and walks it in Python, the orjson peer of
bench/compare: prints the answer of one named walk.

  orjson_query.py canada-numbers FILE   how many numbers the coordinates of every feature hold
"""

import sys

import orjson


def canada_numbers(document):
    return sum(len(point) for feature in document["features"] for ring in feature["geometry"]["coordinates"]
               for point in ring)


WALKS = {"canada-numbers": canada_numbers}


def main(argv):
    if len(argv) != 2 or argv[0] not in WALKS:
        sys.exit(__doc__)
    walk, path = argv
    with open(path, "rb") as f:
        document = orjson.loads(f.read())
    sys.stdout.write("%s\n" % WALKS[walk](document))


if __name__ == "__main__":
    main(sys.argv[1:])
