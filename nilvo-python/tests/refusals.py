"""The message of an open that fails."""

import pytest

import nilvo


def refusal(target, **options):
    with pytest.raises(ValueError) as caught:
        nilvo.open(target, **options)
    return str(caught.value)
