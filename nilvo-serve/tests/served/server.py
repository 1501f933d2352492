"""A served program over a small tree, in either framing.

    server.py [--dulm] [--log PATH] [--size N]

The root 0 has the children 1 "a" (value 5) and 2 "b"; with --size N it has
instead N children "n0" ... named and valued by their number. With --dulm the
hello offers the dulm framing and every later message is a frame. Each request
is logged, one line as it arrived (frames joined by "|"), when --log is given.
"""

import argparse
import json
import sys


def tree(size):
    if size is None:
        return {1: ("a", 5), 2: ("b", None)}
    return {i + 1: (f"n{i}", i) for i in range(size)}


def answer(request, nodes):
    op = request.get("op")
    node = request.get("node")
    if op == "hello":
        return {"serve": 1, "name": "tiny", "formats": ["dulm"] if ARGS.dulm else []}
    if op == "format":
        return {"ok": True}
    if op == "root":
        return {"node": 0}
    if op == "children":
        return {"nodes": list(nodes) if node == 0 else []}
    if op == "children_named":
        return {"nodes": [i for i, (name, _) in nodes.items() if node == 0 and name == request.get("name")]}
    if op == "name":
        return {"name": nodes[node][0]} if node in nodes else {"name": None}
    if op == "child_host":
        return {"node": node}
    if op == "parent":
        return {"node": 0 if node in nodes else None}
    if op == "default_value":
        return {"value": nodes[node][1] if node in nodes else None}
    if op == "locator":
        return {"locator": "/" + nodes[node][0] if node in nodes else "/"}
    if op in ("traits", "properties", "links", "backlinks"):
        return {op if op != "backlinks" else "links": []}
    return {"error": f"no operation {op}"}


def read_frame(stdin):
    lines = []
    while True:
        line = stdin.readline()
        if not line:
            return lines or None
        if line.strip() == "":
            if lines:
                return lines
            continue
        lines.append(line.rstrip("\n"))


def frame_request(lines):
    request = {}
    for line in lines:
        if not line.startswith("!") or "'/@serve::" not in line:
            continue
        head, _, value = line.partition("=")
        kind, _, key = head[1:].partition("'/@serve::")
        request[key] = int(value) if kind == "int" else value
    return request


def frame_reply(reply):
    lines = []
    for key, value in reply.items():
        if isinstance(value, list):
            lines += [f"!int'/@serve/{key}::{i}={v}" for i, v in enumerate(value)]
            lines.append(f"!str'/@serve/{key}::kind=list")
        elif value is None:
            lines.append(f"!null'/@serve::{key}=")
        elif isinstance(value, bool):
            lines.append(f"!bool'/@serve::{key}={'true' if value else 'false'}")
        elif isinstance(value, int):
            lines.append(f"!int'/@serve::{key}={value}")
        else:
            lines.append(f"!str'/@serve::{key}={value}")
    return "".join(line + "\n" for line in lines) + "\n"


def main():
    nodes = tree(ARGS.size)
    log = open(ARGS.log, "a", encoding="utf-8") if ARGS.log else None
    frames = False
    while True:
        if frames:
            lines = read_frame(sys.stdin)
            if lines is None:
                return
            text, request = "|".join(lines), frame_request(lines)
        else:
            line = sys.stdin.readline()
            if not line:
                return
            text, request = line.rstrip("\n"), json.loads(line)
        if log:
            log.write(text + "\n")
            log.flush()
        reply = answer(request, nodes)
        sys.stdout.write(frame_reply(reply) if frames else json.dumps(reply, separators=(",", ":")) + "\n")
        sys.stdout.flush()
        if request.get("op") == "format":
            frames = True


ARGS = None
if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--dulm", action="store_true")
    parser.add_argument("--log")
    parser.add_argument("--size", type=int)
    ARGS = parser.parse_args()
    main()
