"""open over datastore:// targets that fail before any request leaves the
machine: a target without a project, and a token that cannot be had (a
gcloud of this test first on PATH). The service itself is reached only by
the C++ tests, through their base-address seam."""

import os

import pytest

import nilvo

EXPECTED = " (expected datastore://PROJECT[/DATABASE][?account=EMAIL])"


def refusal(target):
    with pytest.raises(ValueError) as caught:
        nilvo.open(target)
    return str(caught.value)


@pytest.mark.parametrize("target", ["datastore://", "datastore:///db", "datastore://?account=me"])
def test_a_target_without_a_project(target, monkeypatch):
    monkeypatch.setenv("NILVO_GCP_TOKEN", "tokensecret")
    message = refusal(target)
    assert message == "connecting to Datastore: datastore target: " + target + EXPECTED
    assert "tokensecret" not in message


def test_the_token_road(monkeypatch, tmp_path):
    tool = tmp_path / "gcloud"
    tool.write_text(f"#!/bin/sh\necho \"$@\" > '{tmp_path / 'args'}'\necho 'ERROR: no account' >&2\nexit 1\n")
    tool.chmod(0o755)
    monkeypatch.delenv("NILVO_GCP_TOKEN", raising=False)
    monkeypatch.delenv("NILVO_GCLOUD", raising=False)
    monkeypatch.setenv("PATH", f"{tmp_path}{os.pathsep}{os.environ['PATH']}")
    message = refusal("datastore://proj/analytics?account=me@example.com")
    assert message == "connecting to Datastore: datastore: gcloud auth print-access-token failed: ERROR: no account"
    assert (tmp_path / "args").read_text() == "auth print-access-token me@example.com\n"
