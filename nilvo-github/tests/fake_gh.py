#!/usr/bin/env python3
"""A stand-in for the GitHub client that answers "api PATH" as the real one
does: the canned document on standard output and exit 0, or a message on
standard error and exit 1. Answers live in $FAKE_GH_DIR, one file per path,
named by the path percent-encoded whole (letters, digits and "-._~" kept):
NAME.json holds the document, NAME.err the message. Every argument list is
appended to $FAKE_GH_DIR/calls.log as one JSON line."""

import json
import os
import sys
import urllib.parse


def main(folder_variable: str = "FAKE_GH_DIR", client: str = "gh",
         not_found: str = "gh: Not Found (HTTP 404)") -> int:
    folder = os.environ[folder_variable]
    args = sys.argv[1:]
    with open(os.path.join(folder, "calls.log"), "a", encoding="utf-8") as log:
        log.write(json.dumps(args) + "\n")
    if len(args) != 2 or args[0] != "api":
        sys.stderr.write("unknown command %r for \"%s\"\n" % (args[:1], client))
        return 1
    name = os.path.join(folder, urllib.parse.quote(args[1], safe="-._~"))
    if os.path.exists(name + ".err"):
        with open(name + ".err", "rb") as failure:
            sys.stderr.buffer.write(failure.read())
        return 1
    if not os.path.exists(name + ".json"):
        sys.stderr.write(not_found + "\n")
        return 1
    with open(name + ".json", "rb") as answer:
        sys.stdout.buffer.write(answer.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())
