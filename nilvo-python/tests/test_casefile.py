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
    ("=== c\nquery: /a\ntarget: a.json\nformat: json\nlines: 1\n", "takes no 'format'"),
    ("=== c\nquery: /a\ntarget: a.json\ninput-file: a.json\nlines: 1\n", "takes no 'format'"),
    ("=== c\nattr: x\ntarget: a.json\nlines: 1\n", "'target' needs a 'query'"),
    ("=== c\nattr: x\ntranslate: sql\nlines: 1\n", "'translate' needs a 'query'"),
    ("=== c\nquery: /a\nformat: json\ninput: {}\nfile: a.json\nlines: 1\n", "need a 'target'"),
    ("=== c\nquery: /a\nformat: json\ninput: {}\noptions: graft\nlines: 1\n", "need a 'target'"),
    ("=== c\nquery: /a\ntarget: a\nfile:\n  x\nlines: 1\n", "'file' needs a name"),
    ("=== c\nquery: /a\ntarget: a\nfile: a\nfile: a\nlines: 1\n", "file 'a' given twice"),
    ("=== c\nquery: /a\ntarget: a\nfile: ../a\nlines: 1\n", "must stay inside"),
    ("=== c\nquery: /a\ntarget: a\nfile: /tmp/a\nlines: 1\n", "must stay inside"),
    ("=== c\nquery: /a\nformat: json\ninput: {}\ncopy: a.db\nlines: 1\n", "need a 'target'"),
    ("=== c\nquery: /a\nformat: json\ninput: {}\nlink: a -> b\nlines: 1\n", "need a 'target'"),
    ("=== c\nquery: /a\ntarget: a\ncopy:\nlines: 1\n", "'copy' needs a path"),
    ("=== c\nquery: /a\ntarget: a\nfile: a\ncopy: a\nlines: 1\n", "file 'a' given twice"),
    ("=== c\nquery: /a\ntarget: a\ncopy: a\nfile: a\nlines: 1\n", "file 'a' given twice"),
    ("=== c\nquery: /a\ntarget: a\ncopy: d/../../a\nlines: 1\n", "must stay inside"),
    ("=== c\nquery: /a\ntarget: a\nlink: a b\nlines: 1\n", "'link' needs 'NAME -> TARGET'"),
    ("=== c\nquery: /a\nformat: json\ninput: {}\nsetup:\n  true\nlines: 1\n", "'setup' and 'env' need a 'target'"),
    ("=== c\nquery: /a\nformat: json\ninput: {}\nenv: A=1\nlines: 1\n", "'setup' and 'env' need a 'target'"),
    ("=== c\nquery: /a\ntarget: a\nenv: A\nlines: 1\n", "'env' needs 'NAME=VALUE'"),
    ("=== c\nquery: /a\ntarget: a\nenv: =1\nlines: 1\n", "'env' needs 'NAME=VALUE'"),
    ("=== c\nquery: /a\ntarget: a\nlink: -> b\nlines: 1\n", "'link' needs 'NAME -> TARGET'"),
    ("=== c\nquery: /a\ntarget: a\nfile: a\nlink: a -> b\nlines: 1\n", "file 'a' given twice"),
    ("=== c\nquery: /a\ntarget: a\nlink: ../a -> b\nlines: 1\n", "file '../a' must stay inside"),
    ("=== c\nquery: /a\ntarget: a\nlink: d/a -> ../../b\nlines: 1\n", "link 'd/a' must point inside"),
    ("=== c\nquery: /a\ntarget: a\nlink: a -> /etc\nlines: 1\n", "link 'a' must point inside"),
    ("=== c\nquery: /a\ntarget: a\noptions: graft, deep\nlines: 1\n", "bad option 'deep'"),
    ("=== c\nquery: /a\ntarget: a\noptions: graft=yes\nlines: 1\n", "bad option 'graft=yes'"),
])
def test_malformed_cases_are_refused(tmp_path, body, message):
    path = tmp_path / "bad.case"
    path.write_text(body, encoding="utf-8")
    with pytest.raises(CaseFileError, match=message):
        read_cases(path)


def test_a_target_case_keeps_its_files_and_options(tmp_path):
    path = tmp_path / "t.case"
    path.write_text(
        "=== t\n"
        "target: d\n"
        "file: d/a.json\n"
        "  {\"a\":\n"
        "\n"
        "    1}\n"
        "\n"
        "file: d/empty\n"
        "copy: d/b.db\n"
        "options: graft, no_graft=false, descend = true\n"
        "copy: c.zip\n"
        "link: d/l -> a.json\n"
        "link: d/up -> ../c.zip\n"
        "query: /a\n"
        "lines: 1\n",
        encoding="utf-8",
    )
    (case,) = read_cases(path)
    assert case.files == [("d/a.json", ['{"a":', "", "  1}"]), ("d/empty", [])]
    assert case.copies == ["d/b.db", "c.zip"]
    assert case.links == [("d/l", "a.json"), ("d/up", "../c.zip")]
    assert case.open_options() == {"graft": True, "no_graft": False, "descend": True}
    assert case.expected_lines() == ["1"]
