"""A CloudWatch Logs service on 127.0.0.1 for the tests of the CloudWatch
source: moto's threaded server (PyPI moto[server], in .venv by
scripts/venv.sh) on a free port, seeded through boto3 with log groups,
streams and events written relative to now (moto, like the service, refuses
events older than 14 days). Prints the port on the first line and the seed's
base time in milliseconds on the second (when none could be started: "0",
then the reason); each later line of standard input is answered "ready".

Groups: "app" (JSON and plain messages, two events of one time), "big"
(10,500 events, more than one page), "/aws/lambda/fn", "/b/fn", "a/b/" and
"///" (one event each)."""

from __future__ import annotations

import json
import logging
import os
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import answer, serve  # noqa: E402

REGION = "us-east-1"

APP = [
    (1000, '{"level":"INFO","message":"done"}'),
    (2000, "  hello \n"),
    (3000, json.dumps({"level": "ERROR", "logMessage": "failed", "at": "2024-05-01T10:00:00Z", "day": "2024-05-01",
                       "tags": ["a", "b"]})),
    (3000, "same time"),
    (4000, "{broken"),
]


def seed(url: str, base: int) -> None:
    import boto3

    logs = boto3.client("logs", endpoint_url=url, region_name=REGION,
                        aws_access_key_id="seed", aws_secret_access_key="seed")

    def group(name: str, events: list[tuple[int, str]], stream: str = "s1") -> None:
        logs.create_log_group(logGroupName=name)
        logs.create_log_stream(logGroupName=name, logStreamName=stream)
        for start in range(0, len(events), 5000):
            batch = [{"timestamp": base + offset, "message": message} for offset, message in events[start:start + 5000]]
            logs.put_log_events(logGroupName=name, logStreamName=stream, logEvents=batch)

    group("app", APP, stream="web-1")
    group("big", [(n // 10, "line %d" % n) for n in range(10_500)])
    for name in ("/aws/lambda/fn", "/b/fn", "a/b/", "///"):
        group(name, [(500, "in " + name)])


class Server:
    def __init__(self) -> None:
        self.port = 0
        self.server = None
        self.base = int(time.time() * 1000) - 30 * 60 * 1000

    def start(self) -> str | None:
        try:
            from moto.server import ThreadedMotoServer
        except ImportError as error:
            return f"moto is missing ({error}): bash scripts/venv.sh 'moto[server]==5.2.5' boto3==1.44.5"
        os.environ.setdefault("AWS_DEFAULT_REGION", REGION)
        logging.getLogger("werkzeug").setLevel(logging.ERROR)
        # Port 0: the server binds a free port itself; one probed first could be
        # taken before the bind by another test, and the start would then wait for ever.
        self.server = ThreadedMotoServer(ip_address="127.0.0.1", port=0, verbose=False)
        self.server.start()
        self.port = self.server.get_host_and_port()[1]
        try:
            seed(f"http://127.0.0.1:{self.port}", self.base)
        except Exception as error:  # noqa: BLE001 - the reason goes to the test
            return f"seeding failed: {error}"
        return None

    def stop(self) -> None:
        if self.server is not None:
            self.server.stop()
            self.server = None


def main() -> int:
    server = Server()
    return serve(server, lambda: str(server.base), lambda line: answer("ready"))


if __name__ == "__main__":
    sys.exit(main())
