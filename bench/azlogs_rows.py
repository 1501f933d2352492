"""The Azure Log Analytics source against jq over the same reply.

The loopback fake of nilvo-azlogs/tests/server answers AppRequests with N
generated rows of ten columns, for N of 10,000, 100,000 and 500,000 (the
largest N as given, the others a fiftieth and a fifth of it). Prints
the medians of three runs, each in a fresh process:
- opening "azl:W?table=AppRequests&limit=N&endpoint=…" and reading
  `/entry[*]::ResultCode`;
- `jq '.tables[0].rows[][3]'` over a file of the same reply (the peer,
  Debian jq).

    python3 bench/azlogs_rows.py [largest]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import os
import pathlib
import shutil
import sys
import tempfile

TOP = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(TOP / "nilvo-python" / "tests"))
sys.path.insert(0, str(TOP / "nilvo-azlogs" / "tests" / "server"))
from loopback import LoopbackServer, running  # noqa: E402
from loganalytics_server import generated  # noqa: E402
from timing import median_seconds  # noqa: E402

OURS = """
import nilvo, sys
d = nilvo.open(f"azl:W?table=AppRequests&limit={sys.argv[1]}&endpoint=http://127.0.0.1:{sys.argv[2]}")
print(len(d.values("/entry[*]::ResultCode")))
"""



def main() -> None:
    if shutil.which("jq") is None:
        raise SystemExit("jq is needed for the peer (apt-get install jq)")
    env = dict(os.environ, AZURE_LOG_TOKEN="bench")
    with running(LoopbackServer("nilvo-azlogs/tests/server/loganalytics_server.py")) as server, \
            tempfile.TemporaryDirectory() as folder:
        server.second_line()
        largest = int(sys.argv[1]) if len(sys.argv) > 1 else 500_000
        for n in (largest // 50, largest // 5, largest):
            server.command(f"generate {n}")
            reply = pathlib.Path(folder) / "reply.json"
            reply.write_bytes(generated(n))
            ours = median_seconds([sys.executable, "-c", OURS, str(n), str(server.port)], env=env)
            peer = median_seconds(["jq", ".tables[0].rows[][3]"], feed=reply.read_bytes(), env=env)
            print(f"{n:>9} rows  nilvo {ours:7.2f} s   jq {peer:7.2f} s   ratio {ours / peer:5.2f}")


if __name__ == "__main__":
    main()
