#!/usr/bin/env python3
"""The module's result lists over many results: run() of paths with about a
million results, and the same queries as Document.nodes()/values(), each in a
fresh process, timed in process (median of the runs) with the peak RSS it adds
over the process after the input is read. Then threads: N threads each
querying a document of its own, against the same calls one after another.
Never part of CI.

  python_lines.py [--mb 45] [--runs 3] [--threads 4] [--python PYTHON]

PYTHON (default .venv/bin/python) must import nilvo. The data is generated
under build/bench-data/ by bench/data/make_json.py (canada and citm shapes).
"""

import argparse
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# (label, shape, call, query): call is "run" (run() over the text), "nodes" or "values" (a Document's).
CASES = [
    ("canada: every pair, as locators", "canada", "run", "/features/*/geometry/coordinates/*/*"),
    ("canada: every longitude, as values", "canada", "run", "/features/*/geometry/coordinates/*/*/0::"),
    ("canada: every pair, Document.nodes()", "canada", "nodes", "/features/*/geometry/coordinates/*/*"),
    ("citm: every seat category area, as locators", "citm", "run", "//areas/*"),
]

# One measurement, in the child: read the text, note the RSS, make the list, note time and peak.
CHILD = r"""
import resource, sys, time
import nilvo
call, query, path = sys.argv[1:4]
with open(path, encoding="utf-8") as f:
    text = f.read()
document = None
if call != "run":
    document = nilvo.loads(text, "json")
def rss_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
before = rss_kib()
start = time.perf_counter()
if call == "run":
    lines = nilvo.run(query, text, "json")
elif call == "nodes":
    lines = document.nodes(query)
else:
    lines = document.values(query)
took = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(took, max(0, peak - before), len(lines), sum(len(str(x)) for x in lines[:1000]))
"""


# Threads, in the child: every thread loads its own document and asks it the
# same queries; the same calls are timed one after another first.
THREADS_CHILD = r"""
import sys, threading, time
import nilvo
path, count = sys.argv[1], int(sys.argv[2])
with open(path, encoding="utf-8") as f:
    text = f.read()
def work():
    document = nilvo.loads(text, "json")
    document.values("/features/*/geometry/coordinates/*/*/0:: @| count")
    document.nodes("/features/*/geometry/coordinates/*/0")
start = time.perf_counter()
for _ in range(count):
    work()
serial = time.perf_counter() - start
threads = [threading.Thread(target=work) for _ in range(count)]
start = time.perf_counter()
for t in threads:
    t.start()
for t in threads:
    t.join()
print(serial, time.perf_counter() - start)
"""


def data_file(shape, mb):
    out_dir = os.path.join(ROOT, "build", "bench-data")
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, "%s-%smb.json" % (shape, mb))
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "data", "make_json.py"), "--shape", shape, "--mb", str(mb),
                        "--out", path], check=True)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mb", type=int, default=45)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--python", default=os.path.join(ROOT, ".venv", "bin", "python"))
    args = parser.parse_args()
    print("%-46s %10s %12s %12s %10s" % ("case", "results", "median s", "peak MiB", "B/result"))
    for label, shape, call, query in CASES:
        path = data_file(shape, args.mb)
        times, peaks, count = [], [], 0
        for _ in range(args.runs):
            done = subprocess.run([args.python, "-c", CHILD, call, query, path], check=True, capture_output=True,
                                  text=True)
            took, peak_kib, count, _ = done.stdout.split()
            times.append(float(took))
            peaks.append(int(peak_kib))
            count = int(count)
        peak = statistics.median(peaks)
        print("%-46s %10d %12.3f %12.1f %10.0f" % (label, count, statistics.median(times), peak / 1024,
                                                    peak * 1024 / max(count, 1)))
    if args.threads > 1:
        path = data_file("canada", max(1, args.mb // 4))
        serial, threaded = [], []
        for _ in range(args.runs):
            done = subprocess.run([args.python, "-c", THREADS_CHILD, path, str(args.threads)], check=True,
                                  capture_output=True, text=True)
            one, many = done.stdout.split()
            serial.append(float(one))
            threaded.append(float(many))
        one, many = statistics.median(serial), statistics.median(threaded)
        print("canada/%d MB, load and two queries, %d times: one after another %.3f s, on %d threads %.3f s (%.2fx)" % (
            max(1, args.mb // 4), args.threads, one, args.threads, many, one / many))


if __name__ == "__main__":
    main()
