"""open over object-store buckets, against the loopback stand-in of the
services (nilvo-objstore/tests/loopback_server.py) reached through endpoint=:
listings one level at a time, pages and tokens, object texts and attributes,
failures recorded and retried, S3 signatures checked by botocore."""

import json
import pathlib
import subprocess
import sys
import urllib.request

import pytest

import nilvo
from nilvo import Quantity

SERVER = pathlib.Path(__file__).resolve().parents[2] / "nilvo-objstore" / "tests" / "loopback_server.py"


@pytest.fixture(scope="module")
def server():
    process = subprocess.Popen([sys.executable, str(SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               text=True)
    port = int(process.stdout.readline())
    yield f"http://127.0.0.1:{port}"
    process.stdin.close()
    process.wait(timeout=10)


@pytest.fixture
def store(server, tmp_path, monkeypatch):
    # Nothing of the machine's own AWS or Azure set-up may apply.
    monkeypatch.setenv("HOME", str(tmp_path))
    for name in ["AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_REGION",
                 "AWS_DEFAULT_REGION", "AZURE_STORAGE_KEY", "NILVO_GCP_TOKEN"]:
        monkeypatch.delenv(name, raising=False)

    def setup(buckets, **extra):
        data = json.dumps({"buckets": buckets, **extra}).encode("utf-8")
        urllib.request.urlopen(urllib.request.Request(server + "/__setup", data=data, method="POST")).read()

    def log():
        return json.loads(urllib.request.urlopen(server + "/__log").read())

    setup.log = log
    setup.endpoint = server
    return setup


def s3(store, target="b", **options):
    query = "&".join(f"{k}={v}" for k, v in {**options, "endpoint": store.endpoint}.items())
    return nilvo.open(f"s3://{target}?{query}", no_graft=True)


def source_error(doc, query):
    """The run's recorded source error, which fails the run."""
    with pytest.raises(ValueError) as caught:
        doc.values(query)
    text = str(caught.value)
    assert text.startswith("refused: "), text
    return text.removeprefix("refused: ")


TREE = {"a.txt": "abc", "d/b.txt": "bee", "d/e/c.txt": "sea"}


def test_a_bucket_is_a_tree_of_prefixes_and_objects(store):
    store({"b": {"keys": TREE}})
    doc = s3(store)
    assert doc.format == "objstore"
    assert doc.nodes("/*") == ["/d", "/a.txt"]
    assert doc.nodes("/d/*") == ["/d/e", "/d/b.txt"]
    assert doc.values("/d/e::::key") == ["d/e"]
    assert doc.nodes("/*<prefix>") == ["/d"]
    assert doc.nodes("//*<object>") == ["/d/e/c.txt", "/d/b.txt", "/a.txt"]
    assert doc.values("/a.txt::") == ["abc"]
    assert doc.values("/a.txt::::size") == [Quantity(3, "B")]
    assert doc.values("/a.txt::::updated") == ["2024-05-01T10:00:00.000Z"]
    assert doc.values("/d::::size") == [None]


def test_listing_is_lazy_and_content_fetched_once(store):
    store({"b": {"keys": TREE}})
    doc = s3(store)
    paths = lambda: [(entry["path"], entry["query"]) for entry in store.log()]
    # The probe lists the root once; nothing more until asked.
    assert len(paths()) == 1
    doc.nodes("/*")
    doc.nodes("/*")
    assert len(paths()) == 2
    # A prefix's text and an object's children make no request.
    assert doc.values("/d::") == [None]
    assert doc.nodes("/a.txt/*") == []
    assert len(paths()) == 2
    doc.values("/a.txt::")
    doc.values("/a.txt::")
    assert [p for p, _ in paths()].count("/b/a.txt") == 1
    assert paths()[1] == ("/b/", "list-type=2&delimiter=/&prefix=")
    # One client per thread, its connection kept between requests.
    assert len({entry["client_port"] for entry in store.log()}) == 1


def test_a_mount_prefix_and_pages(store):
    keys = {f"data/p{i}/x": "x" for i in (1, 2)} | {f"data/o{i}": "o" for i in (1, 2)}
    store({"b": {"keys": keys, "page_size": 1}})
    doc = s3(store, "b/data//")
    assert doc.values(".::::key") == ["data"]
    assert doc.nodes("/*") == ["/p1", "/p2", "/o1", "/o2"]
    queries = [entry["query"] for entry in store.log()]
    assert "list-type=2&delimiter=/&prefix=data%2F&continuation-token=t1" in queries


S3_PAGE = ('<?xml version="1.0"?><ListBucketResult><Contents><Key>{key}</Key><Size>{size}</Size></Contents>'
           "</ListBucketResult>")


@pytest.mark.parametrize(
    "key,size,name,size_value",
    [
        ("a&amp;b", "3", "a&b", Quantity(3, "B")),
        ("caf&#233;", "3", "café", Quantity(3, "B")),
        ("cr\r\nlf", "3", "cr\nlf", Quantity(3, "B")),
        ("spaced", " 3", "spaced", None),
        ("huge", "9223372036854775808", "huge", None),
    ],
)
def test_s3_key_texts(store, key, size, name, size_value):
    store({"b": {"pages": {"": [S3_PAGE.format(key=key, size=size)]}}})
    doc = s3(store)
    assert doc.values("/*::::key") == [name]
    assert doc.values("/*::::size") == [size_value]


def test_folder_markers(store):
    marker = S3_PAGE.format(key="x/", size="0")
    store({"b": {"pages": {"": [marker]}},
           "acct/c": {"pages": {"": ["<EnumerationResults><Blobs><Blob><Name>x/</Name></Blob>"
                                     "<Blob><Name>y\r\nz</Name></Blob></Blobs><NextMarker/></EnumerationResults>"]}}})
    assert s3(store).nodes("/*") == []
    doc = nilvo.open(f"az://acct/c?endpoint={store.endpoint}", no_graft=True)
    assert doc.values("/*::::key") == ["x/", "y\r\nz"]


def test_azure_container(store):
    store({"acct/c": {"keys": TREE, "page_size": 1}})
    doc = nilvo.open(f"az://acct/c?endpoint={store.endpoint}/", no_graft=True)
    assert doc.nodes("/*") == ["/d", "/a.txt"]
    assert doc.values("/d/b.txt::") == ["bee"]
    assert doc.values("/a.txt::::size") == [Quantity(3, "B")]
    assert doc.values("/a.txt::::updated") == ["Wed, 01 May 2024 10:00:00 GMT"]
    assert all(entry["authorization"] is None for entry in store.log())


def test_azure_shared_key_and_sas(store, monkeypatch):
    store({"acct/c": {"keys": {"a.txt": "abc"}}}, azure_key="a2V5")
    monkeypatch.setenv("AZURE_STORAGE_KEY", " a2V5 ")
    doc = nilvo.open(f"az://acct/c?endpoint={store.endpoint}&sas=?sv=1&sig=s%2B", no_graft=True)
    assert doc.values("/a.txt::") == ["abc"]
    entries = store.log()
    listing = "restype=container&comp=list&delimiter=/&prefix=&sv=1&sig=s%2B"
    assert [e["query"] for e in entries] == [listing, listing, "sv=1&sig=s%2B"]
    assert [e["signed"] for e in entries] == [True] * 3
    assert all(e["x-ms-date"].endswith(" GMT") for e in entries)
    # A wrong key is refused by the service.
    monkeypatch.setenv("AZURE_STORAGE_KEY", "b3RoZXI=")
    with pytest.raises(ValueError) as caught:
        nilvo.open(f"az://acct/c?endpoint={store.endpoint}", no_graft=True)
    assert str(caught.value).endswith("/acct/c failed with status 403")


def test_failures_are_recorded_and_retried(store):
    store({"b": {"keys": TREE | {"a.bin": {"hex": "FF"}}, "fail": {"d/": [500]}}})
    doc = s3(store)
    assert source_error(doc, "/d/*") == (
        f"objstore: listing d: GET {store.endpoint}/b/ failed with status 500")
    assert doc.nodes("/d/*") == ["/d/e", "/d/b.txt"]
    # A binary object has no text; the others still read beside it.
    assert doc.values("/a.bin::") == [None]
    assert doc.nodes("/*") == ["/d", "/a.bin", "/a.txt"]
    assert doc.values("/*::") == [None, None, "abc"]


def test_a_repeated_token_ends_the_listing(store):
    store({"b": {"keys": {"a": "1", "d/x": "2", "d/y": "3"}, "page_size": 1, "repeat_token": "d/"}})
    doc = s3(store)
    assert source_error(doc, "/d/*") == "objstore: listing d: the service repeated its continuation token"


def test_a_failing_probe_and_bad_targets(store):
    store({"b": {"keys": {}, "fail": {"": [503]}}})
    with pytest.raises(ValueError) as caught:
        s3(store)
    assert str(caught.value) == (
        f"connecting to bucket: objstore: probing the bucket: GET {store.endpoint}/b/ failed with status 503")
    expected = "(expected gs://BUCKET[/PREFIX], s3://BUCKET[/PREFIX], or az://ACCOUNT/CONTAINER[/PREFIX])"
    for target, shown in [("az://acct?sas=secret", "az://acct"), ("s3://", "s3://"), ("gs://?x=1", "gs://")]:
        with pytest.raises(ValueError) as caught:
            nilvo.open(target, no_graft=True)
        assert str(caught.value) == f"connecting to bucket: objstore target: {shown} {expected}"


def test_a_bucket_is_grafted_unless_no_graft(store):
    store({"b": {"keys": {**TREE, "data.json": '{"k": 1}', "site.zip": "PK, as if zipped"}}})
    doc = nilvo.open(f"s3://b?endpoint={store.endpoint}&anon=1")
    assert doc.format == "objstore"
    assert doc.values("/data.json/k::") == [1]
    assert doc.values("/a.txt/paragraph::") == ["abc"]
    assert doc.nodes("/site.zip/*") == [], "an archive in a bucket stays an object"
    assert doc.values("/data.json::::encoding") == [None]
    assert doc.values("/data.json::::size") == [Quantity(8, "B")]
    assert nilvo.open(f"s3://b?endpoint={store.endpoint}&anon=1", no_graft=True).values("/data.json/k::") == []
    fetched = [entry["path"] for entry in store.log() if entry["path"].endswith("data.json")]
    assert fetched == ["/b/data.json"], "each object is fetched once"


def test_body_cap(store):
    limit = 268435456
    store({"b": {"keys": {"full": {"repeat": "a", "times": limit}, "over": {"repeat": "a", "times": limit + 1}}}})
    doc = s3(store)
    assert doc.values("/full::")[0].__len__() == limit
    assert source_error(doc, "/over::") == "objstore: reading over: the response body exceeds 268435456 bytes"


def test_signed_and_unsigned_requests(store, monkeypatch):
    credentials = {"access_key": "AKIDEXAMPLE", "secret_key": "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
                   "token": "session/token="}
    store({"b": {"keys": {"a b/c~d.txt": "x", "é.txt": "y"}}}, credentials=credentials, region="eu-west-1")
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", " AKIDEXAMPLE ")
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", credentials["secret_key"])
    monkeypatch.setenv("AWS_SESSION_TOKEN", credentials["token"])
    doc = s3(store, region="eu-west-1")
    assert doc.values("//*<object>::") == ["x", "y"]
    # The probe, the root, the prefix "a b" and the two objects.
    assert [entry["signed"] for entry in store.log()] == [True] * 5
    # anon= sends nothing signed, which the server refuses.
    with pytest.raises(ValueError) as caught:
        s3(store, anon="", region="eu-west-1")
    assert str(caught.value).endswith("failed with status 403")
    assert store.log()[-1]["authorization"] is None


@pytest.mark.parametrize("target, endpoint", [
    ("s3://b?endpoint=http://10.0.0.1", "http://10.0.0.1"),
    ("s3://b?region=eu-west-1&endpoint=http://localhost.example:9000", "http://localhost.example:9000"),
    ("az://acct/c?endpoint=http://127.0.0.1@evil.example&sas=sv=1&sig=S3CR3T", "http://127.0.0.1@evil.example"),
])
def test_keys_go_over_https_or_to_this_machine_only(store, monkeypatch, target, endpoint):
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", "AKIDEXAMPLE")
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", "secret")
    store({"b": {"keys": {"a.txt": "x"}}})
    for options in ({}, {"no_graft": True}):
        with pytest.raises(ValueError) as caught:
            nilvo.open(target, **options)
        assert str(caught.value) == (
            f"connecting to bucket: objstore target: endpoint={endpoint}: must be https (http only to a loopback host)")
    # Nothing reached the loopback store, and the loopback endpoint itself is taken.
    assert store.log() == []
    assert s3(store).values("/a.txt::") == ["x"]
