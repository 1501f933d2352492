"""Every source that runs a command-line client shows the client's own failure
text without the credentials it was given: the password of the target (git
quotes the URL it was handed) and the tokens the client or the module reads
from the environment. Each client here is a script that quotes back everything
it was given (its arguments, its standard input, the tokens) and fails; git is
the real program."""

import os
import pathlib

import pytest

import nilvo
from needs import need_tool

SECRET = "S3cr3tPw9x"

# Quotes its arguments, its standard input and the secret variables, then fails.
QUOTING_TOOL = """#!/bin/sh
printf 'refused: %s\\n' "$*" >&2
cat >&2
printf 'tokens: %s %s %s %s %s\\n' "$GH_TOKEN" "$GITLAB_TOKEN" "$CLOUDSDK_AUTH_ACCESS_TOKEN" \\
  "$AZURE_CLIENT_SECRET" "$NILVO_IMAP_PASS" >&2
exit 3
"""


def quoting_tool(folder: pathlib.Path, name: str) -> pathlib.Path:
    folder.mkdir(exist_ok=True)
    tool = folder / name
    tool.write_text(QUOTING_TOOL)
    tool.chmod(0o755)
    return tool


def failure(target: str) -> str:
    with pytest.raises(ValueError) as caught:
        nilvo.open(target)
    return str(caught.value)


@pytest.mark.parametrize("route,target,variable,tool", [
    ("gh", "github:octocat", "GH_TOKEN", "NILVO_GH"),
    ("glab", "gitlab:", "GITLAB_TOKEN", "NILVO_GLAB"),
    ("gcloud", "gcl:p?since=1h", "CLOUDSDK_AUTH_ACCESS_TOKEN", "NILVO_GCLOUD"),
    ("az", "azl:W?table=T&since=1h&endpoint=http://127.0.0.1:1", "AZURE_CLIENT_SECRET", "NILVO_AZ"),
    ("curl", "imap://127.0.0.1:1/INBOX", "NILVO_IMAP_PASS", None),
])
def test_a_clients_failure_text_hides_the_credentials_it_was_given(tmp_path, monkeypatch, route, target, variable,
                                                                    tool):
    bin_dir = tmp_path / "bin"
    script = quoting_tool(bin_dir, route)
    if tool:
        monkeypatch.setenv(tool, str(script))
    else:
        # curl is found on the search path.
        monkeypatch.setenv("PATH", f"{bin_dir}{os.pathsep}{os.environ['PATH']}")
        monkeypatch.setenv("NILVO_IMAP_USER", "u")
    monkeypatch.setenv("AZURE_LOG_TOKEN", "  ")
    monkeypatch.setenv(variable, SECRET)
    text = failure(target)
    assert SECRET not in text, text
    assert "***" in text, text


def test_git_quoting_the_url_it_was_given_shows_no_password():
    need_tool("git", "git")
    text = failure(f"git:https://u:{SECRET}@127.0.0.1:1/r.git")
    assert SECRET not in text, text
    assert "https://u:***@127.0.0.1:1/r.git" in text, text
