"""Reading order over page layouts the producers write: columns of any count,
bands of different column counts on one page, text beside a table, tables of
cells of many lines, figures between paragraphs, notes, running heads and
feet, right-to-left runs holding numbers. Each PDF is held against the order
its source holds its words in, and against pdftotext's reading of the same
file: ours reads at least 0.97 of the words in order, and never fewer than
pdftotext does."""

import pathlib
import re
import subprocess

import pytest

import nilvo
import pdf_producers
import peer_words
from needs import missing, need_module, need_tool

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


def _fodt(body, automatic="", page_columns=0, header="", footer=""):
    """A flat ODT; `page_columns` sets the page style's columns; `header` and
    `footer` run on every page."""
    running = ((f"<style:header><text:p>{header}</text:p></style:header>" if header else "")
               + (f"<style:footer><text:p>{footer}</text:p></style:footer>" if footer else ""))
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
            f'fo:margin-left="2cm" fo:margin-right="2cm">{columns}</style:page-layout-properties>'
            + ('<style:header-style><style:header-footer-properties fo:min-height="0.6cm" fo:margin-bottom="0.3cm"/>'
               '</style:header-style><style:footer-style><style:header-footer-properties fo:min-height="0.6cm" '
               'fo:margin-top="0.3cm"/></style:footer-style>' if running else "") + "</style:page-layout>"
            f"{automatic}</office:automatic-styles>\n"
            f'<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">{running}'
            "</style:master-page>"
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
    tools = {"pdflatex": need_tool(engine, "texlive-latex-base")}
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


def test_a_libreoffice_table_of_cells_of_many_lines(tmp_path):
    rows = "".join("<table:table-row>" + "".join(f"<table:table-cell><text:p>{c}</text:p></table:table-cell>"
                                                 for c in r) + "</table:table-row>" for r in CELLS)
    body = ('<table:table table:name="T"><table:table-column table:number-columns-repeated="3"/>'
            + rows + "</table:table>")
    path = _soffice(tmp_path, "cells", _fodt(body))
    _reads_in_order(path, [c for r in CELLS for c in r])
    # Cells of thin padding, a point or two apart: no line runs on into the next cell.
    lines = peer_words.module_text(nilvo.open("text:" + str(path))).splitlines()
    assert not [line for line in lines if len(re.findall(r"\b[1-3][abc]\b", line)) > 1], lines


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


# The generated table: layouts drawn from a seed, each written by five
# producers and read against the order its source holds its words in.

import os
import random

# Found by new seeds: 101 (two columns, then a heading at the left and two
# columns again: the left column's blocks ran down past the heading), 737
# (two columns of four and three lines of prose, read as rows), 4244, 4245,
# 5150, 5273, 6002, 6017 and 6101 (each read out of order once), 5302
# (fpdf2's shaped justified lines, each word drawn apart by gaps wider than
# the gutter: two columns read row by row), 7002 (fpdf2's table in the
# shaped font: the cells centred in their row, each first line drawn word by
# word, read as a form's rows, 1b first) and 7303 (groff's notes, read at the
# foot of their columns).
LAYOUT_SEEDS = list(range(1, 21)) + [101, 737, 4244, 4245, 5150, 5273, 6002, 6017, 6101, 5302, 7002, 7303] + ([int(os.environ["NILVO_PDF_LAYOUT_SEED"])]
                                     if os.environ.get("NILVO_PDF_LAYOUT_SEED") else [])


def layout(seed):
    """One page's layout: bands top to bottom, each of 1 to 4 columns of
    paragraphs (a list among them or not), under a heading across the page or
    not; ragged or justified. Then, from a generator of their own: a running
    head and foot or not, a note a band or not, in bands of one column a
    framed figure with its caption and a ruled table of cells of many lines or
    not, and a right-to-left run holding a number or not."""
    pick = random.Random(seed)
    bands = []
    for k in range(pick.choice([1, 2, 2])):
        columns = pick.randint(1, 4)
        count = pick.randint(2, 4) if columns > 1 else pick.randint(1, 2)
        texts = paragraphs(seed * 10 + k, count, pick.randint(2, 4))
        items = pdf_producers.sentences(seed * 10 + k + 5, pick.randint(3, 5), 6) if pick.random() < 0.3 else []
        heading = pdf_producers.sentences(seed * 10 + k + 7, 1, 3)[0].rstrip(".") if pick.random() < 0.6 else ""
        bands.append({"columns": columns, "paragraphs": texts, "items": items, "heading": heading})
    lay = {"seed": seed, "ragged": pick.random() < 0.5, "bands": bands}
    # Drawn apart so that the layouts above stay those the fixed seeds found.
    more = random.Random(seed * 7919 + 1)
    lay["header"] = "Running head " + pdf_producers.sentences(seed * 10 + 8, 1, 3)[0].rstrip(".") if more.random() < 0.5 else ""
    lay["footer"] = "Running foot " + pdf_producers.sentences(seed * 10 + 9, 1, 3)[0].rstrip(".") if more.random() < 0.5 else ""
    for k, band in enumerate(bands):
        word = seed * 10 + k
        band["note"] = ("Note " + pdf_producers.sentences(word + 3, 1, 7)[0]) if more.random() < 0.35 else ""
        # Tables and figures stand across the page, in bands of one column.
        alone = band["columns"] == 1
        band["figure"] = ("Figure " + pdf_producers.sentences(word + 4, 1, 6)[0]) if alone and more.random() < 0.4 else ""
        band["table"] = ([[f"{r}{c} " + pdf_producers.sentences(word * 3 + r + ord(c), 1, 5 + 3 * ((r + ord(c)) % 2))[0]
                           for c in "abc"] for r in range(1, 3)] if alone and more.random() < 0.5 else [])
    # A right-to-left run holding a number, in the first paragraph's last line.
    number = more.randint(2, 999)
    lay["rtl"] = f"Order {seed} said الطلب رقم {number} وصل اليوم at noon." if more.random() < 0.35 else ""
    # A figure beside the paragraph after it, rather than between the two.
    for band in bands:
        band["beside"] = bool(band["figure"]) and len(band["paragraphs"]) > 1 and more.random() < 0.5
    return lay


def _first(band, lay):
    """The band's first paragraph, the right-to-left run after it in the first band."""
    return band["paragraphs"][0] + (" " + lay["rtl"] if lay["rtl"] and band is lay["bands"][0] else "")


def written(lay):
    """The layout's words in its source's order: the running head, each
    band's text (a figure's caption after its first paragraph, its table
    last, row by row), the notes, the running foot."""
    out = [lay["header"]] if lay["header"] else []
    for band in lay["bands"]:
        out += ([band["heading"]] if band["heading"] else []) + [_first(band, lay)] + band["items"]
        if band["beside"]:
            out += band["paragraphs"][1:2] + [band["figure"]] + band["paragraphs"][2:]
        else:
            out += ([band["figure"]] if band["figure"] else []) + band["paragraphs"][1:]
        out += [c for row in band["table"] for c in row]
    out += [b["note"] for b in lay["bands"] if b["note"]]
    return out + ([lay["footer"]] if lay["footer"] else [])


def _latex_layout(folder, lay):
    body = [r"\pagestyle{fancy}\fancyhf{}\renewcommand{\headrulewidth}{0pt}"
            + (r"\fancyhead[L]{" + lay["header"] + "}" if lay["header"] else "")
            + (r"\fancyfoot[C]{" + lay["footer"] + "}" if lay["footer"] else ""),
            r"\raggedright" if lay["ragged"] else ""]
    for band in lay["bands"]:
        if band["heading"]:
            body.append(r"\section*{" + band["heading"] + "}")
        # multicol sets its notes across the page's foot.
        inner = [band["paragraphs"][0] + (r"\footnote{" + band["note"] + "}" if band["note"] else "")]
        if band["items"]:
            inner.append("\\begin{itemize}\n" + "".join(f"\\item {i}\n" for i in band["items"]) + "\\end{itemize}")
        if band["beside"]:
            inner.append(r"\noindent\begin{minipage}[t]{0.6\textwidth}" + band["paragraphs"][1] + r"\end{minipage}\hfill"
                         + r"\begin{minipage}[t]{0.35\textwidth}\centering\fbox{\rule{0pt}{2cm}\rule{4cm}{0pt}}\\[4pt]"
                         + band["figure"] + r"\end{minipage}")
            inner += band["paragraphs"][2:]
        elif band["figure"]:
            inner.append(r"\begin{center}\fbox{\rule{0pt}{2cm}\rule{6cm}{0pt}}\\[4pt]" + band["figure"] + r"\end{center}")
            inner += band["paragraphs"][1:]
        else:
            inner += band["paragraphs"][1:]
        if band["table"]:
            inner.append("\\noindent\\begin{tabular}{|p{5cm}|p{5cm}|p{5cm}|}\\hline\n"
                         + "".join(" & ".join(r) + r"\\\hline" + "\n" for r in band["table"]) + "\\end{tabular}")
        text = "\n\n".join(inner)
        n = band["columns"]
        body.append(text if n == 1 else f"\\begin{{multicols}}{{{n}}}" + (r"\raggedright " if lay["ragged"] else "")
                    + f"\n{text}\n\\end{{multicols}}")
    return _latex(folder, f"layout-{lay['seed']}-latex", "\n\n".join(body), r"\usepackage{multicol}\usepackage{fancyhdr}\usepackage[margin=2cm,includehead,includefoot]{geometry}")


def _libreoffice_layout(folder, lay):
    align = "start" if lay["ragged"] else "justify"
    automatic = (f'<style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:text-align="{align}" '
                 'fo:margin-bottom="0.2cm"/></style:style>' + "".join(_section(f"S{n}", n) for n in range(2, 5))
                 # A figure: a framed empty paragraph of fixed height, its caption under it.
                 + '<style:style style:name="F" style:family="paragraph"><style:paragraph-properties '
                 'fo:min-height="2cm" fo:border="0.5pt solid #000000" fo:margin-left="4cm" fo:margin-right="4cm" '
                 'fo:margin-bottom="0.2cm"/></style:style>')
    body = []
    for k, band in enumerate(lay["bands"]):
        if band["heading"]:
            body.append(f'<text:h text:outline-level="1">{band["heading"]}</text:h>')
        note = (f'<text:note text:id="n{k}" text:note-class="footnote"><text:note-citation>{k + 1}</text:note-citation>'
                f'<text:note-body><text:p>{band["note"]}</text:p></text:note-body></text:note>' if band["note"] else "")
        inner = f'<text:p text:style-name="P">{_first(band, lay)}{note}</text:p>'
        if band["items"]:
            inner += ("<text:list>" + "".join(f'<text:list-item><text:p text:style-name="P">{i}</text:p></text:list-item>'
                                              for i in band["items"]) + "</text:list>")
        if band["figure"]:
            inner += f'<text:p text:style-name="F"/><text:p text:style-name="P">{band["figure"]}</text:p>'
        inner += "".join(f'<text:p text:style-name="P">{p}</text:p>' for p in band["paragraphs"][1:])
        if band["table"]:
            inner += (f'<table:table table:name="T{k}"><table:table-column table:number-columns-repeated="3"/>'
                      + "".join("<table:table-row>" + "".join(f"<table:table-cell><text:p>{c}</text:p></table:table-cell>"
                                                              for c in r) + "</table:table-row>" for r in band["table"])
                      + "</table:table>")
        n = band["columns"]
        body.append(inner if n == 1 else f'<text:section text:style-name="S{n}" text:name="B{k}">{inner}</text:section>')
    return _soffice(folder, f"layout-{lay['seed']}-libreoffice",
                    _fodt("".join(body), automatic, header=lay["header"], footer=lay["footer"]))


def _groff_layout(folder, lay):
    # ms sets one count of columns from where .MC stands to the page's end
    # (.1C starts a new page): a layout of bands of other counts is left out.
    n = lay["bands"][0]["columns"]
    # ms leaves the first page without its running head unless .P1 asks.
    lines = [".P1", ".ds LH " + lay["header"], ".ds CH", ".ds RH", ".ds LF", ".ds CF " + lay["footer"], ".ds RF",
             ".na" if lay["ragged"] else ""]
    for band in lay["bands"]:
        if band["heading"]:
            lines += [".SH", band["heading"]]
        if band is lay["bands"][0] and n > 1:
            lines.append(f".MC {(6.0 - 0.25 * (n - 1)) / n:.3f}i 0.25i")
        lines += [".PP", band["paragraphs"][0] + (r"\**" if band["note"] else "")]
        if band["note"]:
            lines += [".FS", band["note"], ".FE"]
        for item in band["items"]:
            lines += [r".IP \(bu 2", item]
        if band["figure"]:
            lines += [".LP", ".B1", ".sp 2c", ".B2", ".LP", band["figure"]]
        for p in band["paragraphs"][1:]:
            lines += [".PP", p]
        if band["table"]:
            lines += [".TS", "allbox;", "lw(1.9i) lw(1.9i) lw(1.9i)."]
            lines += ["\t".join(f"T{{\n{c}\nT}}" for c in r) for r in band["table"]] + [".TE"]
    return _groff(folder, f"layout-{lay['seed']}-groff", "\n".join(lines) + "\n", "ps2pdf", ("-t",))


def _reportlab_layout(folder, lay):
    need_module("reportlab", "reportlab")
    import io
    from reportlab.lib.enums import TA_JUSTIFY, TA_LEFT
    from reportlab.lib.pagesizes import A4
    from reportlab.lib.styles import ParagraphStyle, getSampleStyleSheet
    from reportlab.pdfgen.canvas import Canvas
    from reportlab.graphics.shapes import Drawing, Rect
    from reportlab.platypus import Frame, Paragraph, Table
    sheet = getSampleStyleSheet()
    style = ParagraphStyle("body", parent=sheet["BodyText"], alignment=TA_LEFT if lay["ragged"] else TA_JUSTIFY)
    item = ParagraphStyle("item", parent=style, leftIndent=12, bulletIndent=2)
    path = pathlib.Path(folder) / f"layout-{lay['seed']}-reportlab.pdf"
    canvas = Canvas(str(path), pagesize=A4)
    left, width, top = 40, 515, 800
    notes = [b["note"] for b in lay["bands"] if b["note"]]
    # The notes stand at the page's foot over the running foot, the body above them.
    bottom = 40 + (14 * len(notes) + 10 if notes else 0)
    if lay["header"]:
        canvas.setFont("Helvetica", 9)
        canvas.drawString(left, 815, lay["header"])
    if lay["footer"]:
        canvas.setFont("Helvetica", 9)
        canvas.drawCentredString(left + width / 2, 25, lay["footer"])
    if notes:
        small = ParagraphStyle("note", parent=style, fontSize=8, leading=10)
        # A short rule over the notes, as the typesetters set one.
        canvas.line(left, bottom - 2, left + 120, bottom - 2)
        Frame(left, 38, width, bottom - 38, showBoundary=0).addFromList([Paragraph(n, small) for n in notes], canvas)

    def figure(caption):
        box = Drawing(width, 60)
        box.add(Rect(width / 4, 2, width / 2, 56, fillColor=None))
        return [box, Paragraph(caption, style)]

    def table(rows):
        cell = ParagraphStyle("cell", parent=style, alignment=TA_LEFT)
        return [Table([[Paragraph(c, cell) for c in r] for r in rows], colWidths=[width / 3] * 3,
                      style=[("GRID", (0, 0), (-1, -1), 0.5, "black"), ("VALIGN", (0, 0), (-1, -1), "TOP")])]

    def beside(text, caption):
        box = Drawing(width * 0.35, 60)
        box.add(Rect(10, 2, width * 0.35 - 20, 56, fillColor=None))
        return [Table([[Paragraph(text, style), [box, Paragraph(caption, style)]]], colWidths=[width * 0.62, width * 0.38],
                      style=[("VALIGN", (0, 0), (-1, -1), "TOP")])]

    def flowables(band):
        head = [Paragraph(band["paragraphs"][0], style)] + [Paragraph(i, item, bulletText="\u2022") for i in band["items"]]
        if band["beside"]:
            head += beside(band["paragraphs"][1], band["figure"]) + [Paragraph(p, style) for p in band["paragraphs"][2:]]
        else:
            head += ((figure(band["figure"]) if band["figure"] else [])
                     + [Paragraph(p, style) for p in band["paragraphs"][1:]])
        return head + (table(band["table"]) if band["table"] else [])

    def fill(target, band, height):
        """Draws the band's text in its columns of `height`; whether it all fit."""
        n = band["columns"]
        col = (width - 12 * (n - 1)) / n
        rest = flowables(band)
        for k in range(n):
            Frame(left + k * (col + 12), top - height, col, height, showBoundary=0).addFromList(rest, target)
        return not rest

    for band in lay["bands"]:
        if band["heading"]:
            Frame(left, top - 30, width, 30, showBoundary=0).addFromList([Paragraph(band["heading"], sheet["Heading2"])],
                                                                          canvas)
            top -= 30
        # The lowest columns that hold the band's text, tried on a canvas thrown away.
        height = 40
        while not fill(Canvas(io.BytesIO(), pagesize=A4), band, height) and height < top - bottom:
            height += 12
        fill(canvas, band, height)
        top -= height + 10
    canvas.showPage()
    canvas.save()
    return path


def _fpdf_layout(folder, lay, balance=False):
    """fpdf2's text columns, filled one after another or balanced (each band's
    columns of one height)."""
    need_module("fpdf", "fpdf2")
    from fpdf import FPDF

    class Page(FPDF):
        def header(self):
            if lay["header"]:
                self.set_font(family, size=8)
                self.cell(0, 6, lay["header"], new_x="LMARGIN", new_y="NEXT")
                self.ln(2)

        def footer(self):
            if lay["footer"]:
                self.set_y(-12)
                self.set_font(family, size=8)
                self.cell(0, 6, lay["footer"], align="C")

    pdf = Page()
    family = "helvetica"
    if lay["rtl"]:
        need_module("uharfbuzz", "uharfbuzz")
        fonts = pathlib.Path("/usr/share/fonts/truetype/dejavu")
        if not (fonts / "DejaVuSans.ttf").exists():
            missing("the font DejaVuSans.ttf", "the Debian package fonts-dejavu-core (scripts/deps.sh)")
        family = "dejavu"
        pdf.add_font(family, fname=str(fonts / "DejaVuSans.ttf"))
        pdf.add_font(family, "B", fname=str(fonts / "DejaVuSans-Bold.ttf"))
        pdf.set_text_shaping(True)
    notes = [b["note"] for b in lay["bands"] if b["note"]]
    # The notes stand at the page's foot over the running foot, the body above them.
    pdf.set_auto_page_break(True, margin=15 + 5 * len(notes))
    pdf.add_page()
    pdf.set_font(family, size=10)
    align = "LEFT" if lay["ragged"] else "JUSTIFY"

    def columns(n, texts):
        with pdf.text_columns(ncols=n, gutter=6, balance=balance, text_align=align) as cols:
            for text in texts:
                cols.paragraph(text_align=align).write(text)
                cols.end_paragraph()
                cols.ln()

    for band in lay["bands"]:
        if band["heading"]:
            pdf.set_font(family, "B", 13)
            pdf.multi_cell(0, 8, band["heading"], new_x="LMARGIN", new_y="NEXT")
            pdf.set_font(family, size=10)
        first = [_first(band, lay)] + ["- " + i for i in band["items"]]
        if band["figure"]:
            columns(band["columns"], first)
            pdf.rect(pdf.l_margin + 45, pdf.get_y() + 2, 100, 20)
            pdf.set_y(pdf.get_y() + 24)
            pdf.multi_cell(0, 5, band["figure"], new_x="LMARGIN", new_y="NEXT")
            pdf.ln(2)
            columns(band["columns"], band["paragraphs"][1:])
        else:
            columns(band["columns"], first + band["paragraphs"][1:])
        if band["table"]:
            with pdf.table(col_widths=(60, 60, 60), width=180) as table:
                for r in band["table"]:
                    row = table.row()
                    for c in r:
                        row.cell(c)
        pdf.ln(4)
    if notes:
        pdf.set_auto_page_break(False)
        pdf.set_y(-15 - 5 * len(notes))
        pdf.set_font(family, size=8)
        for n in notes:
            pdf.multi_cell(0, 4, n, new_x="LMARGIN", new_y="NEXT")
    path = pathlib.Path(folder) / f"layout-{lay['seed']}-fpdf{'-balanced' if balance else ''}.pdf"
    pdf.output(str(path))
    if _overprinted(path):
        # Filled one after another, fpdf2 sets some bands of four columns over
        # the band after them: no reading order to hold such a page to.
        pytest.skip(f"fpdf2 draws layout {lay['seed']}'s words over one another")
    return path


def _overprinted(path):
    """Whether two words of a page stand more than half over one another, by
    pdftotext's boxes."""
    boxes = subprocess.run([need_tool("pdftotext", "poppler-utils"), "-bbox", str(path), "-"], check=True,
                           capture_output=True, text=True, timeout=300).stdout
    for page in boxes.split("<page ")[1:]:
        words = sorted([float(v) for v in m] for m in re.findall(
            r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)"', page))
        for k, (x0, y0, x1, y1) in enumerate(words):
            for a0, b0, a1, b1 in words[k + 1:]:
                if a0 >= x1:
                    break
                wide, high = min(x1, a1) - max(x0, a0), min(y1, b1) - max(y0, b0)
                if wide > 0 and high > 0 and wide * high > 0.5 * min((x1 - x0) * (y1 - y0), (a1 - a0) * (b1 - b0)):
                    return True
    return False


PRODUCERS = {"pdflatex": _latex_layout, "libreoffice": _libreoffice_layout, "groff-ps2pdf": _groff_layout,
             "reportlab": _reportlab_layout, "fpdf2": _fpdf_layout,
             "fpdf2-balanced": lambda folder, lay: _fpdf_layout(folder, lay, balance=True)}


def _expressible(producer, lay):
    # groff's ms keeps one count of columns a page (see _groff_layout).
    return producer != "groff-ps2pdf" or len({b["columns"] for b in lay["bands"]}) == 1


# The layouts of the fixed seeds still read out of order, and what goes wrong
# (a seed that finds one adds it here, its seed to LAYOUT_SEEDS).
OUT_OF_ORDER = {
    (4244, "fpdf2-balanced"): "fpdf2's balanced columns, a right-to-left run kept in words apart in one of them: "
                              "its words read left to right",
}

LAYOUT_CASES = [pytest.param(seed, producer, id=f"{seed}-{producer}",
                             marks=[pytest.mark.xfail(strict=True, reason=OUT_OF_ORDER[seed, producer])]
                             if (seed, producer) in OUT_OF_ORDER else [])
                for seed in LAYOUT_SEEDS for producer in PRODUCERS if _expressible(producer, layout(seed))]


# Of the producers only these shape a right-to-left run: pdflatex would need
# another engine, groff has no bidirectional reordering, and reportlab needs a
# bidi package the suite does not install.
RIGHT_TO_LEFT = {"libreoffice", "fpdf2", "fpdf2-balanced"}
# The others set their figures between paragraphs: LibreOffice's would need a
# frame anchored beside the text, groff's ms and fpdf2 have no side-by-side
# blocks but by hand.
BESIDE = {"pdflatex", "reportlab"}


@pytest.mark.parametrize("seed,producer", LAYOUT_CASES)
def test_a_generated_layout_reads_in_its_written_order(tmp_path, seed, producer):
    lay = layout(seed)
    if producer not in RIGHT_TO_LEFT:
        lay["rtl"] = ""
    if producer not in BESIDE:
        for band in lay["bands"]:
            band["beside"] = False
    path = PRODUCERS[producer](tmp_path, lay)
    if producer in NOTES_AT_COLUMN_FOOT and any(band["note"] for band in lay["bands"]):
        _reads_notes_at_their_columns(path, lay)
    else:
        _reads_in_order(path, written(lay))


# ms sets a note at the foot of the column its call stands in, drawn with that
# column: read there, not after the text as the source holds it.
NOTES_AT_COLUMN_FOOT = {"groff-ps2pdf"}


def _reads_notes_at_their_columns(path, lay):
    """Each note read whole after its call; the rest as written, and never
    fewer words in order than pdftotext's reading, its notes taken out where
    it reads them whole."""
    def apart(found, ours):
        for band in lay["bands"]:
            if not band["note"]:
                continue
            note = peer_words.words(band["note"])
            at = next((k for k in range(len(found) - len(note) + 1) if found[k:k + len(note)] == note), None)
            if not ours:
                found = found if at is None else found[:at] + found[at + len(note):]
                continue
            assert at is not None, f"{path.name}: the note {band['note']!r} is not read whole"
            call = peer_words.words(band["paragraphs"][0])[-3:]
            before = found[:at]
            assert any(before[k:k + 3] == call for k in range(len(before))), \
                f"{path.name}: the note {band['note']!r} is read before its call"
            found = before + found[at + len(note):]
        return found
    expected = peer_words.words(" ".join(w for w in written(lay) if w not in {b["note"] for b in lay["bands"]}))
    ours = apart(peer_words.words(re.sub(r"-\n", "", peer_words.module_text(nilvo.open("text:" + str(path))))), True)
    theirs = apart(peer_words.words(re.sub(r"-\n", "", peer_words.pdftotext_text(
        path, need_tool("pdftotext", "poppler-utils")))), False)
    share, peer = peer_words.in_order_share(expected, ours), peer_words.in_order_share(expected, theirs)
    assert share >= 0.97 and share >= peer, f"{path.name}: ours {share:.3f}, pdftotext {peer:.3f} (notes apart)"


# The smaller faults the issue met.

# fpdf2's cell runs the bidirectional algorithm and shapes each run (the
# right-to-left one drawn right to left, joined); its text columns shape a
# line that starts left to right as one left-to-right run of Latin script, so
# the Arabic letters stand unjoined in the order written, each its font's own
# glyph for the letter.
@pytest.mark.parametrize("how", ["cell", "text_columns"])
def test_fpdf2_s_shaped_arabic_run_holding_a_number_keeps_its_order(tmp_path, how):
    lines = ["Order 7 said الطلب رقم 42 وصل اليوم at noon."]
    need_module("uharfbuzz", "uharfbuzz")
    font = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    if not font.exists():
        missing("the font DejaVuSans.ttf", "the Debian package fonts-dejavu-core (scripts/deps.sh)")
    path = pdf_producers.fpdf_shaped(tmp_path, "number", lines, font, how)
    assert nilvo.open("text:" + str(path)).values("//line::") == lines


def test_a_right_to_left_run_libreoffice_stretches_by_kashidas_keeps_its_words_whole(tmp_path):
    # Seed 101's justified column line: LibreOffice stretches 'وصل' by two
    # kashidas of no text, drawn apart from the letters around them.
    lay = layout(101)
    lines = [" ".join(line.split()) for line in
             nilvo.open("text:" + str(_libreoffice_layout(tmp_path, lay))).values("//line::")]
    run = next(line for line in lines if "Order 101 said" in line)
    assert run.startswith("Order 101 said الطلب رقم") and run.endswith(" وصل"), run


def test_the_texts_of_two_libreoffice_cells_that_nearly_touch_are_two_words(tmp_path):
    # Cells of thin padding and no rules, the left one's text set flush right:
    # the two texts stand as near as letters of one word.
    pairs = [("copy", "Licensees"), ("grant", "Contributors"), ("notice", "Recipients")]
    automatic = ('<style:style style:name="T" style:family="table"><style:table-properties style:width="6cm" '
                 'table:align="left"/></style:style><style:style style:name="C" style:family="table-column">'
                 '<style:table-column-properties style:column-width="3cm"/></style:style>'
                 '<style:style style:name="D" style:family="table-cell"><style:table-cell-properties '
                 'fo:padding="0.03cm" fo:border="none"/></style:style><style:style style:name="R" '
                 'style:family="paragraph"><style:paragraph-properties fo:text-align="end"/></style:style>')
    rows = "".join(f'<table:table-row><table:table-cell table:style-name="D"><text:p text:style-name="R">{a}</text:p>'
                   f'</table:table-cell><table:table-cell table:style-name="D"><text:p>{b}</text:p></table:table-cell>'
                   "</table:table-row>" for a, b in pairs)
    body = ('<table:table table:name="T" table:style-name="T"><table:table-column table:style-name="C" '
            'table:number-columns-repeated="2"/>' + rows + "</table:table>")
    path = _soffice(tmp_path, "touch", _fodt(body, automatic=automatic))
    assert nilvo.open("text:" + str(path)).values("//line::") == [f"{a} {b}" for a, b in pairs]


def test_a_note_mark_in_the_right_column_of_a_two_column_scrartcl_is_a_word_of_its_own(tmp_path):
    texts = paragraphs(22, 6, 5)
    body = "\n\n".join(texts[:5]) + "\n\n" + texts[5] + r"\footnote{Of course the harbour keeps its own log.}"
    tools = {"pdflatex": need_tool("pdflatex", "texlive-latex-base")}
    source = (r"\documentclass[twocolumn]{scrartcl}\usepackage{lmodern}\usepackage[T1]{fontenc}\pagestyle{empty}"
              r"\begin{document}" + "\n" + body + "\n\\end{document}\n")
    path = pdf_producers.pdflatex(tmp_path, "note", source, tools)
    lines = nilvo.open("text:" + str(path)).values("//line::")
    assert lines[-1] == "1 Of course the harbour keeps its own log."
    _reads_in_order(path, texts + ["1 Of course the harbour keeps its own log."])
