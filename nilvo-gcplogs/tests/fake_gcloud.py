#!/usr/bin/env python3
"""A stand-in for the Google Cloud command-line tool that answers
"logging read FILTER --project P --format=json ..." as the real one does: a
JSON array on standard output and exit 0, or a message on standard error and
a non-zero exit. Its answer lives in $FAKE_GCLOUD_DIR: answer.json is
printed as it is; answer.err is written to standard error and the tool exits
with the status in exit.txt (1 without it). With $FAKE_GCLOUD_COUNT set it
prints that many generated entries instead. Every argument list is appended
to $FAKE_GCLOUD_DIR/calls.log as one JSON line."""

import json
import os
import sys


def generated(count: int) -> None:
    out = sys.stdout
    out.write("[")
    for i in range(count):
        if i:
            out.write(",")
        second = i % 86400
        out.write(json.dumps({
            "insertId": "id%08d" % i,
            "logName": "projects/p/logs/app",
            "severity": "INFO",
            "timestamp": "2024-05-01T%02d:%02d:%02d.%06dZ" % (second // 3600, second // 60 % 60, second % 60, i % 1000000),
            "resource": {"type": "gce_instance", "labels": {"zone": "europe-west1-b"}},
            "jsonPayload": {"message": "request %d" % i, "latency": i % 997},
        }))
    out.write("]\n")


def main() -> int:
    folder = os.environ.get("FAKE_GCLOUD_DIR", ".")
    args = sys.argv[1:]
    with open(os.path.join(folder, "calls.log"), "a", encoding="utf-8") as log:
        log.write(json.dumps(args) + "\n")
    if args[:2] != ["logging", "read"] or "--format=json" not in args:
        sys.stderr.write("ERROR: (gcloud) Invalid choice: %r.\n" % (args[:1],))
        return 2
    if os.environ.get("FAKE_GCLOUD_COUNT"):
        generated(int(os.environ["FAKE_GCLOUD_COUNT"]))
        return 0
    failure = os.path.join(folder, "answer.err")
    if os.path.exists(failure):
        with open(failure, "rb") as text:
            sys.stderr.buffer.write(text.read())
        status = 1
        if os.path.exists(os.path.join(folder, "exit.txt")):
            with open(os.path.join(folder, "exit.txt"), encoding="ascii") as code:
                status = int(code.read())
        return status
    with open(os.path.join(folder, "answer.json"), "rb") as answer:
        sys.stdout.buffer.write(answer.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())
