#!/usr/bin/env python3
"""Parses one JSON file with orjson or msgspec and walks it in Python, the Python JSON peers of
bench/compare: prints the answer of one named walk, a value a line.

  json_walks.py orjson WALK FILE     parse with orjson.loads
  json_walks.py msgspec WALK FILE    parse with msgspec.json.decode
  json_walks.py --list               the walks

A .jsonl file is parsed a line at a time.
"""

import sys


def nodes_with(value, key):
    """Every object holding key, below value and value itself, in document order."""
    stack = [value]
    while stack:
        v = stack.pop()
        if isinstance(v, dict):
            if key in v:
                yield v
            stack.extend(reversed(list(v.values())))
        elif isinstance(v, list):
            stack.extend(reversed(v))


def prices(d):
    return (p for perf in d["performances"] for p in perf["prices"])


WALKS = {
    "twitter-ids": lambda d: (s["id"] for s in d["statuses"]),
    "twitter-followers": lambda d: (s["user"]["screen_name"] for s in d["statuses"]
                                    if s["user"]["followers_count"] > 10000),
    "twitter-hashtags": lambda d: (h["text"] for o in nodes_with(d, "hashtags") for h in o["hashtags"]),
    "lines-ids": lambda records: (r["id"] for r in records),
    "canada-longitudes": lambda d: (point[0] for f in d["features"] for ring in f["geometry"]["coordinates"]
                                    for point in ring),
    "canada-numbers": lambda d: [sum(len(point) for f in d["features"] for ring in f["geometry"]["coordinates"]
                                     for point in ring)],
    "citm-names": lambda d: (e["name"] for e in d["events"].values()),
    "citm-prices": lambda d: (p["seatCategoryId"] for p in prices(d) if p["amount"] > 190000),
    "citm-areas": lambda d: [sum(1 for perf in d["performances"] for c in perf["seatCategories"]
                                 for a in c["areas"] if "areaId" in a)],
    "citm-sum": lambda d: [sum(p["amount"] for p in prices(d))],
    "citm-max": lambda d: [max(p["amount"] for p in prices(d))],
    "citm-cheapest": lambda d: [min(prices(d), key=lambda p: p["amount"])["seatCategoryId"]],
}


def text(v):
    if isinstance(v, str):
        return v
    if isinstance(v, float):
        return repr(v)
    return str(v)


def main(argv):
    if argv == ["--list"]:
        print("\n".join(WALKS))
        return
    if len(argv) != 3 or argv[0] not in ("orjson", "msgspec") or argv[1] not in WALKS:
        sys.exit(__doc__)
    parser, walk, path = argv
    if parser == "orjson":
        import orjson
        loads = orjson.loads
    else:
        import msgspec
        loads = msgspec.json.decode
    with open(path, "rb") as f:
        data = f.read()
    document = [loads(line) for line in data.splitlines() if line.strip()] if path.endswith(".jsonl") else loads(data)
    sys.stdout.write("".join(text(v) + "\n" for v in WALKS[walk](document)))


if __name__ == "__main__":
    main(sys.argv[1:])
