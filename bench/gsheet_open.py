"""Google Sheets opens against the fake service (nilvo-gsheet/tests/server):
a spreadsheet of 20 sheets of 2,500 to 10,000 rows of 6 columns, opened by the
optimised bench build; the time per cell stays flat when the open is linear
in cells (one request plus one per sheet over one kept-alive connection, each
reply parsed once). Prints figures; never run in CI.

    python3 bench/gsheet_open.py
"""

from __future__ import annotations

import json
import pathlib
import subprocess
import sys

from bench_build import bench_binary

ROOT = pathlib.Path(__file__).resolve().parent.parent
SERVER = ROOT / "nilvo-gsheet" / "tests" / "server" / "sheets_server.py"


def main() -> None:
    binary = bench_binary("nilvo-gsheet-bench")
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
