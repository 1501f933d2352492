"""Lingvo DSL dictionaries through tasvu:, text: and corpus:: the dictzip
fixture and its UTF-16 include written afresh by data/dictionary/make.sh
(dictzip, iconv), plain and gzip copies made by gzip."""

import shutil
import sys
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


CHILD_READ = """
import sys, nilvo
for target in sys.argv[1:]:
    try:
        print(nilvo.open(target).values("//entry @| count")[0])
    except ValueError as e:
        print(e)
"""


def four_line_cards(cards):
    return '#NAME "Bench"\n#CONTENTS_LANGUAGE "Russian"\n\n' + "".join(
        f"headword{k}\n\t[m1][p]n[/p] [trn]перевод слова {k}[/trn][/m1]\n"
        f"\t[m1]1) [trn]first sense {k}, given here[/trn][/m1]\n"
        f"\t[m2][ex]the headword{k} in a sentence[/ex][/m2]\n"
        f"\t[m2][ex]more for {k}, see <<headword{k + 1}>>[/ex][/m2]\n" for k in range(cards))


def one_line_cards(cards):
    return '#NAME "Bench"\n\n' + "".join(f"word{k}\n\t[trn]meaning {k}[/trn]\n" for k in range(cards))


@pytest.mark.parametrize("make, cards, budget", [
    (four_line_cards, 20_000, "74MiB"),  # 4.5 MiB of cards, read from 37 MiB
    (one_line_cards, 100_000, "112MiB"),  # 3.4 MiB of 26-byte cards, read from 56 MiB
])
def test_a_generated_dictionary_reads_within_a_budget_near_its_size(tmp_path, make, cards, budget):
    # Each card's entry, senses and texts are held (and charged) compactly
    # enough that the budget reads it; a third of the budget still refuses it.
    (tmp_path / "big.dsl").write_text(make(cards), encoding="utf-8")
    third = f"{int(budget[:-3]) // 3}MiB"
    ran = subprocess.run([sys.executable, "-c", CHILD_READ, f"tasvu:big.dsl?memory={budget}",
                          f"tasvu:big.dsl?memory={third}"], cwd=tmp_path, check=True, capture_output=True, text=True)
    read, refused = ran.stdout.splitlines()
    assert read == str(cards)
    assert refused == ("importing big.dsl as a Lingvo DSL dictionary: the document needs more than "
                       f"{int(budget[:-3]) // 3 << 20} bytes of memory")
