"""open over scheme-prefixed targets: the route table's order and refusals,
the code: prefix, and the tasvu: and web: routes' checks, files written into a
fresh directory."""

import pytest

import nilvo
from refusals import refusal


def test_the_age_row_connects(work):
    # A closed port is libpq's failure under the row's label, the password not in it.
    failed = refusal("age://u:pw@127.0.0.1:1/db/g")
    assert failed.startswith('connecting to AGE: age: connection to server at "127.0.0.1", port 1 failed: '), failed
    assert "pw" not in failed
    assert refusal("age://u:pw@h/db") == (
        "connecting to AGE: age target: age://u:***@h/db (expected age://[USER[:PASS]@]HOST[:PORT]/DB/GRAPH[?key=PROP])"
    )


def test_row_order_and_matching(work, tmp_path):
    assert refusal("Redis://h").startswith("reading Redis://h: ")
    assert refusal("GIT:repo").startswith("reading GIT:repo: ")
    assert refusal("text:").startswith("reading text:: ")
    assert "pw" not in refusal("neo4j://u:pw@h")
    (tmp_path / "web:x").mkdir()
    assert nilvo.open("web:x").format == "fs"
    work("web:y")
    assert refusal("web:y") == "web: takes a directory of pages, an archive of them, or a site.db store, not y"


def test_the_code_prefix(work, tmp_path):
    assert refusal("code:src", no_graft=True) == (
        "--no-graft refuses the code: prefix: the prefix's whole meaning is the grafted code-level view"
    )
    assert refusal("code:src").startswith("parsing src through the code model: code: No such file")
    assert refusal("code:src?x=1") == 'unknown option "x=1" on src \u2014 this reader takes encoding=, references='
    assert not (tmp_path / "src").exists()


TEI = '<?xml version="1.0"?>\n<TEI xmlns="http://www.tei-c.org/ns/1.0"><text/></TEI>'
JATS = '<!DOCTYPE article PUBLIC "-//NLM//DTD JATS (Z39.96) Journal Archiving DTD v1.2//EN" "a.dtd"><article/>'


@pytest.mark.parametrize(
    "target,message",
    [
        ("tasvu:a.md?", 'unknown tasvu option "" \u2014 supported: format=, encoding=, references=, memory='),
        ("tasvu:a.md?Format=md", 'unknown tasvu option "Format=md" \u2014 supported: format=, encoding=, references=, memory='),
        (
            "tasvu:a.xml?format=TEI",
            'unknown tasvu format "TEI" \u2014 known: md, html, rst, org, djot, tei, docbook, jats, usx, osis, fb2, usfm, docx, dsl, gvx, bib',
        ),
        ("tasvu:a.md?encoding=nope", 'unknown encoding label "nope"'),
        ("tasvu:a.md?references=apa", "references=apa \u2014 references= takes gost, gb7714, cmos, ams"),
        ("tasvu:n.rtf", "no gemsu import for this format yet \u2014 the native reading is text:n.rtf"),
        ("tasvu:n.conllu", "gemsu cannot import CoNLL-U \u2014 corpus:n.conllu reads its tokens"),
        ("tasvu:b.pdf", "gemsu cannot import a PDF \u2014 the print reading is text:b.pdf"),
        ("tasvu:m.OFD", "gemsu cannot import an OFD \u2014 the print reading is text:m.OFD"),
        (
            "tasvu:u.xml",
            "u.xml declares no XML identity this route knows (no namespace, DOCTYPE, or unambiguous root) \u2014 "
            "force one with tasvu:u.xml?format=tei|docbook|jats|usx|osis|fb2|rnc|opencorpora|proiel",
        ),
        ("tasvu:x.dsl.dz", "importing x.dsl.dz as a Lingvo DSL dictionary: x.dsl.dz: gzip: incorrect header check"),
        ("tasvu:x.dsl.dz?format=dsl", "importing x.dsl.dz through gemsu as dsl: x.dsl.dz: gzip: incorrect header check"),
        (
            "tasvu:d.docx",
            "importing d.docx through gemsu: missing or unreadable resource: docx import: not a zip: zip: not a zip "
            "archive (no end of central directory)",
        ),
        (
            "tasvu:u.xml?format=usx",
            "importing u.xml through gemsu as usx: usx import: missing <book code> (line 1, column 1)",
        ),
    ],
)
def test_tasvu_route(work, target, message):
    work("u.xml", "<root/>")
    work("t.xml", TEI)
    work("j.xml", JATS)
    work("NOTES.MD", "# notes\n")
    work("x.dsl.dz", "not a dictionary")
    work("d.docx", "PK")
    assert refusal(target) == message


def test_tasvu_route_reads_what_it_imports(work):
    work("t.xml", TEI.replace("<text/>", "<text><body><p>Tei words.</p></body></text>"))
    work("j.xml", JATS.replace("<article/>", "<article><body><p>Jats words.</p></body></article>"))
    work("NOTES.MD", "# notes\n\nA line.\n")
    for target, paragraph in [("tasvu:t.xml", "Tei words."), ("tasvu:j.xml", "Jats words."), ("tasvu:NOTES.MD", "A line.")]:
        document = nilvo.open(target)
        assert document.format == "text", target
        assert document.values("//paragraph::")[-1:] == [paragraph], target


@pytest.mark.parametrize(
    "target,message",
    [
        ("web:x?", 'unknown web option "" \u2014 supported: base=, encoding='),
        ("web:x?encoding=nope", 'unknown encoding label "nope"'),
        ("web:site.DB", "web: takes a directory of pages, an archive of them, or a site.db store, not site.DB"),
        ("web:nope", "web: takes a directory of pages, an archive of them, or a site.db store, not nope"),
        ("web:other.db", "opening other.db as a site store: unable to open database file"),
    ],
)
def test_web_route(work, tmp_path, target, message):
    work("site.DB", "plain text")
    (tmp_path / "site.db").mkdir()
    assert refusal(target) == message
