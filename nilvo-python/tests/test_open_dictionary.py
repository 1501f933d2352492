"""Lingvo DSL dictionaries through tasvu:, text: and corpus:: the dictzip
fixture and its UTF-16 include written afresh by data/dictionary/make.sh
(dictzip, iconv), plain and gzip copies made by gzip."""

import shutil
import subprocess
from pathlib import Path

import pytest

import nilvo
from needs import need_tool
from refusals import refusal

DATA = Path(__file__).parent / "data" / "dictionary"


@pytest.fixture
def dictionary(tmp_path, monkeypatch):
    need_tool("dictzip", "dictzip")
    need_tool("iconv", "libc-bin")
    gzip = need_tool("gzip", "gzip")
    for name in ["words.txt", "abbrev.txt", "make.sh"]:
        shutil.copy(DATA / name, tmp_path / name)
    subprocess.run(["sh", "make.sh"], cwd=tmp_path, check=True)
    shutil.copy(tmp_path / "words.txt", tmp_path / "plain.dsl")
    shutil.copy(tmp_path / "words.txt", tmp_path / "zipped.dsl")
    subprocess.run([gzip, "-f", "zipped.dsl"], cwd=tmp_path, check=True)
    (tmp_path / "zipped.dsl.gz").rename(tmp_path / "ZIPPED.DSL")  # gzip by its magic bytes alone
    monkeypatch.chdir(tmp_path)
    return tmp_path


HEADWORDS = ["tide", "tide", "gull"]


@pytest.mark.parametrize("target", ["tasvu:words.dsl.dz", "tasvu:plain.dsl", "tasvu:ZIPPED.DSL", "text:words.dsl.dz",
                                    "corpus:words.dsl.dz", "tasvu:words.dsl.dz?format=dsl"])
def test_the_dictionary_reads_alike(dictionary, target):
    document = nilvo.open(target)
    assert document.values("//entry::title") == HEADWORDS


def test_entries_senses_and_homographs(dictionary):
    document = nilvo.open("tasvu:words.dsl.dz")
    # Homographs are numbered in their onyms.
    assert document.values("//entry::onym") == ["tide-1", "tide-2", "gull"]
    assert document.values("/entry[1]/sense::") == ["прилив", "течение"]
    assert document.values("//sense::") == ["прилив", "течение", "плыть по течению", "чайка"]
    assert document.values(".::title") == ["Harbour Words"]
    assert document.values(".::::languages") == [["en", "ru"]]


def test_dictionary_failures(dictionary):
    Path("outside.dsl").write_text('#NAME "o"\n#INCLUDE "../abbrev.dsl"\n\nword\n\tmeaning\n')
    assert refusal("tasvu:outside.dsl") == (
        "importing outside.dsl as a Lingvo DSL dictionary: outside.dsl: #INCLUDE names a file outside the "
        'dictionary\'s directory: "../abbrev.dsl"'
    )
    Path("lonely.dsl").write_text('#NAME "l"\n#INCLUDE "gone.dsl"\n\nword\n\tmeaning\n')
    assert refusal("text:lonely.dsl") == (
        "reading lonely.dsl: as a Lingvo DSL dictionary: gone.dsl: No such file or directory"
    )
    Path("fake.dz").write_text("not gzip")
    assert refusal("tasvu:fake.dz?format=dsl") == (
        "importing fake.dz through gemsu as dsl: fake.dz: gzip: incorrect header check"
    )
    assert refusal("lit:words.dsl.dz").endswith("words.dsl.dz is a dictionary, no literary edition; "
                                                "tasvu:words.dsl.dz reads it (text:words.dsl.dz and "
                                                "corpus:words.dsl.dz alike)")
