"""The Cloudflare Logpull source against jq over the same lines.

The loopback fake of nilvo-cflogs/tests/server serves N generated request
lines, for N of 10,000, 100,000 and 1,000,000 (the largest N as given, the
others a tenth and a hundredth of it). Prints the medians of three
runs, each in a fresh process:
- opening "cfl:Z?since=1h&endpoint=…" and reading `/entry[*]::ClientIP`;
- `jq -c .ClientIP` over a file of the same lines (the peer, Debian jq).

    python3 bench/cflogs_lines.py [largest]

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
sys.path.insert(0, str(TOP / "nilvo-cflogs" / "tests" / "server"))
from loopback import LoopbackServer, running  # noqa: E402
from logpull_server import generated  # noqa: E402
from timing import median_seconds  # noqa: E402

OURS = """
import nilvo, sys
d = nilvo.open(f"cfl:Z?since=1h&endpoint=http://127.0.0.1:{sys.argv[1]}")
print(len(d.values("/entry[*]::ClientIP")))
"""



def main() -> None:
    if shutil.which("jq") is None:
        raise SystemExit("jq is needed for the peer (apt-get install jq)")
    env = dict(os.environ, CLOUDFLARE_API_TOKEN="bench")
    with running(LoopbackServer("nilvo-cflogs/tests/server/logpull_server.py")) as server, \
            tempfile.TemporaryDirectory() as folder:
        server.second_line()
        largest = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
        for n in (largest // 100, largest // 10, largest):
            server.command(f"generate {n}")
            lines = pathlib.Path(folder) / "lines.json"
            lines.write_bytes(generated(n))
            ours = median_seconds([sys.executable, "-c", OURS, str(server.port)], env=env)
            peer = median_seconds(["jq", "-c", ".ClientIP"], feed=lines.read_bytes(), env=env)
            print(f"{n:>9} lines  nilvo {ours:7.2f} s   jq {peer:7.2f} s   ratio {ours / peer:5.2f}")


if __name__ == "__main__":
    main()
