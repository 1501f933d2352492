"""open over firestore:// targets that fail before any request leaves the
machine: a target without a database, and a token that cannot be had (a
gcloud of this test first on PATH). The service itself is reached only by
the C++ tests, through their base-address seam."""

import os

import pytest

import nilvo

EXPECTED = " (expected firestore://PROJECT/DATABASE[?account=EMAIL])"


def refusal(target):
    with pytest.raises(ValueError) as caught:
        nilvo.open(target)
    return str(caught.value)


def test_a_target_without_a_database(monkeypatch):
    monkeypatch.setenv("NILVO_GCP_TOKEN", "tokensecret")
    assert refusal("firestore://p") == "connecting to Firestore: firestore target: firestore://p" + EXPECTED
    assert refusal("firestore://u:pw@p") == "connecting to Firestore: firestore target: firestore://u:***@p" + EXPECTED


@pytest.fixture
def gcloud(monkeypatch, tmp_path):
    """A gcloud that notes its arguments and fails as an unconfigured one does."""
    tool = tmp_path / "gcloud"
    tool.write_text(f"#!/bin/sh\necho \"$@\" > '{tmp_path / 'args'}'\necho 'ERROR: no account' >&2\nexit 1\n")
    tool.chmod(0o755)
    monkeypatch.delenv("NILVO_GCP_TOKEN", raising=False)
    monkeypatch.delenv("NILVO_GCLOUD", raising=False)
    monkeypatch.setenv("PATH", f"{tmp_path}{os.pathsep}{os.environ['PATH']}")
    return tmp_path


def test_the_token_road(gcloud, monkeypatch):
    message = refusal("firestore://p/d?account=me@example.com")
    assert message == "connecting to Firestore: firestore: gcloud auth print-access-token failed: ERROR: no account"
    assert (gcloud / "args").read_text() == "auth print-access-token me@example.com\n"
    # An account gcloud would read as an option is refused before anything runs.
    (gcloud / "args").unlink()
    message = refusal("firestore://p/d?account=--flag")
    assert message == 'connecting to Firestore: firestore: gcloud account begins with "-": --flag'
    assert not (gcloud / "args").exists()
    # A blank variable is no token.
    monkeypatch.setenv("NILVO_GCP_TOKEN", " \n")
    assert refusal("firestore://p/d").endswith("failed: ERROR: no account")
