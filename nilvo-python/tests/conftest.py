"""Fixtures shared by the test modules."""

import pytest


@pytest.fixture
def work(tmp_path, monkeypatch):
    """A fresh working directory; returns write(name, data): the file under it, its directories made."""
    monkeypatch.chdir(tmp_path)

    def write(name, data=""):
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))

    return write
