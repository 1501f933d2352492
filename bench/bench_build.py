"""The optimised bench build (build/bench) of one target, for the bench scripts
that time a binary of their own."""

from __future__ import annotations

import os
import pathlib
import subprocess

ROOT = pathlib.Path(__file__).resolve().parent.parent


def bench_binary(target: str) -> pathlib.Path:
    """The target built in build/bench; raises when the build fails."""
    build = ROOT / "build" / "bench"
    jobs = os.environ.get("NILVO_JOBS", "2")
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DNILVO_BUILD_BENCH=ON", "-DNILVO_BUILD_PYTHON=OFF", "-DNILVO_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", target], check=True,
                   stdout=subprocess.DEVNULL)
    return build / "bench" / target
