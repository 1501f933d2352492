"""open over DynamoDB tables that these tests serve on loopback (moto's server
through the DynamoDB source's service script, seeded with "orders",
"customers" and "events", stopped when the module's tests end)."""

import pytest

import nilvo
from loopback import LoopbackServer, running
from needs import need_module

TARGET = "dynamodb://us-east-1?endpoint=http://127.0.0.1:{}"


@pytest.fixture(scope="module")
def port():
    need_module("moto", "the PyPI package moto[server]==5.2.5 (bash scripts/venv.sh 'moto[server]==5.2.5')")
    with running(LoopbackServer("nilvo-dynamodb/tests/server/moto_service.py")) as server:
        yield server.port


@pytest.fixture
def credentials(monkeypatch, tmp_path):
    monkeypatch.setenv("HOME", str(tmp_path))
    for name in ("AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", "AKTEST")
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", "secret-key-never-shown")


def test_tables_items_and_typed_attributes(port, credentials):
    d = nilvo.open(TARGET.format(port))
    assert d.format == "dynamodb"
    assert d.nodes("/*") == ["/customers", "/events", "/orders"]
    # Items stand in the text order of their partition keys: 10 before 5 before 9.
    assert d.nodes("/orders/*") == ["/orders/10", "/orders/5", "/orders/9"]
    assert d.values("/orders/*::total") == [3, 12.5, -1.25]
    assert d.values("/orders/10::paid") == [True]
    assert sorted(d.values("/orders/5/tags/*::")) == ["gift", "rush"]
    assert d.values("/orders/5/lines/*::qty") == [2, 1]
    assert d.values("/customers/c1/address::city") == ["Oslo"]
    assert d.values("/customers/c1/address/zip::") == ["0150"]
    assert sorted(d.values("/customers/c2/scores/*::")) == [1, 2.5]
    # A map is no property: it answers as a missing one does, while it is a child.
    assert d.values("/customers/c1::address") == d.values("/customers/c1::nothing")
    assert d.nodes("/customers/c1/address") == ["/customers/c1/address"]
    assert d.values("/orders/9::note") == [None]
    # Items sharing a partition key share a label, in sort key order.
    assert d.values("/events/u1::seq") == [1, 2]
    assert d.values("/events/*::kind") == ["visit", "signup", "login"]


def test_key_schema_table_and_references(port, credentials):
    d = nilvo.open(TARGET.format(port))
    assert d.values("/customers::::hash-key") == ["id"]
    assert d.values("/customers::::range-key") == [None]
    assert d.values("/events::::range-key") == ["seq"]
    assert d.values("/orders/5::::table") == ["orders"]
    assert d.nodes("/orders/5::customer_id-->") == ["/c1"]
    assert d.values("/orders/5::customer_id-->::name") == ["Ada"]
    assert d.values("/orders/5::customer_id-->::::table") == ["customers"]
    assert d.nodes("/orders/9::customer_id-->") == []


def test_failures(port, credentials, monkeypatch):
    with pytest.raises(Exception) as refused:
        nilvo.open("dynamodb://us-east-1?endpoint=http://10.1.2.3:8000")
    assert "must be https (http only to a loopback host)" in str(refused.value)
    with pytest.raises(Exception) as wrong:
        nilvo.open("dynamodb:/x")
    assert str(wrong.value).endswith("dynamodb target: dynamodb:/x (expected dynamodb://[REGION][?endpoint=URL])")
    monkeypatch.delenv("AWS_ACCESS_KEY_ID")
    with pytest.raises(Exception) as none:
        nilvo.open(TARGET.format(port))
    assert str(none.value) == ("connecting to DynamoDB: dynamodb: no credentials in the chain "
                               "(set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or ~/.aws/credentials)")
