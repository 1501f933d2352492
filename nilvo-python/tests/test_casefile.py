"""The case-file reader: a case it misreads would pass or fail for the wrong reason."""

import pytest

from casefile import CaseFileError, read_cases


def test_blocks_inline_values_and_comments(tmp_path):
    path = tmp_path / "x.case"
    path.write_text(
        "# a comment\n"
        "=== first\n"
        "query: /a\n"
        "format: json\n"
        "input:\n"
        "  {\"a\":\n"
        "\n"
        "     1}\n"
        "\n"
        "lines:\n"
        "  1\n"
        "   two\n"
        "=== second\n"
        "attr: __version__\n"
        "text:\n"
        "  a\n"
        "  b\n",
        encoding="utf-8",
    )
    first, second = read_cases(path)
    assert first.name == "first"
    assert first.input_text() == '{"a":\n\n   1}\n'
    assert first.expected_lines() == ["1", " two"]
    assert second.text_of("text") == "a\nb\n"


@pytest.mark.parametrize("body, message", [
    ("query: /a\n", "before the first"),
    ("=== c\nquery: /a\nlines: 1\n", "needs 'format'"),
    ("=== c\nattr: x\n", "exactly one of"),
    ("=== c\nattr: x\ntext: 1\nerror: E: m\n", "exactly one of"),
    ("=== c\nattr: x\nattr: y\ntext: 1\n", "given twice"),
    ("=== c\nattr: x\nexpect: 1\n", "expected one of"),
])
def test_malformed_cases_are_refused(tmp_path, body, message):
    path = tmp_path / "bad.case"
    path.write_text(body, encoding="utf-8")
    with pytest.raises(CaseFileError, match=message):
        read_cases(path)
