"""The case-file reader: a case it misreads would pass or fail for the wrong reason."""

import pytest

from casefile import CaseFileError, Services, read_cases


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
    ("=== c\nquery: /a\nformat: json\ninput: {}\nservice: s.py\nlines: 1\n", "a 'service' needs a 'target'"),
    ("=== c\nquery: /a\ntarget: a\nservice:\n  s.py\nlines: 1\n", "a 'service' is one line"),
    ("=== c\nquery: /a\ntarget: a\nservice: t/../../s.py\nlines: 1\n", "service 't/../../s.py' must be a path inside"),
    ("=== c\nquery: /a\ntarget: a\nservice: /tmp/s.py\nlines: 1\n", "service '/tmp/s.py' must be a path inside"),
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


def test_a_service_runs_once_per_file_and_fills_its_target(tmp_path):
    started = tmp_path / "started.txt"

    # Each script notes its start, then acts out one way a service behaves.
    def script(name, printed):
        (tmp_path / name).write_text(f"import sys\nopen({str(started)!r}, 'a').write({name!r} + '\\n')\n"
                                     f"print({printed}, flush=True)\nsys.stdin.read()\n", encoding="utf-8")

    script("good.py", "'4242\\n7 /tmp/d pw1'")
    script("no_port.py", "'0\\nredis-server is not installed'")
    script("garbled.py", "'starting'")
    script("no_second.py", "'4242\\n'")
    path = tmp_path / "s.case"
    path.write_text(
        "=== one\nservice: good.py\ntarget: redis://:{password}@h:{port}/0\nquery: /a\nlines: 1\n"
        "=== two\nservice: good.py\ntarget: x:{port}:{port}\nenv: H=127.0.0.1:{port}\nquery: /a\nlines: 1\n"
        "=== three\nservice: no_port.py\ntarget: x\nquery: /a\nlines: 1\n"
        "=== four\nservice: no_port.py\ntarget: x\nquery: /a\nlines: 1\n"
        "=== five\nservice: garbled.py\ntarget: x\nquery: /a\nlines: 1\n"
        "=== six\nservice: no_second.py\ntarget: x{password}\nquery: /a\nlines: 1\n"
        "=== seven\ntarget: {port}\nquery: /a\nlines: 1\n",
        encoding="utf-8")
    services = Services(tmp_path)
    got = []
    try:
        for case in read_cases(path):
            try:
                got.append(services.target(case))
                got.extend(f"{name}={value}" for name, value in services.env(case) if case.env)
            except CaseFileError as fault:
                got.append(str(fault).replace(str(path), "s.case"))
    finally:
        services.stop()
    assert got == [
        "redis://:pw1@h:4242/0",
        "x:4242:4242",
        "H=127.0.0.1:4242",
        "s.case:12 (three): service 'no_port.py' printed no port: redis-server is not installed",
        "s.case:17 (four): service 'no_port.py' printed no port: redis-server is not installed",
        "s.case:22 (five): service 'garbled.py' printed no port: it printed nothing more",
        "s.case:27 (six): service 'no_second.py' announced no password on its second line",
        "{port}",
    ]
    assert started.read_text(encoding="utf-8") == "good.py\nno_port.py\ngarbled.py\nno_second.py\n"
