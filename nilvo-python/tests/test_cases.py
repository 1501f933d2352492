"""Runs every end-to-end case under cases/ (format: see casefile.py)."""

import os
import pathlib
import shutil
import subprocess
import tempfile

import pytest

import nilvo
from casefile import Services, read_cases

CASE_DIR = pathlib.Path(__file__).parent / "cases"
CASES = [case for path in sorted(CASE_DIR.glob("*.case")) for case in read_cases(path)]


def _text_form(value):
    # The values a target case compares, as run() prints them.
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (str, int)):
        return str(value)
    raise TypeError(f"a target case compares text, whole numbers and truth values, not {value!r}")


@pytest.fixture(scope="session")
def services():
    """The services of each case file, started once for its cases."""
    running: dict[pathlib.Path, Services] = {}
    yield lambda path: running.setdefault(path, Services())
    for each in running.values():
        each.stop()


def _opened_lines(case, services):
    """The target opened in a fresh directory holding the case's files."""
    target = services(case.path).target(case)
    env = services(case.path).env(case)
    home = os.getcwd()
    copies = [(name, (case.path.parent / name).resolve()) for name in case.copies]
    saved = {}
    with tempfile.TemporaryDirectory(prefix="nilvo-case-") as where:
        os.chdir(where)
        try:
            for name, lines in case.files:
                path = pathlib.Path(where, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text("".join(line + "\n" for line in lines), encoding="utf-8")
            for name, source in copies:
                path = pathlib.Path(where, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                if source.is_dir():
                    shutil.copytree(source, path, symlinks=True)
                else:
                    shutil.copyfile(source, path)
            for name, link_target in case.links:
                path = pathlib.Path(where, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                os.symlink(link_target, path)
            if "setup" in case.fields:
                done = subprocess.run(["sh", "-e", "-c", case.text_of("setup")], cwd=where, capture_output=True,
                                      text=True)
                assert done.returncode == 0, f"setup failed: {done.stderr}"
            for name, value in env:
                saved.setdefault(name, os.environ.get(name))
                os.environ[name] = value.replace("{dir}", where)
            document = nilvo.open(target, **case.open_options())
            query = _query(case)
            try:
                return document.nodes(query)
            except TypeError as fault:
                if "projected values" not in str(fault):
                    raise
            return [_text_form(value) for value in document.values(query)]
        finally:
            for name, value in saved.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value
            os.chdir(home)


def _query(case):
    query = case.text_of("query")
    if "translate" in case.fields:
        return nilvo.translate(query.rstrip("\n"), case.fields["translate"])
    return query


def _outcome(case, services):
    if "attr" in case.fields:
        return getattr(nilvo, case.fields["attr"])
    if "target" in case.fields:
        return _opened_lines(case, services)
    return nilvo.run(_query(case), case.input_text(), case.fields["format"])


@pytest.mark.parametrize("case", CASES, ids=[f"{c.path.stem}:{c.name}" for c in CASES])
def test_case(case, services):
    if "error" in case.fields:
        with pytest.raises(BaseException) as caught:
            _outcome(case, services)
        got = f"{type(caught.value).__name__}: {caught.value}"
        assert got == case.text_of("error").rstrip("\n")
        return
    result = _outcome(case, services)
    if "lines" in case.fields:
        assert list(result) == case.expected_lines()
    else:
        assert result == case.text_of("text")
