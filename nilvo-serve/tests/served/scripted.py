"""A served program that answers from a plan, for the transport's tests.

    scripted.py PLAN LOG

PLAN is a JSON file:
  replies   request text -> the raw text to write back (its own line ends
            included), or a list of such texts used one per arrival, the last
            one for every later arrival
  default   the raw text for a request the plan does not list
            (default: an "error" reply)
  frames_after_format  switch to dulm frames once the format request is answered
  frames    read dulm frames from the start
  exit_on   a request text on whose arrival the program exits without answering
  exit_after  a request text after whose answer the program exits

A request text is the line without its line feed, or in frames the frame's
lines, each with its line feed, without the empty line that ends it. Every
request text is appended to LOG as one JSON string per line.
"""

import json
import sys


def read_request(stdin, frames):
    if not frames:
        line = stdin.readline()
        if not line:
            return None
        return line.decode("utf-8").rstrip("\n")
    lines = []
    while True:
        line = stdin.readline()
        if not line:
            return "".join(lines) if lines else None
        text = line.decode("utf-8")
        if text.strip() == "":
            if lines:
                return "".join(lines)
            continue
        lines.append(text)


def main():
    plan = json.load(open(sys.argv[1], encoding="utf-8"))
    log = open(sys.argv[2], "a", encoding="utf-8")
    replies = plan.get("replies", {})
    seen = {}
    frames = bool(plan.get("frames"))
    stdin = sys.stdin.buffer
    out = sys.stdout.buffer
    while True:
        request = read_request(stdin, frames)
        if request is None:
            return
        log.write(json.dumps(request) + "\n")
        log.flush()
        if request == plan.get("exit_on"):
            return
        reply = replies.get(request, plan.get("default", '{"error":"not in the plan"}\n'))
        if isinstance(reply, list):
            count = seen.get(request, 0)
            seen[request] = count + 1
            reply = reply[min(count, len(reply) - 1)]
        out.write(reply.encode("utf-8"))
        out.flush()
        if request == plan.get("exit_after"):
            return
        if plan.get("frames_after_format") and request.startswith('{"op":"format"'):
            frames = True


main()
