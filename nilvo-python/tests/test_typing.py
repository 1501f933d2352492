"""The package's type stubs: they match the module as built, and a typed user
of the package passes `mypy --strict` while a wrong call does not."""

import os
import pathlib
import subprocess
import sys

import pytest

import nilvo
from needs import need_module

TOP = pathlib.Path(__file__).resolve().parents[2]
PACKAGE = pathlib.Path(nilvo.__file__).parent

# scripts/test installs mypy beside the wheel it tests (NILVO_REPAIRED_WHEEL=1):
# there a missing mypy fails; elsewhere they skip without it, but fail under CI=true.
if os.environ.get("NILVO_REPAIRED_WHEEL") == "1":
    import mypy  # noqa: F401
else:
    need_module("mypy", "mypy")


def test_the_stubs_ship_with_the_installed_package():
    assert (PACKAGE / "py.typed").is_file()
    assert (PACKAGE / "_nilvo.pyi").is_file()


def test_the_stubs_agree_with_the_module(tmp_path):
    out = subprocess.run([sys.executable, "-m", "mypy.stubtest", "nilvo"],
                         cwd=tmp_path, capture_output=True, text=True)
    assert out.returncode == 0, out.stdout + out.stderr


def test_strict_checking_passes_the_typed_example_and_catches_wrong_calls(tmp_path):
    (tmp_path / "wrong.py").write_text(
        "import nilvo\n"
        "doc = nilvo.loads(1, 'json')\n"
        "names: list[int] = nilvo.loads('{}', 'json').nodes('/a')\n"
        "rows, text = nilvo.load('a.json').table('/a @| table')\n"
        "nilvo.mount(['a.json'], graft='yes')\n"
        "nilvo.Quantity(1.0, 'm').magnitude = 2.0\n")
    # From an empty directory, so the installed package is the one checked.
    out = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"),
         str(TOP / "examples" / "typed.py"), "wrong.py"],
        cwd=tmp_path, capture_output=True, text=True)
    lines = out.stdout.splitlines()
    assert not [line for line in lines if "typed.py" in line], out.stdout
    flagged = sorted({int(line.split(":")[1]) for line in lines if line.startswith("wrong.py:")})
    assert flagged == [2, 3, 4, 5, 6], out.stdout
    assert out.returncode == 1
