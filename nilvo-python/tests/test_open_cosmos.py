"""open over Cosmos DB databases that these tests serve on loopback (the
fake of nilvo-cosmos/tests/server/cosmos_server.py, which recomputes every
master-key signature; stopped when the module's tests end)."""

import pytest

import nilvo
from loopback import LoopbackServer, running

KEY = "Zml4dHVyZS1rZXktb2YtdGhlLWFjY291bnQ="


@pytest.fixture(scope="module")
def port():
    with running(LoopbackServer("nilvo-cosmos/tests/server/cosmos_server.py")) as server:
        yield server.port


def test_collections_documents_and_lookups(port, monkeypatch):
    monkeypatch.setenv("AZURE_COSMOS_KEY", KEY)
    d = nilvo.open(f"cosmos://acct/shop?endpoint=http://127.0.0.1:{port}")
    assert d.format == "cosmos"
    assert d.nodes("/*") == ["/Archive", "/customers", "/orders"]
    assert d.values("/orders/o1::total") == [12.5]
    assert d.values("/orders/o1::'address/city'") == ["Oslo"]
    assert d.values("/orders/o1::::ts") == [1700000000]
    assert d.nodes("/orders/o1::customer_id-->") == ["/c7"]


def test_refusals_hold_no_key(port, monkeypatch):
    monkeypatch.setenv("AZURE_COSMOS_KEY", "c2VjcmV0LWtleQ==")
    with pytest.raises(ValueError) as caught:
        nilvo.open(f"cosmos://acct/shop?endpoint=http://127.0.0.1:{port}")
    message = str(caught.value)
    assert message.startswith("connecting to Cosmos DB: cosmos: GET dbs/shop/colls: 401: ")
    assert "c2VjcmV0" not in message and "secret" not in message
    with pytest.raises(ValueError) as caught:
        nilvo.open("cosmos://acct/shop?endpoint=http://example.com")
    assert str(caught.value) == (
        "connecting to Cosmos DB: cosmos: endpoint=http://example.com: must be https (http only to a loopback host)"
    )
    monkeypatch.delenv("AZURE_COSMOS_KEY")
    with pytest.raises(ValueError) as caught:
        nilvo.open("cosmos://acct/shop")
    assert str(caught.value) == (
        "connecting to Cosmos DB: cosmos: AZURE_COSMOS_KEY is not set (the account's base64 key)"
    )
