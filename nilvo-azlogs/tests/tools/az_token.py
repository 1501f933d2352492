#!/usr/bin/env python3
"""A stand-in for the Azure command-line tool's token command, named by
NILVO_AZ in the tests: it checks that it was run as
"account get-access-token --resource https://api.loganalytics.io --query
accessToken -o tsv" and then, as $FAKE_AZ_MODE says, prints a token the way
"-o tsv" does ("ok", the default), prints nothing ("empty"), prints
$FAKE_AZ_BYTES bytes ("big"), or writes the tool's sign-in error to
standard error and exits 1 ("fail"). Each run appends its arguments to the
file $FAKE_AZ_LOG as one JSON line when that variable is set."""

import json
import os
import sys

EXPECTED = ["account", "get-access-token", "--resource", "https://api.loganalytics.io", "--query", "accessToken",
            "-o", "tsv"]


def main() -> int:
    args = sys.argv[1:]
    if os.environ.get("FAKE_AZ_LOG"):
        with open(os.environ["FAKE_AZ_LOG"], "a", encoding="utf-8") as log:
            log.write(json.dumps(args) + "\n")
    if args != EXPECTED:
        sys.stderr.write("ERROR: unrecognized arguments: %s\n" % " ".join(args))
        return 2
    mode = os.environ.get("FAKE_AZ_MODE", "ok")
    if mode == "fail":
        sys.stderr.write("ERROR: Please run 'az login' to setup account.\n")
        return 1
    if mode == "empty":
        return 0
    if mode == "big":
        sys.stdout.write("t" * int(os.environ.get("FAKE_AZ_BYTES", "100")))
        return 0
    sys.stdout.write("tok-from-az\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
