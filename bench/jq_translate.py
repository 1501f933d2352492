"""The jq bridge: translation time of generated pipelines and paths.

Builds the optimised bench tree's nilvo-jq-bench and runs it: pipelines of
10 to 10^4 stages and paths of 10 to 10^4 segments, whose time per byte stays
flat when the translation is linear. For scale only (jq evaluates; this
translates), it then times `jq -n` over the same filters, which parses and
compiles each and runs it over null; no ratio is a goal.

    python3 bench/jq_translate.py

Nothing here asserts a speed; run it on a quiet machine.
"""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def pipeline(stages: int) -> str:
    parts = []
    for i in range(stages - 1):
        parts.append(f".k{i}" if i % 2 == 0 else f'select(.v > {i} and (.w == "x" or has("y")))')
    return " | ".join(parts + ["length"])


def path(segments: int) -> str:
    forms = (lambda i: f".s{i}", lambda i: f'["key {i}"]', lambda i: f"[{i}]", lambda i: "[]?")
    return "".join(forms[i % 4](i) for i in range(segments))


def main() -> None:
    jobs = os.environ.get("NILVO_JOBS", str(os.cpu_count() or 2))
    build = ROOT / "build" / "bench"
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DNILVO_BUILD_BENCH=ON", "-DNILVO_BUILD_PYTHON=OFF", "-DNILVO_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "nilvo-jq-bench"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([str(build / "bench" / "nilvo-jq-bench")], check=True)
    jq = shutil.which("jq")
    if jq is None:
        print("\njq is not installed: no figures for scale")
        return
    print("\nfor scale: jq -n -f FILTER (parse, compile, run over null; process start included), the best of three")
    with tempfile.TemporaryDirectory(prefix="nilvo-jq-bench-") as where:
        for name, make in (("jq pipeline stages", pipeline), ("jq path segments", path)):
            for n in (10, 100, 1000, 10000):
                text = make(n)
                # From a file: the longest filters pass the limit of one argument.
                source = pathlib.Path(where, "filter.jq")
                source.write_text(text, encoding="utf-8")
                best = float("inf")
                status = 0
                for _ in range(3):
                    start = time.perf_counter()
                    status = subprocess.run([jq, "-n", "-f", str(source)], stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL).returncode
                    best = min(best, time.perf_counter() - start)
                outcome = "ok" if status == 0 else f"jq exited {status}"
                print(f"{name:<24} {n:>8} {len(text):>10} {best:>12.6f}  {outcome}")


if __name__ == "__main__":
    main()
