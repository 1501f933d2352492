"""open over a Kafka cluster: the mock cluster of the Kafka tests
(nilvo-kafka/tests/broker/mock_broker.cpp, built here against librdkafka),
started on loopback for the module's tests, its records written by
librdkafka's producer."""

import datetime
import pathlib
import subprocess

import pytest

import nilvo
from loopback import REPOSITORY
from needs import missing, need_tool


class MockBroker:
    def __init__(self, program):
        self.process = subprocess.Popen([str(program)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().strip()
        self.port = int(first) if first.isdigit() else 0

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        if line.startswith(("produce ", "bulk ")):
            return ""
        return self.process.stdout.readline().strip()

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)


@pytest.fixture(scope="module")
def broker(tmp_path_factory):
    compiler = need_tool("g++", "g++")
    if not pathlib.Path("/usr/include/librdkafka/rdkafka_mock.h").exists():
        missing("librdkafka's mock cluster", "the Debian package librdkafka-dev (scripts/deps.sh)")
    program = tmp_path_factory.mktemp("kafka") / "mock_broker"
    source = REPOSITORY / "nilvo-kafka/tests/broker/mock_broker.cpp"
    subprocess.run([compiler, "-O1", "-o", str(program), str(source), "-lrdkafka"], check=True)
    server = MockBroker(program)
    assert server.port > 0, "the mock cluster did not start"
    for line in ["topic orders 2", "topic customers 1",
                 'produce customers 0 none 1000 c1 {"name":"Ann"}',
                 'produce customers 0 none 2000 c1 {"name":"Anna"}',
                 'produce orders 0 none 1704067200000 k42 {"total":12,"customer_id":"c1"} trace=t1',
                 'produce orders 1 none 1704067201000 k43 {"total":7.5}',
                 "produce orders 0 none 1704067202000 - plain%20text",
                 "flush"]:
        assert server.command(line) in ("", "ok"), line
    yield server
    server.stop()


def test_topics_and_messages_mount_as_a_tree(broker):
    d = nilvo.open(f"kafka://127.0.0.1:{broker.port}?topics=orders")
    assert d.format == "kafka"
    assert d.nodes("/*") == ["/orders"]
    assert d.nodes("/orders/*") == ["/orders/k42", "/orders/k43", "/orders/@p0:1"]
    assert d.values("/orders/*::total") == [12, 7.5, None]  # the plain-text message has no member
    assert d.values("/orders/k42/total::") == [12]
    # A message without a key has no name; its path shows partition and offset.
    assert d.values("/orders/*::") == [None, None, "plain text"]
    assert d.values("/orders/k42::::ts") == [datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)]
    assert d.values("/orders/k42::::partition") == [0]
    assert d.values("/orders/k43::::partition") == [1]
    assert d.values("/orders/k42::::trace") == ["t1"]
    assert d.values("/orders::::partitions") == [2]


def test_the_window_and_references(broker):
    d = nilvo.open(f"kafka:127.0.0.1:{broker.port}?from=2024-01-01T00:00:01Z")
    assert d.nodes("/*") == ["/customers", "/orders"]
    assert d.nodes("/orders/*") == ["/orders/k43", "/orders/@p0:1"]
    everything = nilvo.open(f"kafka://127.0.0.1:{broker.port}")
    assert everything.nodes("/orders/k42::customer_id-->") == ["/customers/c1"]
    assert everything.values("/orders/k42::customer_id-->::name") == ["Anna"]
    assert everything.nodes("/orders/k42::customer_id-->orders") == []


def test_a_failed_open_shows_the_target_redacted():
    with pytest.raises(ValueError) as refused:
        nilvo.open("kafka://u:s3cret@?tls=1")
    assert str(refused.value) == ("connecting to Kafka: kafka target: kafka://u:***@?tls=1 "
                                  "(expected kafka://HOST:PORT[,HOST:PORT…][?topics=…&from=…&until=…])")
    assert "s3cret" not in repr(refused.value)
