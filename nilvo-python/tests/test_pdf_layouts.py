"""Reading order over page layouts the producers write: columns of any count,
bands of different column counts on one page, text beside a table, tables of
cells of many lines. Each PDF is held against the order its source holds its
words in, and against pdftotext's reading of the same file: ours reads at
least 0.97 of the words in order, and never fewer than pdftotext does."""

import pathlib
import re
import subprocess

import pytest

import nilvo
import pdf_producers
import peer_words
from needs import need_module, need_tool

paragraphs = pdf_producers.paragraphs


def _shares(path, written):
    """Of the words as written, the share ours and pdftotext's hold in order."""
    expected = peer_words.words(" ".join(written))
    ours = peer_words.words(re.sub(r"-\n", "", peer_words.module_text(nilvo.open("text:" + str(path)))))
    theirs = peer_words.words(re.sub(r"-\n", "", peer_words.pdftotext_text(path, need_tool("pdftotext", "poppler-utils"))))
    return peer_words.in_order_share(expected, ours), peer_words.in_order_share(expected, theirs)


def _reads_in_order(path, written, least=0.97):
    ours, theirs = _shares(path, written)
    assert ours >= least and ours >= theirs, f"{path.name}: ours {ours:.3f}, pdftotext {theirs:.3f}"


def _fodt(body, automatic="", page_columns=0):
    """A flat ODT; `page_columns` sets the page style's columns."""
    columns = (f'<style:columns fo:column-count="{page_columns}" fo:column-gap="0.6cm"/>' if page_columns else "")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
            'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" '
            'office:mimetype="application/vnd.oasis.opendocument.text">\n'
            '<office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties '
            'fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="2cm" '
            f'fo:margin-left="2cm" fo:margin-right="2cm">{columns}</style:page-layout-properties></style:page-layout>'
            f"{automatic}</office:automatic-styles>\n"
            '<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/>'
            "</office:master-styles>\n"
            f"<office:body><office:text>\n{body}\n</office:text></office:body></office:document>\n")


def _soffice(folder, name, fodt):
    tools = {"soffice": need_tool("soffice", "libreoffice-writer-nogui")}
    source = pathlib.Path(folder) / f"{name}.fodt"
    source.write_text(fodt, encoding="utf-8")
    return pdf_producers.soffice(folder, source, tools)


def _section(name, columns):
    return (f'<style:style style:name="{name}" style:family="section"><style:section-properties>'
            f'<style:columns fo:column-count="{columns}" fo:column-gap="0.5cm"/></style:section-properties></style:style>')


def _latex(folder, name, body, preamble="", engine="pdflatex"):
    tools = {"pdflatex": need_tool(engine, "texlive-latex-recommended")}
    source = (r"\documentclass{article}\usepackage{lmodern}\usepackage[T1]{fontenc}" + preamble
              + r"\pagestyle{empty}\begin{document}" + "\n" + body + "\n\\end{document}\n")
    return pdf_producers.pdflatex(folder, name, source, tools)


def _groff(folder, name, source, device, preprocess=()):
    """groff's ms on its PDF device or through PostScript and ps2pdf."""
    folder = pathlib.Path(folder)
    groff = need_tool("groff", "groff")
    (folder / f"{name}.ms").write_text(source)
    with open(folder / f"{name}.{'pdf' if device == 'pdf' else 'ps'}", "wb") as out:
        subprocess.run([groff, *preprocess, "-ms", f"-T{'pdf' if device == 'pdf' else 'ps'}", f"{name}.ms"],
                       cwd=folder, check=True, stdout=out, stderr=subprocess.DEVNULL, timeout=300)
    if device == "ps2pdf":
        subprocess.run([need_tool("ps2pdf", "ghostscript"), f"{name}.ps", f"{name}.pdf"], cwd=folder, check=True,
                       capture_output=True, timeout=300)
    return folder / f"{name}.pdf"


# The layouts the issue met, each as its producer writes it.

def test_a_libreoffice_page_of_three_columns_under_a_heading(tmp_path):
    texts = paragraphs(11, 6, 4)
    body = ('<text:h text:outline-level="1">Notes Set in Three</text:h>'
            + "".join(f"<text:p>{p}</text:p>" for p in texts))
    _reads_in_order(_soffice(tmp_path, "three", _fodt(body, page_columns=3)), ["Notes Set in Three"] + texts)


def test_libreoffice_sections_of_two_then_three_columns(tmp_path):
    two = paragraphs(12, 2, 3)
    three = paragraphs(13, 3, 4)
    body = ('<text:section text:style-name="S2" text:name="Two">' + "".join(f"<text:p>{p}</text:p>" for p in two)
            + '</text:section><text:section text:style-name="S3" text:name="Three">'
            + "".join(f"<text:p>{p}</text:p>" for p in three) + "</text:section>")
    path = _soffice(tmp_path, "sections", _fodt(body, _section("S2", 2) + _section("S3", 3)))
    _reads_in_order(path, two + three)


@pytest.mark.parametrize("device", ["pdf", "ps2pdf"])
def test_groff_ms_three_columns(tmp_path, device):
    texts = paragraphs(14, 6, 5)
    source = ".MC 1.9i 0.2i\n" + "".join(f".PP\n{p}\n" for p in texts)
    _reads_in_order(_groff(tmp_path, "mc", source, device), texts)


def _ps_columns(texts, lefts, width=170, size=10, order=None):
    """PostScript of one paragraph a column, ragged right, Times at `size`."""
    lines_of = []
    for text in texts:
        lines, line = [], ""
        for word in text.split():
            # Times averages under half an em a letter.
            if line and (len(line) + 1 + len(word)) * 0.47 * size > width:
                lines.append(line)
                line = word
            else:
                line = f"{line} {word}".strip()
        lines_of.append(lines + [line])
    out = ["%!PS", f"/Times-Roman findfont {size} scalefont setfont"]
    for column in order or range(len(texts)):
        for k, line in enumerate(lines_of[column]):
            out.append(f"{lefts[column]} {740 - k * (size + 2)} moveto ({line}) show")
    return "\n".join(out + ["showpage"]) + "\n"


@pytest.mark.parametrize("order", [None, [2, 1, 0]], ids=["left-first", "right-first"])
def test_three_ragged_columns_in_postscript(tmp_path, order):
    texts = paragraphs(15, 3, 8)
    (tmp_path / "ragged.ps").write_text(_ps_columns(texts, [40, 225, 410], order=order))
    subprocess.run([need_tool("ps2pdf", "ghostscript"), "ragged.ps", "ragged.pdf"], cwd=tmp_path, check=True,
                   capture_output=True, timeout=300)
    _reads_in_order(tmp_path / "ragged.pdf", texts)


def _reportlab_frames(path, frames, flowables):
    need_module("reportlab", "reportlab")
    from reportlab.lib.pagesizes import A4
    from reportlab.platypus import BaseDocTemplate, Frame, PageTemplate
    doc = BaseDocTemplate(str(path), pagesize=A4)
    doc.addPageTemplates([PageTemplate(id="p", frames=[Frame(*f, showBoundary=0) for f in frames])])
    doc.build(flowables)
    return path


def test_reportlab_three_frames(tmp_path):
    need_module("reportlab", "reportlab")
    from reportlab.lib.styles import getSampleStyleSheet
    from reportlab.platypus import Paragraph
    texts = paragraphs(16, 6, 4)
    style = getSampleStyleSheet()["BodyText"]
    frames = [(40 + k * 180, 60, 165, 720) for k in range(3)]
    path = _reportlab_frames(tmp_path / "frames.pdf", frames, [Paragraph(t, style) for t in texts])
    _reads_in_order(path, texts)


CELLS = [[f"{r}{c} " + pdf_producers.sentences(r * 10 + k, 1, 4 + 3 * ((r + k) % 3))[0] for k, c in enumerate("abc")]
         for r in range(1, 4)]


@pytest.mark.parametrize("engine", ["pdflatex", "lualatex"])
def test_latex_text_beside_a_table(tmp_path, engine):
    text = paragraphs(17, 2, 4)
    rows = [[f"{r}{c} " + pdf_producers.sentences(r * 7 + len(c), 1, 2)[0] for c in "ab"] for r in range(1, 6)]
    table = "\\begin{tabular}{ll}\n" + "".join(" & ".join(r) + r"\\" + "\n" for r in rows) + "\\end{tabular}"
    body = (r"\noindent\begin{minipage}[t]{0.45\textwidth}" + "\n\n".join(text) + r"\end{minipage}\hfill"
            + r"\begin{minipage}[t]{0.5\textwidth}\footnotesize " + table + r"\end{minipage}")
    path = _latex(tmp_path, f"beside-{engine}", body, engine=engine)
    _reads_in_order(path, text + [w for r in rows for w in r])


def test_reportlab_text_frame_beside_a_table_frame(tmp_path):
    need_module("reportlab", "reportlab")
    from reportlab.lib.styles import getSampleStyleSheet
    from reportlab.platypus import FrameBreak, Paragraph, Table
    text = paragraphs(18, 2, 5)
    rows = [[f"{r}{c} " + pdf_producers.sentences(r * 5 + len(c), 1, 3)[0][:30] for c in "ab"] for r in range(1, 9)]
    style = getSampleStyleSheet()["BodyText"]
    frames = [(40, 60, 250, 720), (300, 60, 260, 720)]
    path = _reportlab_frames(tmp_path / "beside.pdf", frames,
                             [Paragraph(t, style) for t in text] + [FrameBreak(), Table(rows)])
    _reads_in_order(path, text + [w for r in rows for w in r])


def test_a_multicol_left_column_ending_in_a_list_and_a_column_break(tmp_path):
    first = paragraphs(19, 1, 5)
    items = pdf_producers.sentences(20, 4, 8)
    after = ["History section."] + paragraphs(21, 2, 5)
    body = (r"\begin{multicols}{2}" + first[0] + "\n\\begin{itemize}\n" + "".join(f"\\item {i}\n" for i in items)
            + "\\end{itemize}\n\\columnbreak\n" + "\n\n".join(after) + "\n\\end{multicols}")
    _reads_in_order(_latex(tmp_path, "listbreak", body, r"\usepackage{multicol}"), first + items + after)


def test_a_ruled_latex_table_of_cells_of_many_lines(tmp_path):
    table = ("\\begin{tabular}{|p{3.5cm}|p{3.5cm}|p{3.5cm}|}\\hline\n"
             + "".join(" & ".join(r) + r"\\\hline" + "\n" for r in CELLS) + "\\end{tabular}")
    _reads_in_order(_latex(tmp_path, "cells", table), [c for r in CELLS for c in r])


@pytest.mark.xfail(strict=True, reason="LibreOffice's cells pad their rows apart but a row's cells of one line "
                   "link down into the next row's: the columns read whole")
def test_a_libreoffice_table_of_cells_of_many_lines(tmp_path):
    rows = "".join("<table:table-row>" + "".join(f"<table:table-cell><text:p>{c}</text:p></table:table-cell>"
                                                 for c in r) + "</table:table-row>" for r in CELLS)
    body = ('<table:table table:name="T"><table:table-column table:number-columns-repeated="3"/>'
            + rows + "</table:table>")
    _reads_in_order(_soffice(tmp_path, "cells", _fodt(body)), [c for r in CELLS for c in r])


@pytest.mark.xfail(strict=True, reason="fpdf2 draws the table row by row but the cells' lines of a row link "
                   "down into the next row's in the tallest column: the columns read whole")
def test_an_fpdf2_table_of_cells_of_many_lines(tmp_path):
    need_module("fpdf", "fpdf2")
    from fpdf import FPDF
    pdf = FPDF()
    pdf.add_page()
    pdf.set_font("helvetica", size=10)
    with pdf.table(col_widths=(40, 40, 40), width=120) as table:
        for r in CELLS:
            row = table.row()
            for c in r:
                row.cell(c)
    pdf.output(str(tmp_path / "cells.pdf"))
    _reads_in_order(tmp_path / "cells.pdf", [c for r in CELLS for c in r])


@pytest.mark.parametrize("device", ["pdf", "ps2pdf"])
def test_a_groff_tbl_table_of_cells_of_many_lines(tmp_path, device):
    source = (".TS\nallbox;\nlw(1.6i) lw(1.6i) lw(1.6i).\n"
              + "".join("\t".join(f"T{{\n{c}\nT}}" for c in r) + "\n" for r in CELLS) + ".TE\n")
    _reads_in_order(_groff(tmp_path, "tbl", source, device, ("-t",)), [c for r in CELLS for c in r])
