"""Runs every end-to-end case under cases/ (format: see casefile.py)."""

import pathlib

import pytest

import nilvo
from casefile import read_cases

CASE_DIR = pathlib.Path(__file__).parent / "cases"
CASES = [case for path in sorted(CASE_DIR.glob("*.case")) for case in read_cases(path)]


def _outcome(case):
    if "attr" in case.fields:
        return getattr(nilvo, case.fields["attr"])
    return nilvo.run(case.fields["query"], case.input_text(), case.fields["format"])


@pytest.mark.parametrize("case", CASES, ids=[f"{c.path.stem}:{c.name}" for c in CASES])
def test_case(case):
    if "error" in case.fields:
        with pytest.raises(BaseException) as caught:
            _outcome(case)
        got = f"{type(caught.value).__name__}: {caught.value}"
        assert got == case.text_of("error").rstrip("\n")
        return
    result = _outcome(case)
    if "lines" in case.fields:
        assert list(result) == case.expected_lines()
    else:
        assert result == case.text_of("text")
