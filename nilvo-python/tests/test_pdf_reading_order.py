"""The reading order of PDF pages the producers write: blocks of columns of
any length with text above and under them (pdflatex's multicol, a
LibreOffice section of columns), and right-to-left runs inside left-to-right
lines. The words are held against the order they were written in."""

import re

import pytest

import nilvo
import pdf_producers
import peer_words
from needs import need_tool

OPENING = "Opening words before the first block."
ITEMS = [f"Item number {w} of the list." for w in "one two three four five".split()]


def _multicol(folder, seed, sentences_each, after):
    """An opening line, a multicol block of two paragraphs, then `after`: the PDF and its text as written."""
    paragraphs = pdf_producers.paragraphs(seed, 2, sentences_each)
    under = {"none": [], "line": ["A closing line below the columns."], "items": ITEMS,
             "text": pdf_producers.paragraphs(seed + 50, 3, 5)}[after]
    tail = ("\\begin{itemize}\n" + "".join(f"\\item {item}\n" for item in under) + "\\end{itemize}\n"
            if after == "items" else "\n\n".join(under) + "\n")
    source = (r"\documentclass{article}\usepackage{lmodern}\usepackage[T1]{fontenc}\usepackage{multicol}"
              r"\pagestyle{empty}\begin{document}" + f"\n{OPENING}\n\\begin{{multicols}}{{2}}\n"
              + "\n\n".join(paragraphs) + "\n\\end{multicols}\n" + tail + "\\end{document}\n")
    tools = {"pdflatex": need_tool("pdflatex", "texlive-latex-recommended")}
    path = pdf_producers.pdflatex(folder, f"block-{seed}-{sentences_each}-{after}", source, tools)
    return path, [OPENING] + paragraphs + under


def _in_order(path, written):
    ours = peer_words.words(re.sub(r"-\n", "", peer_words.module_text(nilvo.open("text:" + str(path)))))
    return peer_words.in_order_share(peer_words.words(" ".join(written)), ours)


@pytest.mark.parametrize("sentences_each", [3, 4, 6])
@pytest.mark.parametrize("after", ["none", "line", "items", "text"])
def test_a_block_of_columns_reads_column_by_column_whatever_stands_under_it(tmp_path, sentences_each, after):
    # Five to eleven lines a column; under them nothing, a line, a list (its
    # bullets part each item's line) or paragraphs across the page (a wide
    # space parts some of their lines): the block's own lines show its gutter,
    # and what stands under it is read after the whole block.
    path, written = _multicol(tmp_path, 3, sentences_each, after)
    assert _in_order(path, written) >= 0.99


def _section_fodt(folder, seed, styles):
    body = ("<text:p>A line above the section.</text:p>\n"
            '<text:section text:style-name="Sect1" text:name="Columns">'
            + "".join(f"<text:p>{p}</text:p>" for p in pdf_producers.paragraphs(seed, 3, 4))
            + "</text:section>\n<text:p>Closing words here.</text:p>")
    automatic = ('<style:style style:name="Sect1" style:family="section"><style:section-properties>'
                 '<style:columns fo:column-count="2" fo:column-gap="0.5cm"/></style:section-properties></style:style>')
    path = folder / f"section-{seed}-{'spaced' if styles else 'plain'}.fodt"
    path.write_text(pdf_producers._fodt(body, styles, automatic), encoding="utf-8")
    return path


@pytest.mark.parametrize("seed", [3, 4, 6])
@pytest.mark.parametrize("spaced", [False, True], ids=["default-style", "spaced"])
def test_a_line_under_a_section_of_columns_reads_after_it(tmp_path, seed, spaced):
    # In the default paragraph style the closing line stands a line under the
    # columns' last lines, with no more space than between them.
    styles = ('<style:style style:name="Standard" style:family="paragraph"><style:paragraph-properties '
              'fo:margin-top="0cm" fo:margin-bottom="0.247cm"/></style:style>') if spaced else ""
    tools = {"soffice": need_tool("soffice", "libreoffice-writer-nogui")}
    path = pdf_producers.soffice(tmp_path, _section_fodt(tmp_path, seed, styles), tools)
    lines = nilvo.open("text:" + str(path)).values("//line::")
    assert lines[0] == "A line above the section."
    assert lines[-1] == "Closing words here."
    written = ["A line above the section."] + pdf_producers.paragraphs(seed, 3, 4) + ["Closing words here."]
    assert _in_order(path, written) >= 0.99


@pytest.mark.parametrize("run", ["المنارة تقف عند طرف الميناء", "המגדלור עומד ליד הנמל",
                                 "الميناء", "\u05e9\u05dc\u05d5\u05dd"])
def test_a_left_to_right_line_holding_a_right_to_left_run_keeps_its_order(tmp_path, run):
    # Longer runs hold more right-to-left letters than the sentence holds
    # left-to-right ones: the line's first strong letter gives its direction.
    tools = {"soffice": need_tool("soffice", "libreoffice-writer-nogui")}
    lines = [f"It reads {run} on the sign.", f"So {run} it was."]
    source = tmp_path / "sign.fodt"
    source.write_text(pdf_producers._fodt("".join(f"<text:p>{line}</text:p>" for line in lines)), encoding="utf-8")
    path = pdf_producers.soffice(tmp_path, source, tools)
    assert nilvo.open("text:" + str(path)).values("//line::") == lines
