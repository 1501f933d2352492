"""BibTeX files over the text: prefix, read through the bibliography
definition: entries become bib nodes keyed by their citation keys, with
canonical entry types and field names; the files are written by
bibtexparser and by pandoc, and by hand where a tool would not write the
case."""

import json
import subprocess

import nilvo
from needs import need_system_module, need_tool
from refusals import refusal

WRITE_WITH_BIBTEXPARSER = """
import sys
import bibtexparser
from bibtexparser.bibdatabase import BibDatabase
db = BibDatabase()
db.entries = [
    {"ENTRYTYPE": "book", "ID": "knuth84", "author": "Donald E. Knuth", "title": "The {\\\\TeX}book",
     "year": "1984", "publisher": "Addison-Wesley"},
    {"ENTRYTYPE": "article", "ID": "doe2020", "author": "Doe, Jane and Roe, Richard",
     "title": "On Gardens", "journal": "Journal of Walls", "year": "2020", "pages": "1--12"},
    {"ENTRYTYPE": "inproceedings", "ID": "smith19", "author": "Smith, Ann", "title": "A Talk",
     "booktitle": "Proceedings", "year": "2019"},
]
sys.stdout.write(bibtexparser.dumps(db))
"""


def test_entries_written_by_bibtexparser(tmp_path):
    system = need_system_module("bibtexparser", "python3-bibtexparser")
    text = subprocess.run([system, "-c", WRITE_WITH_BIBTEXPARSER], check=True, capture_output=True, text=True).stdout
    path = tmp_path / "refs.bib"
    path.write_text(text)
    doc = nilvo.open("text:" + str(path))
    assert doc.format == "text"
    assert sorted(doc.values("//bib::onym")) == ["doe2020", "knuth84", "smith19"]
    genera = dict(zip(doc.values("//bib::onym"), doc.values("//bib::::genus")))
    assert genera == {"knuth84": "liber", "doe2020": "commentarius", "smith19": "relatio"}
    # Fields answer to the canonical name and to every alias of it.
    assert doc.values("//bib[::onym = 'knuth84']::auctor") == ["Donald E. Knuth"]
    assert doc.values("//bib[::onym = 'knuth84']::author") == ["Donald E. Knuth"]
    assert doc.values("//bib[::onym = 'knuth84']::title") == ["The {\\TeX}book"]
    assert doc.values("//bib[::onym = 'doe2020']::pages") == ["1--12"]


def test_entries_written_by_pandoc(tmp_path):
    pandoc = need_tool("pandoc", "pandoc")
    csl = [
        {"id": "ada1843", "type": "article-journal", "title": "Sketch of the Analytical Engine",
         "author": [{"family": "Lovelace", "given": "Ada"}], "container-title": "Scientific Memoirs",
         "issued": {"date-parts": [[1843]]}},
        {"id": "babbage1864", "type": "book", "title": "Passages from the Life of a Philosopher",
         "author": [{"family": "Babbage", "given": "Charles"}], "issued": {"date-parts": [[1864]]}},
    ]
    source = tmp_path / "refs.json"
    source.write_text(json.dumps(csl))
    path = tmp_path / "pandoc.bib"
    subprocess.run([pandoc, "-f", "csljson", "-t", "bibtex", str(source), "-o", str(path)], check=True)
    doc = nilvo.open("text:" + str(path))
    assert doc.values("//bib::onym") == ["ada1843", "babbage1864"]
    assert doc.values("//bib[::onym = 'babbage1864']::::genus") == ["liber"]
    assert doc.values("//bib[::onym = 'ada1843']::author") == ["Lovelace, Ada"]
    assert doc.values("//bib[::onym = 'ada1843']::year") == ["1843"]


def test_hand_written_entries_and_refusals(tmp_path):
    (tmp_path / "hand.bib").write_text(
        "@comment{written by hand}\n"
        "@BOOK{Upper, AUTHOR = {A. Author}, Title = \"Two\n\n   paragraphs\"}\n"
        "@gadget{m, note = {x}}\n"
    )
    doc = nilvo.open("text:" + str(tmp_path / "hand.bib"))
    assert doc.values("//bib::onym") == ["Upper", "m"]
    assert doc.values("//bib[::onym = 'Upper']::::genus") == ["liber"]
    assert doc.values("//bib[::onym = 'Upper']::title") == ["Two paragraphs"]
    # A type the definition does not know stays as written.
    assert doc.values("//bib[::onym = 'm']::::genus") == ["gadget"]
    (tmp_path / "nokey.bib").write_text("@book{, title = {X}}")
    assert refusal("text:" + str(tmp_path / "nokey.bib")).endswith(
        "nokey.bib as BibTeX through fendoquestil: bibtex import: @book entry without a citation key (line 1, column 1)"
    )
    (tmp_path / "open.bib").write_text('@book{a}\n@string{jan = "January"')
    assert refusal("text:" + str(tmp_path / "open.bib")).endswith(
        "bibtex import: unterminated @string{jan} (line 2, column 1)"
    )


PEER_READS = """
import json, sys
import bibtexparser
from bibtexparser.bparser import BibTexParser
parser = BibTexParser(common_strings=True, ignore_nonstandard_types=False, interpolate_strings=True)
db = bibtexparser.loads(sys.stdin.read(), parser)
print(json.dumps({e["ID"]: {k: v for k, v in e.items() if k not in ("ID", "ENTRYTYPE")} for e in db.entries}))
"""

# What BibTeX's own manual and real databases write: types with hyphens and
# digits, white space after "@", macros joined by "#" keeping their spaces.
PEER_INPUTS = [
    '@string{ms = "Marine "}\n@string{jms = ms # "Science"}\n@article{a, journal = jms, note = ms # {Life}}',
    "@ article{b, title = {Tides}}\n@\n  book(c, title = \"Harbours\", year = 1999)",
    "@STRING( cup = {Cambridge University Press} )\n@Book( k84, PUBLISHER = cup # { and } # \"Others\", MONTH = sep )",
    '@misc{m, note = "a" # { b } # "c", title = "  Two\n\n  lines "}',
]


def test_field_values_agree_with_a_peer(tmp_path):
    system = need_system_module("bibtexparser", "python3-bibtexparser")
    for number, text in enumerate(PEER_INPUTS):
        peer = json.loads(subprocess.run([system, "-c", PEER_READS], input=text, check=True, capture_output=True,
                                         text=True).stdout)
        path = tmp_path / f"peer{number}.bib"
        path.write_text(text)
        doc = nilvo.open("text:" + str(path))
        assert sorted(doc.values("//bib::onym")) == sorted(peer), text
        for key, fields in peer.items():
            for name, value in fields.items():
                assert doc.values(f"//bib[::onym = '{key}']::{name}") == [" ".join(value.split())], (text, key, name)


def test_entry_types_of_the_manual(tmp_path):
    # The BibTeX manual's own database names a type with a hyphen.
    (tmp_path / "manual.bib").write_text(
        "@FAKE-ENTRY{fake-database-key, FAKE-FIELD = {fake field}}\n@book{real, title = {Real}}\n"
    )
    doc = nilvo.open("text:" + str(tmp_path / "manual.bib"))
    assert doc.values("//bib::onym") == ["fake-database-key", "real"]
    assert doc.values("//bib[::onym = 'fake-database-key']::::genus") == ["fake-entry"]
