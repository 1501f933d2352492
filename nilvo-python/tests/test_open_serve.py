"""open over "serve:" targets: a served program (nilvo-serve/tests/served/server.py)
answering in either framing, each distinct request asked once, and the
failures of a program that does not complete the handshake."""

import pathlib
import shlex
import sys

import pytest

import nilvo

SERVER = pathlib.Path(__file__).resolve().parents[2] / "nilvo-serve" / "tests" / "served" / "server.py"


def served(tmp_path, *options):
    log = tmp_path / "requests.log"
    command = " ".join(shlex.quote(str(part)) for part in (sys.executable, SERVER, "--log", log, *options))
    return nilvo.open("serve:" + command), log


@pytest.mark.parametrize("framing", [[], ["--dulm"]], ids=["json lines", "dulm frames"])
def test_a_query_walks_the_served_tree(tmp_path, framing):
    d, log = served(tmp_path, *framing)
    assert d.format == "serve"
    assert d.nodes("/*") == ["/a", "/b"]
    assert d.values("/a::") == [5]
    asked = log.read_text().splitlines()
    assert asked, "the program saw no request"
    assert len(asked) == len(set(asked)), asked
    if framing:
        assert asked[1] == '{"op":"format","format":"dulm"}'
        assert all(line.startswith(".!tulm|") for line in asked[2:]), asked


def test_a_second_query_is_answered_from_the_cache(tmp_path):
    d, log = served(tmp_path)
    assert d.values("/a::") == [5]
    before = log.read_text()
    assert d.values("/a::") == [5]
    assert log.read_text() == before


@pytest.mark.parametrize(
    "command,messages",
    [
        ("", ["serve: server closed the stream", "serve: Broken pipe"]),
        ("""read hello; echo '{"serve":2}'""", ['serve: handshake failed (no {"serve":1})']),
        ("""read hello; echo '{"error":"busy"}'""", ["serve: busy"]),
    ],
)
def test_a_failed_handshake_fails_the_open(command, messages):
    with pytest.raises(ValueError) as caught:
        nilvo.open("serve:" + command)
    # The write failure's chain ends with the system's text again.
    assert any(str(caught.value) == "spawning served adapter: " + m or
               str(caught.value).startswith("spawning served adapter: " + m + ": ") for m in messages), caught.value
