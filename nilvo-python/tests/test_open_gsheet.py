"""open over gsheet:// targets that are refused before any request is made
(nothing leaves the machine): the message echoes the target with its keys
hidden, and the spreadsheet id admits only what spreadsheet ids hold."""

import pytest

import nilvo

EXPECTED = " (expected gsheet://SPREADSHEET_ID[?key=APIKEY])"


@pytest.mark.parametrize(
    "target,shown",
    [
        ("gsheet://", "gsheet://"),
        ("gsheet://?key=abc", "gsheet://?key=REDACTED"),
        ("gsheet://a/b?key=abc&x=1&key=def", "gsheet://a/b?key=REDACTED&x=1&key=REDACTED"),
        ("gsheet://a#b", "gsheet://a#b"),
        ("gsheet://..", "gsheet://.."),
    ],
)
def test_refused_targets(target, shown, monkeypatch):
    monkeypatch.setenv("NILVO_GSHEET_KEY", "envsecret")
    monkeypatch.setenv("NILVO_GCP_TOKEN", "tokensecret")
    with pytest.raises(ValueError) as caught:
        nilvo.open(target)
    message = str(caught.value)
    assert message == "connecting to Google Sheets: gsheet target: " + shown + EXPECTED
    assert "abc" not in message and "secret" not in message
