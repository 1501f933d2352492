#!/usr/bin/env python3
"""Runs one nilvo query over one file as a whole process, the way the peers run:
prints the result lines on stdout.

  nilvo_query.py QUERY FILE            nilvo.run_file(QUERY, FILE), its lines
  nilvo_query.py --split QUERY FILE    nilvo.load(FILE), then Document.values(QUERY), each value on a
                                       line; and on stderr "load=S query=S results=N" (seconds, in process)
"""

import sys
import time

import nilvo


def main(argv):
    split = argv[:1] == ["--split"]
    if split:
        argv = argv[1:]
    if len(argv) != 2:
        sys.exit(__doc__)
    query, path = argv
    out = sys.stdout
    if not split:
        lines = nilvo.run_file(query, path)
        out.write("\n".join(lines))
        if lines:
            out.write("\n")
        return
    start = time.perf_counter()
    document = nilvo.load(path)
    loaded = time.perf_counter()
    values = document.values(query)
    done = time.perf_counter()
    for v in values:
        out.write("%s\n" % (v,))
    sys.stderr.write("load=%.6f query=%.6f results=%d\n" % (loaded - start, done - loaded, len(values)))


if __name__ == "__main__":
    main(sys.argv[1:])
