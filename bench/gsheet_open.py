"""Google Sheets opens against the fake service (nilvo-gsheet/tests/server):
a spreadsheet of 20 sheets of 2,500 to 10,000 rows of 6 columns, opened by the
optimised bench build; the time per cell stays flat when the open is linear
in cells (one request plus one per sheet over one kept-alive connection, each
reply parsed once). Prints figures; never run in CI.

    python3 bench/gsheet_open.py
"""

from __future__ import annotations

import json
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SERVER = ROOT / "nilvo-gsheet" / "tests" / "server" / "sheets_server.py"


def bench_binary() -> pathlib.Path:
    build = ROOT / "build" / "bench"
    jobs = os.environ.get("NILVO_JOBS", "2")
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DNILVO_BUILD_BENCH=ON", "-DNILVO_BUILD_PYTHON=OFF", "-DNILVO_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "nilvo-gsheet-bench"], check=True,
                   stdout=subprocess.DEVNULL)
    return build / "bench" / "nilvo-gsheet-bench"


def main() -> None:
    binary = bench_binary()
    server = subprocess.Popen([sys.executable, str(SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    base = f"http://127.0.0.1:{int(server.stdout.readline())}"
    try:
        print("rows/sheet  seconds  cells     ns/cell")
        for rows in (2_500, 5_000, 10_000):
            scenario = {"spreadsheets": {"B": {"generated": {"sheets": 20, "rows": rows, "columns": 6}}}}
            server.stdin.write(json.dumps(scenario) + "\n")
            server.stdin.flush()
            assert server.stdout.readline().strip() == "ready"
            # The first open lets the service build its replies; the second is timed.
            subprocess.run([str(binary), base, "B"], check=True, stdout=subprocess.DEVNULL)
            seconds, tables, total_rows, cells = subprocess.run(
                [str(binary), base, "B"], check=True, capture_output=True, text=True).stdout.split()
            assert int(tables) == 20 and int(total_rows) == 20 * rows
            print(f"{rows:>10}  {float(seconds):7.3f}  {int(cells):>8}  {float(seconds) * 1e9 / int(cells):7.0f}")
    finally:
        server.stdin.close()
        server.wait()


if __name__ == "__main__":
    main()
