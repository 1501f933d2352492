"""Real XML documents (cases/data/real, their sources and licences in its README) open through the
gemsu importers as a user opens them, and hold at least 0.9 of their peer's words in order, their notes
counted: pandoc for HTML, DocBook and JATS, the file's own text elements read by lxml for TEI, OSIS and
USX. The features these documents showed refused before are each checked on the document itself."""

from pathlib import Path

import pytest

import nilvo
from needs import need_module, need_tool
from peer_words import module_text, share, xml_peer_text

DATA = Path(__file__).parent / "cases" / "data" / "real"
KINDS = ["html", "docbook", "jats", "tei", "osis", "usx"]
# The documents that do not reach the common bound, and why; each is expected to fall short, so one that
# comes to reach it is taken out of this table.
SHORT = {
    "xsltng-table-cals.048.xml": "the text model names a cell that spans two columns by its first column only",
}
DOCUMENTS = [pytest.param(kind, path.name, marks=[pytest.mark.xfail(reason=SHORT[path.name], strict=True)]
                          if path.name in SHORT else [])
             for kind in KINDS for path in sorted((DATA / kind).iterdir())]


@pytest.mark.parametrize("kind,name", DOCUMENTS)
def test_every_document_reads(kind, name):
    need_module("lxml", "lxml")
    pandoc = need_tool("pandoc", "pandoc") if kind in ("html", "docbook", "jats") else None
    path = DATA / kind / name
    held = share(module_text(nilvo.open(f"tasvu:{path}")), xml_peer_text(kind, path.read_bytes(), pandoc))
    assert held >= 0.9, f"{name}: {held:.3f} of the peer's words in order"


def test_a_generated_manual_page_reads_whole_as_text():
    # The page is laid out in table cells, each holding headings, lists and preformatted blocks: the
    # cells keep their blocks' words apart.
    need_module("lxml", "lxml")
    pandoc = need_tool("pandoc", "pandoc")
    path = DATA / "html" / "libxslt-attributes.html"
    peer = xml_peer_text("html", path.read_bytes(), pandoc)
    for route in ("text", "tasvu"):
        held = share(module_text(nilvo.open(f"{route}:{path}")), peer)
        assert held >= 0.9, f"{route}: {held:.3f} of the peer's words in order"
    text = module_text(nilvo.open(f"text:{path}"))
    assert "Main Menu Developer Menu API Menu ChangeLog" in text
    assert "xsltApplyAttributeSet" in text and "the list of QNames of the attribute-sets to be applied" in text


def test_what_the_documents_showed():
    # A play's dedication and cast list in its front matter.
    play = nilvo.open(f"tasvu:{DATA / 'tei' / 'rusdracor-balaganchik.xml'}")
    front = play.values("/paragraph::")
    assert "Посвящается Всеволоду Эмильевичу Мейерхольду" in front
    assert "Председатель мистического собрания." in front
    # A group of speeches holds its speeches.
    revizor = " ".join(v for v in nilvo.open(f"tasvu:{DATA / 'tei' / 'rusdracor-revizor.xml'}").values("//paragraph::") if v)
    assert "Чин такой, что еще можно постоять." in revizor
    # An article whose body cites figures, tables and notes of every kind, with its back matter.
    article = nilvo.open(f"tasvu:{DATA / 'jats' / 'elife-tools-elife00013.xml'}")
    assert {"Results", "Acknowledgements"} <= set(article.values("//section::title"))
    # The authors' notes of an article's front (correspondence, the conflict of interest, without ids) are
    # notes, once each, on every route that reads the article.
    for route in ("tasvu", "text", "corpus"):
        scielo = nilvo.open(f"{route}:{DATA / 'jats' / 'packtools-0034-8910-rsp-48-2-0206.xml'}")
        bodies = scielo.values("//*<note>::")
        for said in ("The authors declare that there is no conflict of interest.", "E-mail: quelfmg@gmail.com"):
            assert sum(said in body for body in bodies) == 1, (route, said)
    # A bible whose chapters begin inside its paragraphs: one milestone per chapter.
    ruth = nilvo.open(f"lit:{DATA / 'osis' / 'open-bibles-eng-us-oeb-ruth-esther.osis.xml'}?scheme=verse")
    chapters = [v for v in ruth.values("//milestone::value") if v.count(".") == 1]
    assert chapters[:5] == ["Ruth.1", "Ruth.2", "Ruth.3", "Ruth.4", "Esth.1"]
