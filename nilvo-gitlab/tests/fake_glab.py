#!/usr/bin/env python3
"""A stand-in for the GitLab client that answers "api PATH" as the real one
does: the canned document on standard output and exit 0, or a message on
standard error and exit 1. Answers live in $FAKE_GLAB_DIR, one file per path,
named by the path percent-encoded whole (letters, digits and "-._~" kept):
NAME.json holds the document, NAME.err the message. Every argument list is
appended to $FAKE_GLAB_DIR/calls.log as one JSON line."""

import json
import os
import sys
import urllib.parse


def main() -> int:
    folder = os.environ["FAKE_GLAB_DIR"]
    args = sys.argv[1:]
    with open(os.path.join(folder, "calls.log"), "a", encoding="utf-8") as log:
        log.write(json.dumps(args) + "\n")
    if len(args) != 2 or args[0] != "api":
        sys.stderr.write("unknown command %r for \"glab\"\n" % (args[:1],))
        return 1
    name = os.path.join(folder, urllib.parse.quote(args[1], safe="-._~"))
    if os.path.exists(name + ".err"):
        with open(name + ".err", "rb") as failure:
            sys.stderr.buffer.write(failure.read())
        return 1
    if not os.path.exists(name + ".json"):
        sys.stderr.write("glab: 404 Not Found (HTTP 404)\n")
        return 1
    with open(name + ".json", "rb") as answer:
        sys.stdout.buffer.write(answer.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())
