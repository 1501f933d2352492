"""The Neptune source's label listing and relationship walk against a script
sending the same statements, signed by botocore's SigV4Auth, over one
http.client connection.

The source's loopback fake (nilvo-neptune/tests/server/neptune_server.py, a
child of this process) serves the graph n{N}: N nodes labelled Item (100,000
by default), item i related to item i+1. Both sides list the label and then
read every node's outgoing relationships, each in a fresh process: the
source through `/Item/*->*`, the peer statement by statement. Prints the
medians of three runs at a tenth of N and at N, so the time per node shows
the growth.

    python3 bench/neptune_walk.py [nodes]

Runs the nilvo installed in the interpreter (the wheel) and needs botocore;
nothing here asserts a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import os
import pathlib
import subprocess
import sys

from timing import median_seconds

FAKE = pathlib.Path(__file__).resolve().parents[1] / "nilvo-neptune" / "tests" / "server" / "neptune_server.py"

OURS = """
import sys, nilvo
d = nilvo.open(f"neptune://?endpoint=http://127.0.0.1:{sys.argv[1]}/n{sys.argv[2]}&region=us-east-1")
print(len(d.nodes("/Item/*->*")))
"""

PEER = """
import http.client, json, sys
from urllib.parse import urlencode
from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
port, graph = sys.argv[1], "n" + sys.argv[2]
auth = SigV4Auth(Credentials("AKNEPTUNE", "neptune-secret"), "neptune-db", "us-east-1")
connection = http.client.HTTPConnection("127.0.0.1", int(port))
def run(query):
    body = urlencode({"query": query})
    request = AWSRequest(method="POST", url=f"http://127.0.0.1:{port}/{graph}/openCypher", data=body,
                         headers={"content-type": "application/x-www-form-urlencoded"})
    auth.add_auth(request)
    connection.request("POST", f"/{graph}/openCypher", body=body, headers=dict(request.headers.items()))
    return json.loads(connection.getresponse().read())["results"]
members = run("MATCH (m:`Item`) RETURN m ORDER BY id(m)")
edges = 0
for row in members:
    node = row["m"]["~id"].replace("\\\\", "\\\\\\\\").replace("'", "\\\\'")
    edges += len(run(f"MATCH (n)-[r]->(m) WHERE id(n) = '{node}' RETURN r, m ORDER BY type(r), id(m)"))
print(edges)
"""


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    fake = subprocess.Popen([sys.executable, str(FAKE)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = fake.stdout.readline().strip()
    fake.stdout.readline()
    env = dict(os.environ, AWS_ACCESS_KEY_ID="AKNEPTUNE", AWS_SECRET_ACCESS_KEY="neptune-secret")
    try:
        for n in (count // 10, count):
            ours = median_seconds([sys.executable, "-c", OURS, port, str(n)], env=env)
            peer = median_seconds([sys.executable, "-c", PEER, port, str(n)], env=env)
            print(f"{n:>8} nodes  nilvo {ours:7.3f} s ({ours / n * 1e6:6.2f} us/node)  "
                  f"botocore script {peer:7.3f} s  ratio {ours / peer:.2f}x")
    finally:
        fake.stdin.close()
        fake.wait(timeout=60)


if __name__ == "__main__":
    main()
