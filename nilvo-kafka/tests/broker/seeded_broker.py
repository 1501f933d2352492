"""The mock cluster (mock_broker.cpp, built here against librdkafka) with a
fixed set of records, for the end-to-end case files: prints the bootstrap
port on its first line ("0" and the reason on the second when no cluster can
run) and serves until its standard input closes.

Topics: orders (2 partitions) and customers (1). customers holds c1 twice
(Ann at 1000 ms, then Anna at 2000 ms); orders holds k42 {"total":12,
"customer_id":"c1"} with header trace=t1 at 2024-01-01T00:00:00Z in
partition 0, k43 {"total":7.5} a second later in partition 1, and a keyless
"plain text" a second after that in partition 0."""

from __future__ import annotations

import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
SEED = ["topic orders 2", "topic customers 1",
        'produce customers 0 none 1000 c1 {"name":"Ann"}',
        'produce customers 0 none 2000 c1 {"name":"Anna"}',
        'produce orders 0 none 1704067200000 k42 {"total":12,"customer_id":"c1"} trace=t1',
        'produce orders 1 none 1704067201000 k43 {"total":7.5}',
        "produce orders 0 none 1704067202000 - plain%20text",
        "flush"]


def refuse(reason: str) -> int:
    print(0, flush=True)
    print(reason, flush=True)
    return 0


def main() -> int:
    compiler = shutil.which("g++")
    if compiler is None:
        return refuse("g++ is not installed (scripts/deps.sh)")
    if not pathlib.Path("/usr/include/librdkafka/rdkafka_mock.h").exists():
        return refuse("librdkafka's mock cluster is not installed (librdkafka-dev, scripts/deps.sh)")
    with tempfile.TemporaryDirectory(prefix="nilvo-kafka-") as directory:
        program = pathlib.Path(directory) / "mock_broker"
        built = subprocess.run([compiler, "-O1", "-o", str(program), str(HERE / "mock_broker.cpp"), "-lrdkafka"],
                               capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if built.returncode != 0:
            return refuse("building the mock cluster failed: " + built.stderr.strip().replace("\n", " ")[:300])
        broker = subprocess.Popen([str(program)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            port = broker.stdout.readline().strip()
            if not port.isdigit() or port == "0":
                return refuse("the mock cluster did not start")
            for line in SEED:
                broker.stdin.write(line + "\n")
                broker.stdin.flush()
                # produce lines are queued silently; the others answer one line.
                if not line.startswith("produce ") and (answer := broker.stdout.readline().strip()) != "ok":
                    return refuse(f"seeding the mock cluster failed at '{line}': {answer}")
            print(port, flush=True)
            print("ready", flush=True)
            sys.stdin.read()
        finally:
            broker.stdin.close()
            broker.wait(timeout=60)
    return 0


if __name__ == "__main__":
    sys.exit(main())
