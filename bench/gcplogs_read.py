"""The Cloud Logging source against the tool's output piped to a JSON tool.

The fake gcloud of nilvo-gcplogs/tests prints N generated entries (200,000
by default). Prints the medians of three runs, each in a fresh process, at N
and at N/10:
- opening "gcl:p?limit=N" and listing every entry's text (`/entry::`);
- the same fake tool piped to `jq -r '.[].jsonPayload.message'` (the peer;
  with gcloud itself its own time dominates both).

    python3 bench/gcplogs_read.py [entries]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import os
import pathlib
import shutil
import sys
import tempfile

from timing import median_seconds

TOP = pathlib.Path(__file__).resolve().parents[1]
FAKE = TOP / "nilvo-gcplogs" / "tests" / "fake_gcloud.py"

OURS = """
import nilvo, sys
d = nilvo.open("gcl:p?limit=" + sys.argv[1])
print(len(d.values("/entry::")))
"""



def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200_000
    if shutil.which("jq") is None:
        raise SystemExit("jq is needed for the peer (apt-get install jq)")
    with tempfile.TemporaryDirectory() as folder:
        for n in (count // 10, count):
            env = dict(os.environ, FAKE_GCLOUD_DIR=folder, FAKE_GCLOUD_COUNT=str(n), NILVO_GCLOUD=str(FAKE))
            ours = median_seconds([sys.executable, "-c", OURS, str(n)], env=env)
            peer = median_seconds(
                ["sh", "-c", f"{FAKE} logging read '' --project p --format=json | jq -r '.[].jsonPayload.message' | wc -l"],
                env=env)
            print(f"{n:>9} entries  nilvo {ours:7.2f} s   tool | jq {peer:7.2f} s   ratio {ours / peer:5.2f}")


if __name__ == "__main__":
    main()
