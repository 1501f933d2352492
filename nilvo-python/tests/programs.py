"""The programs tests run as peers or fixture writers: found on PATH, else the
test is skipped, and under CI=true it fails, since scripts/deps.sh installs them."""

import os
import shutil

import pytest


def required_program(name: str, purpose: str) -> str:
    """The program's path; `purpose` says what the test needs it for."""
    found = shutil.which(name)
    if found is None:
        if os.environ.get("CI") == "true":
            pytest.fail(f"the {name} program is missing (scripts/deps.sh installs it)")
        pytest.skip(purpose)
    return found
