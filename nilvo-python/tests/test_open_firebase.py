"""open over firebase:// targets that fail before anything is mounted: a
target without a location, and a location where nothing listens. Neither
message shows the query, where the credentials go. The service itself is
reached only by the C++ tests, through their scheme seam."""

import pytest

import nilvo

EXPECTED = " (expected firebase://HOST/BASE/PATH[?QUERY])"


def refusal(target):
    with pytest.raises(ValueError) as caught:
        nilvo.open(target)
    return str(caught.value)


@pytest.mark.parametrize(
    "target,shown",
    [("firebase://", "firebase://"), ("firebase://?auth=s3cret", "firebase://?\u2026")],
)
def test_a_target_without_a_location(target, shown):
    assert refusal(target) == "connecting to Firebase: firebase target: " + shown + EXPECTED


def test_nothing_listens():
    message = refusal("firebase://127.0.0.1:1/x?auth=s3cret")
    assert message.startswith("connecting to Firebase: firebase: probing the database root: ")
    assert "s3cret" not in message
