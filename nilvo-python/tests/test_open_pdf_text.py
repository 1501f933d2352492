"""A PDF opened as its page text ("text:"): reportlab's files without an
outline (pages of lines) and with one (sections by bookmark), the lines'
built-in attributes, and the refusal of a file that is no PDF."""

import pathlib
import re
import shutil
import subprocess

import pytest

import nilvo
import pdf_producers
import peer_words
from needs import need_tool

DATA = pathlib.Path(__file__).resolve().parents[2] / "nilvo-text-pdf" / "tests" / "data"


@pytest.fixture
def pdf_dir(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for name in ["plain.pdf", "outlined.pdf"]:
        shutil.copy(DATA / name, tmp_path / name)
    (tmp_path / "bad.pdf").write_bytes(b"%PDF-1.4 nothing else")
    return tmp_path


def test_pages_hold_their_lines(pdf_dir):
    doc = nilvo.open("text:plain.pdf")
    assert doc.format == "text"
    # The second page has no text and no node.
    assert doc.nodes("/page") == ["page 1", "page 3"]
    assert doc.values("/page[1]/line::") == ["Plain first line", "Plain second line"]
    assert doc.values("/page[1]/line[1]::::y") == [720.0]
    assert doc.values("/page[1]/line[1]::::x") == [72.0]
    assert doc.values("/page[1]/line[1]::::page") == [1]
    assert doc.values("/page::::page") == [1, 3]
    assert doc.nodes("/page[2]/line") == ["p3:y720", "p3:y690.5"]
    assert doc.values("/page::") == ["Plain first line\nPlain second line", "Third page text\nLower on page three"]


def test_bookmarks_become_nested_sections(pdf_dir):
    doc = nilvo.open("text:outlined.pdf")
    assert doc.values("/section::lemma") == ["Intro", "Closing"]
    assert doc.values("/section[1]/section::lemma") == ["Details"]
    assert doc.values("//section::::level") == [1, 2, 3, 1]
    assert doc.nodes("/section") == ["section 'Intro'", "section 'Closing'"]
    # The line above the first bookmark's top belongs to the root.
    assert doc.values("/line::") == ["Before any section"]
    assert doc.values("/section[1]/line::") == ["Intro heading", "Intro body"]
    assert doc.values("//section[::lemma = 'Deep']/line::::page") == [3]
    assert doc.values("/page") == []
    # A section's text: its own lines, then its subsections'.
    assert doc.values("/section[2]::") == ["Closing text"]
    assert doc.values("/section[1]/section::text") == ["Details text\nDeep text"]


def test_a_file_that_is_no_pdf_is_refused(pdf_dir):
    with pytest.raises(ValueError) as raised:
        nilvo.open("text:bad.pdf")
    assert str(raised.value) == (
        "reading bad.pdf as PDF: not a PDF: unable to find trailer dictionary while recovering damaged file"
    )


def test_a_typeset_two_column_page_reads_column_by_column(tmp_path):
    # pdflatex balances multicol columns by stretching the space between
    # lines, so the two columns' baselines do not line up.
    pdflatex = need_tool("pdflatex", "texlive-latex-base")
    pdftotext = need_tool("pdftotext", "poppler-utils")
    words = "river stone light morning harbour window garden letter silver winter".split()
    paragraphs = [" ".join(f"{words[(p * 7 + k) % 10]}{p}x{k}" for k in range(40)) + "." for p in range(14)]
    (tmp_path / "cols.tex").write_text(
        "\\documentclass{article}\\usepackage{multicol}\\pagestyle{empty}\\begin{document}"
        "\\begin{multicols}{2}\n" + "\n\n".join(paragraphs) + "\n\\end{multicols}\\end{document}\n"
    )
    subprocess.run([pdflatex, "-interaction=nonstopmode", "cols.tex"], cwd=tmp_path, check=True, capture_output=True)
    doc = nilvo.open("text:" + str(tmp_path / "cols.pdf"))
    assert len(doc.nodes("/page")) == 3
    # The two full pages read as pdftotext reads them (the last, with three
    # lines a column, is too short to show its columns).
    ours = " ".join(doc.values("/page[1]/line::") + doc.values("/page[2]/line::")).split()
    peer = subprocess.run([pdftotext, "-raw", "-l", "2", str(tmp_path / "cols.pdf"), "-"], capture_output=True,
                          text=True).stdout
    assert ours == peer.split()
    # Column by column: the words follow one another as written, but where
    # a line ends in a hyphenated word (read across the columns, not even half).
    order = {w: i for i, w in enumerate(" ".join(paragraphs).split())}
    found = [w for w in ours if w in order]
    in_order = sum(1 for a, b in zip(found, found[1:]) if order[b] == order[a] + 1)
    assert in_order > 0.8 * (len(found) - 1)


# ------------------------------------------------- PDFs real producers write

def _tools(*names):
    packages = {"pdflatex": "texlive-latex-recommended", "pandoc": "pandoc", "soffice": "libreoffice-writer-nogui",
                "groff": "groff", "ps2pdf": "ghostscript", "pdftotext": "poppler-utils"}
    return {name: need_tool(name, packages[name]) for name in names}


@pytest.mark.parametrize("writer, tools", [
    (lambda folder, tools: pdf_producers.libreoffice_link(folder, tools), ("soffice",)),
    (lambda folder, tools: pdf_producers.libreoffice_from_pandoc(folder, tools, 4, "odt"), ("pandoc", "soffice")),
    (lambda folder, tools: pdf_producers.libreoffice_from_pandoc(folder, tools, 5, "docx"), ("pandoc", "soffice")),
    (lambda folder, tools: pdf_producers.ps2pdf(folder, tools, 4), ("groff", "ps2pdf")),
    (lambda folder, tools: pdf_producers.pandoc_pdf(folder, tools, 4, twocolumn=False), ("pandoc", "pdflatex")),
], ids=["libreoffice-link", "libreoffice-odt", "libreoffice-docx", "ps2pdf", "pandoc-latex"])
def test_real_producers_pdfs_read_as_pdftotext_reads_them(tmp_path, writer, tools):
    # Words glued where a piece starts past the last one's advance (fonts
    # changing, a link's run, spaces made of character spacing) or torn from
    # their line (superscripts, subscripts, logos) lower the share.
    path = writer(tmp_path, _tools(*tools))
    peer = peer_words.pdftotext_text(path, _tools("pdftotext")["pdftotext"])
    ours = peer_words.module_text(nilvo.open("text:" + str(path)))
    # pdftotext joins a word hyphenated at a line's end; the lines here keep it parted.
    assert peer_words.share(re.sub(r"-\n", "", ours), peer) >= 0.97


@pytest.mark.parametrize("writer, tools", [
    (pdf_producers.reportlab_spaced, ()),
    (pdf_producers.fpdf_spaced, ()),
    (pdf_producers.latex_spaced, ("pdflatex",)),
    (pdf_producers.postscript_spaced, ("ps2pdf",)),
    (lambda folder, tools: pdf_producers.libreoffice_spaced(folder, tools, 4), ("soffice",)),
    (lambda folder, tools: pdf_producers.groff_manual(folder, tools, 4), ("groff", "ps2pdf")),
], ids=["reportlab", "fpdf2", "pdflatex", "ashow", "libreoffice", "groff-manual"])
def test_letter_spaced_and_spaced_strings_read_as_their_words(tmp_path, writer, tools):
    # Spacing every glyph shares is no word break; a word gap made of
    # character spacing between two glyphs is one.
    path = writer(tmp_path, _tools(*tools))
    peer = peer_words.pdftotext_text(path, _tools("pdftotext")["pdftotext"])
    ours = peer_words.module_text(nilvo.open("text:" + str(path)))
    assert peer_words.share(re.sub(r"-\n", "", ours), re.sub(r"-\n", "", peer)) >= 0.95


def test_a_form_drawn_twice_at_one_place_reads_once(tmp_path):
    from reportlab.pdfgen import canvas
    path = tmp_path / "stamp.pdf"
    page = canvas.Canvas(str(path))
    page.beginForm("stamp")
    page.setFont("Helvetica", 12)
    page.drawString(72, 700, "Approved by the office")
    page.endForm()
    page.doForm("stamp")
    page.doForm("stamp")
    page.setFont("Helvetica", 12)
    page.drawString(72, 680, "A plain line of words")
    page.save()
    assert nilvo.open("text:" + str(path)).values("//line::") == ["Approved by the office", "A plain line of words"]


@pytest.mark.parametrize("writer, written", [
    (pdf_producers.latex_multicol, pdf_producers.multicol_written),
    (pdf_producers.groff_notes, lambda seed: pdf_producers.paragraphs(seed, 8)),
], ids=["multicol", "groff-notes"])
def test_text_under_columns_and_notes_keep_the_order_written(tmp_path, writer, written):
    # pdftotext mixes some of these pages, so the words are held against the
    # order they were written in.
    path = writer(tmp_path, _tools("pdflatex", "groff", "ps2pdf"), 5)
    ours = peer_words.words(re.sub(r"-\n", "", peer_words.module_text(nilvo.open("text:" + str(path)))))
    assert peer_words.in_order_share(peer_words.words(" ".join(written(5))), ours) >= 0.98


@pytest.mark.parametrize("seed, size, fonts", [(6, "10pt", None), (7, "11pt", ""), (8, "12pt", None)])
def test_two_column_articles_with_microtype_read_column_by_column(tmp_path, seed, size, fonts):
    # The columns share their baselines (one line each across the page) or not
    # (a heading shifts one column); microtype moves the lines' ends into the
    # gutter. pdftotext itself mixes some of these pages' columns, so the words
    # are held against the order they were written in.
    tools = _tools("pdflatex")
    options = {} if fonts is None else {"fonts": fonts}
    path = pdf_producers.latex_twocolumn(tmp_path, tools, seed, size, **options)
    doc = nilvo.open("text:" + str(path))
    ours = peer_words.words(re.sub(r"-\n", "", peer_words.module_text(doc)))
    written = peer_words.words(" ".join(pdf_producers.paragraphs(seed, 16)))
    assert peer_words.in_order_share(written, ours) >= 0.95
    # The title stands above both columns.
    assert doc.values("/page[1]/line[1]::") == [pdf_producers.sentences(seed, 1, 5)[0].rstrip(".")]


def test_a_two_column_article_cut_by_its_outline_reads_its_sections_column_by_column(tmp_path):
    # pandoc's template makes bookmarks: the first column's heading cuts the
    # page, the column read first, so the page still reads column by column.
    tools = _tools("pandoc", "pdflatex")
    path = pdf_producers.pandoc_pdf(tmp_path, tools, 9)
    doc = nilvo.open("text:" + str(path))
    assert doc.values("/section::lemma") == [pdf_producers.sentences(9, 1, 3)[0].rstrip(".")]
    ours = peer_words.words(re.sub(r"-\n", "", doc.values("/section::")[0]))
    written = peer_words.words(" ".join(pdf_producers.paragraphs(9, 10)))
    assert peer_words.in_order_share(written, ours) >= 0.95
