"""open over a Kafka cluster: the mock cluster of the Kafka tests
(nilvo-kafka/tests/broker/mock_broker.cpp, built against librdkafka and
seeded by seeded_broker.py beside it, the case files' cluster too), started
on loopback for the module's tests, its records written by librdkafka's
producer."""

import datetime
import pathlib

import pytest

import nilvo
from loopback import LoopbackServer, running
from needs import missing, need_tool


@pytest.fixture(scope="module")
def broker():
    need_tool("g++", "g++")
    if not pathlib.Path("/usr/include/librdkafka/rdkafka_mock.h").exists():
        missing("librdkafka's mock cluster", "the Debian package librdkafka-dev (scripts/deps.sh)")
    with running(LoopbackServer("nilvo-kafka/tests/broker/seeded_broker.py")) as server:
        yield server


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
