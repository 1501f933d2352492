"""The Kafka source over the tests' mock cluster (nilvo-kafka/tests/broker/
mock_broker.cpp, built here against librdkafka), beside kcat (the peer):
  1. open and list: 1,000 then 10,000 topics of 12 partitions, nilvo.open
     against `kcat -L`;
  2. one partition read whole: 100,000 then 1,000,000 records of 100-byte
     values, uncompressed and lz4, a topic's messages counted against
     `kcat -C -o beginning -e -q` to /dev/null;
  3. one member of each of 100,000 then 1,000,000 JSON messages over 8
     partitions against `kcat -C -e -q -f '%s\\n'` piped to jq.
Prints figures, so the ratios and the linearity show; never run in CI. The
mock cluster keeps only the newest few MiB of each partition, so the larger
runs read what it retains (printed). Run
with the project's venv:
  .venv/bin/python bench/kafka_read.py
"""

import pathlib
import subprocess
import sys
import tempfile
import time

import nilvo

TOP = pathlib.Path(__file__).resolve().parents[1]


def best_of(runs, work):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        work()
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    return best


class Broker:
    def __init__(self, program):
        self.process = subprocess.Popen([str(program)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())
        self.bootstrap = f"127.0.0.1:{self.port}"

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        if line.startswith(("produce ", "bulk ")):
            return ""
        answer = self.process.stdout.readline().strip()
        assert answer == "ok", (line, answer)
        return answer

    def stop(self):
        self.process.stdin.close()
        self.process.wait()


def main():
    build = pathlib.Path(tempfile.mkdtemp(prefix="nilvo-kafka-bench-"))
    program = build / "mock_broker"
    subprocess.run(["g++", "-O2", "-o", str(program), str(TOP / "nilvo-kafka/tests/broker/mock_broker.cpp"), "-lrdkafka"],
                   check=True)

    print("open and list: topics  nilvo s  kcat -L s  ratio")
    for count in (1_000, 10_000):
        broker = Broker(program)
        try:
            for i in range(count):
                broker.command(f"topic t{i} 12")
            target = f"kafka://{broker.bootstrap}"
            mine = best_of(3, lambda: nilvo.open(target))
            peer = best_of(3, lambda: subprocess.run(["kcat", "-L", "-b", broker.bootstrap], check=True,
                                                     stdout=subprocess.DEVNULL))
            print(f"{count:>20}  {mine:7.3f}  {peer:9.3f}  {mine / peer:5.2f}")
        finally:
            broker.stop()

    print("partition read: records codec  nilvo s  kcat -C s  ratio")
    for count in (100_000, 1_000_000):
        for codec in ("none", "lz4"):
            broker = Broker(program)
            try:
                broker.command("topic r 1")
                broker.command(f"bulk r 0 {codec} {count} 100 0")
                broker.command("flush")
                target = f"kafka://{broker.bootstrap}?topics=r"
                seen = []
                mine = best_of(3, lambda: seen.append(nilvo.open(target).values("/r/* @| count")[0]))
                peer = best_of(3, lambda: subprocess.run(
                    ["kcat", "-C", "-b", broker.bootstrap, "-t", "r", "-p", "0", "-o", "beginning", "-e", "-q"],
                    check=True, stdout=subprocess.DEVNULL))
                # The mock cluster keeps only the newest few MiB of a partition: both read what it retains.
                print(f"{count:>22} {codec:>5}  {mine:7.3f}  {peer:9.3f}  {mine / peer:5.2f}  (retained {seen[-1]})")
            finally:
                broker.stop()

    print("JSON member: messages  nilvo s  kcat | jq s  ratio")
    for count in (100_000, 1_000_000):
        broker = Broker(program)
        try:
            broker.command("topic j 8")
            for partition in range(8):
                broker.command(f"bulk j {partition} none {count // 8} 100 1")
            broker.command("flush")
            target = f"kafka://{broker.bootstrap}?topics=j"
            got = []
            mine = best_of(3, lambda: got.append(len(nilvo.open(target).values("/j/*::n"))))

            def peer():
                kcat = subprocess.Popen(["kcat", "-C", "-b", broker.bootstrap, "-t", "j", "-e", "-q", "-f", "%s\\n"],
                                        stdout=subprocess.PIPE)
                subprocess.run(["jq", ".n"], stdin=kcat.stdout, check=True, stdout=subprocess.DEVNULL)
                kcat.wait()

            theirs = best_of(3, peer)
            print(f"{count:>21}  {mine:7.3f}  {theirs:12.3f}  {mine / theirs:5.2f}  (retained {got[-1]})")
        finally:
            broker.stop()


if __name__ == "__main__":
    sys.exit(main())
