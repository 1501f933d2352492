"""The Datadog Logs source against a Python loop over the same search pages.

The loopback fake of nilvo-ddlogs/tests/fake_api holds N generated events
(200,000 by default), served in pages of 1,000. Prints the medians of three
runs, each in a fresh process, at N and at N/10:
- opening "ddl:?limit=N&endpoint=…" and listing every message (`/entry::`);
- a standard-library loop posting the same bodies, following the cursor and
  collecting each event's message (the peer a user would script).

    python3 bench/ddlogs_search.py [events]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import os
import pathlib
import sys

TOP = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(TOP / "nilvo-python" / "tests"))
from loopback import LoopbackServer, running  # noqa: E402
from timing import median_seconds  # noqa: E402

OURS = """
import nilvo, sys
d = nilvo.open(f"ddl:?limit={sys.argv[1]}&endpoint=http://127.0.0.1:{sys.argv[2]}")
print(len(d.values("/entry::")))
"""

PEER = """
import json, sys, urllib.request
url = f"http://127.0.0.1:{sys.argv[2]}/api/v2/logs/events/search"
limit, cursor, messages = int(sys.argv[1]), None, []
while len(messages) < limit:
    page = {"limit": min(1000, limit - len(messages))}
    if cursor:
        page["cursor"] = cursor
    body = json.dumps({"filter": {"from": "now-15m", "to": "now"}, "page": page, "sort": "timestamp"}).encode()
    request = urllib.request.Request(url, body, {"DD-API-KEY": "k", "DD-APPLICATION-KEY": "a",
                                                 "Content-Type": "application/json"})
    answer = json.load(urllib.request.urlopen(request))
    messages += [e["attributes"].get("message") for e in answer["data"]]
    cursor = answer.get("meta", {}).get("page", {}).get("after")
    if not cursor:
        break
print(len(messages))
"""



def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200_000
    env = dict(os.environ, DD_API_KEY="k", DD_APP_KEY="a")
    with running(LoopbackServer("nilvo-ddlogs/tests/fake_api/logs_search_api.py")) as server:
        server.second_line()
        for n in (count // 10, count):
            server.command(f"generate {n}")
            ours = median_seconds([sys.executable, "-c", OURS, str(n), str(server.port)], env=env)
            peer = median_seconds([sys.executable, "-c", PEER, str(n), str(server.port)], env=env)
            print(f"{n:>9} events  nilvo {ours:7.2f} s   python loop {peer:7.2f} s   ratio {ours / peer:5.2f}")


if __name__ == "__main__":
    main()
