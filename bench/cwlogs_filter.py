"""The CloudWatch Logs source against `aws logs filter-log-events`.

moto's server (nilvo-cwlogs/tests/server's way of running it) holds one group
"bench" of N events (100,000 by default) and one of N/10. Prints the medians
of three runs, each in a fresh process, for both groups:
- opening "cwl:GROUP?since=1d&endpoint=…" and listing every message
  (`/entry::`);
- `aws logs filter-log-events --endpoint-url … --log-group-name GROUP`
  printing the messages (the peer; Debian awscli).

    python3 bench/cwlogs_filter.py [events]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import logging
import os
import shutil
import socket
import sys
import time

from timing import median_seconds

OURS = """
import nilvo, sys
d = nilvo.open(f"cwl:{sys.argv[1]}?since=1d&endpoint=http://127.0.0.1:{sys.argv[2]}/")
print(len(d.values("/entry::")))
"""



def main() -> None:
    import boto3
    from moto.server import ThreadedMotoServer

    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    if shutil.which("aws") is None:
        raise SystemExit("the aws command is needed for the peer (apt-get install awscli)")
    logging.getLogger("werkzeug").setLevel(logging.ERROR)
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    server = ThreadedMotoServer(ip_address="127.0.0.1", port=port, verbose=False)
    server.start()
    env = dict(os.environ, AWS_ACCESS_KEY_ID="bench", AWS_SECRET_ACCESS_KEY="bench", AWS_REGION="us-east-1",
               AWS_DEFAULT_REGION="us-east-1")
    try:
        logs = boto3.client("logs", endpoint_url=f"http://127.0.0.1:{port}", region_name="us-east-1",
                            aws_access_key_id="bench", aws_secret_access_key="bench")
        base = int(time.time() * 1000) - 3_600_000
        for name, n in (("small", count // 10), ("bench", count)):
            logs.create_log_group(logGroupName=name)
            logs.create_log_stream(logGroupName=name, logStreamName="s")
            for start in range(0, n, 10_000):
                logs.put_log_events(logGroupName=name, logStreamName="s", logEvents=[
                    {"timestamp": base + i // 100, "message": f'{{"level":"INFO","message":"event {i}"}}'}
                    for i in range(start, min(start + 10_000, n))])
        for name, n in (("small", count // 10), ("bench", count)):
            ours = median_seconds([sys.executable, "-c", OURS, name, str(port)], env=env)
            peer = median_seconds(["aws", "logs", "filter-log-events", "--endpoint-url", f"http://127.0.0.1:{port}",
                                   "--log-group-name", name, "--query", "events[].message", "--output", "text"], env=env)
            print(f"{n:>9} events  nilvo {ours:7.2f} s   aws cli {peer:7.2f} s   ratio {ours / peer:5.2f}")
    finally:
        server.stop()


if __name__ == "__main__":
    main()
