"""The reading order of PDF pages the producers write: blocks of columns with
text above and under them (pdflatex's multicol, a LibreOffice section of
columns), right-to-left runs inside left-to-right lines, stacked scripts, and
ghostscript's spaced strings of one-letter words. The words are held against
the order they were written in, or against pdftotext's."""

import collections
import gzip
import pathlib
import random
import re

import pytest

import nilvo
import pdf_producers
import peer_words
from needs import missing, need_module, need_tool

OPENING = "Opening words before the first block."
ITEMS = [f"Item number {w} of the list." for w in "one two three four five".split()]


def _multicol(folder, seed, sentences_each, after, columns=2):
    """An opening line, a multicol block of `columns` paragraphs, then `after`: the PDF and its text as written."""
    paragraphs = pdf_producers.paragraphs(seed, columns, sentences_each)
    under = {"none": [], "line": ["A closing line below the columns."], "items": ITEMS,
             "text": pdf_producers.paragraphs(seed + 50, 3, 5)}[after]
    tail = ("\\begin{itemize}\n" + "".join(f"\\item {item}\n" for item in under) + "\\end{itemize}\n"
            if after == "items" else "\n\n".join(under) + "\n")
    source = (r"\documentclass{article}\usepackage{lmodern}\usepackage[T1]{fontenc}\usepackage{multicol}"
              r"\pagestyle{empty}\begin{document}" + f"\n{OPENING}\n\\begin{{multicols}}{{{columns}}}\n"
              + "\n\n".join(paragraphs) + "\n\\end{multicols}\n" + tail + "\\end{document}\n")
    tools = {"pdflatex": need_tool("pdflatex", "texlive-latex-recommended")}
    path = pdf_producers.pdflatex(folder, f"block-{columns}-{seed}-{sentences_each}-{after}", source, tools)
    return path, [OPENING] + paragraphs + under


def _in_order(path, written):
    ours = peer_words.words(re.sub(r"-\n", "", peer_words.module_text(nilvo.open("text:" + str(path)))))
    return peer_words.in_order_share(peer_words.words(" ".join(written)), ours)


@pytest.mark.parametrize("columns", [2, 3])
@pytest.mark.parametrize("sentences_each", [2, 3, 4, 6])
@pytest.mark.parametrize("after", ["none", "line", "items", "text"])
def test_a_block_of_columns_reads_column_by_column_whatever_stands_under_it(tmp_path, columns, sentences_each, after):
    # Three to eleven lines a column; under them nothing, a line, a list (its
    # bullets part each item's line) or paragraphs across the page (a wide
    # space parts some of their lines): the block's own lines show its
    # gutters, and what stands under it is read after the whole block.
    path, written = _multicol(tmp_path, 3, sentences_each, after, columns)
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
    # Where the strong letters at its two ends differ (a sentence ending in
    # the run; a right-to-left paragraph ending in English) it reads from the
    # side it is set from.
    tools = {"soffice": need_tool("soffice", "libreoffice-writer-nogui")}
    lines = [f"It reads {run} on the sign.", f"So {run} it was.", f"It ends with {run}."]
    from_right = [f"{run} in English words"]
    source = tmp_path / "sign.fodt"
    body = ("".join(f"<text:p>{line}</text:p>" for line in lines)
            + "".join(f'<text:p text:style-name="P1">{line}</text:p>' for line in from_right))
    automatic = ('<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties '
                 'style:writing-mode="rl-tb" fo:text-align="end"/></style:style>')
    source.write_text(pdf_producers._fodt(body, "", automatic), encoding="utf-8")
    path = pdf_producers.soffice(tmp_path, source, tools)
    assert nilvo.open("text:" + str(path)).values("//line::") == lines + from_right


SCRIPTS = r"The ions SO$_4^{2-}$ and NH$_4^+$ react, then $v_t = v_0 + a t$ holds."


@pytest.mark.parametrize("fonts", [r"\usepackage{lmodern}\usepackage[T1]{fontenc}", ""], ids=["lmodern", "cm"])
@pytest.mark.parametrize("before", ["", r"\textls[200]{Letterspaced heading words}"], ids=["alone", "after-spaced"])
def test_stacked_scripts_stay_in_their_line(tmp_path, fonts, before):
    # The moves up and down a script makes come back to the baseline but for
    # a rounding of their 32-bit numbers: the text after them is the line's.
    tools = {"pdflatex": need_tool("pdflatex", "texlive-latex-recommended")}
    source = (r"\documentclass{article}" + fonts + r"\usepackage{microtype}\pagestyle{empty}\begin{document}"
              + f"\n{before}\n\n{SCRIPTS}\n\n" + r"Then $x_i^2$ and $a^{n}_{k}$ close the line." + "\n\\end{document}\n")
    path = pdf_producers.pdflatex(tmp_path, "scripts", source, tools)
    lines = nilvo.open("text:" + str(path)).values("//line::")
    assert lines[-1] == "Then x2i and ank close the line."
    # Stacked at one place, the two scripts come in either order.
    assert re.fullmatch(r"The ions SO(42−|2−4) and NH(\+4|4\+) react, then vt = v0 \+ at holds\.", lines[-2])
    assert len(lines) == (3 if before else 2)


def _one_letter_words(seed, count=6):
    # Sentences that start with "A", "I" or "O" and hold "a" or "I": where
    # ghostscript sets a justified line's gaps around them as character spacing.
    pick = random.Random(seed)
    out = []
    for _ in range(count):
        sentences = []
        for _ in range(8):
            words = [pick.choice(pdf_producers.WORDS) for _ in range(pick.randint(4, 12))]
            if pick.random() < 0.5:
                words[0] = pick.choice(["A", "I", "O"])
            if pick.random() < 0.5:
                words.insert(pick.randint(1, len(words) - 1), pick.choice(["a", "I"]))
            sentences.append(" ".join(words).capitalize().replace(" i ", " I ") + ".")
        out.append(" ".join(sentences))
    return out


def _glued(path):
    """Our words that pdftotext's reading lacks (two words read as one)."""
    ours = collections.Counter(peer_words.words(re.sub(r"-\n", "", peer_words.module_text(nilvo.open("text:" + str(path))))))
    peer = collections.Counter(peer_words.words(re.sub(r"-\n", "", peer_words.pdftotext_text(path, need_tool("pdftotext", "poppler-utils")))))
    return dict(ours - peer)


@pytest.mark.parametrize("macros", ["-ms", "-man"])
@pytest.mark.parametrize("seed", [5, 6, 7])
def test_ghostscript_parts_one_letter_words_in_spaced_strings(tmp_path, macros, seed):
    # "2.63 Tc (.AP) Tj 0 Tc 20.39 0 Td": a run of one-letter words in one
    # string under word-wide spacing, the next string set back at (or a
    # kerning off) its last glyph's own end, in the same font or another.
    tools = {"groff": need_tool("groff", "groff"), "ps2pdf": need_tool("ps2pdf", "ghostscript")}
    head = ".TH TOOL 1\n.SH DESCRIPTION\n" if macros == "-man" else ""
    source = head + "".join(f".PP\n{text}\n" for text in _one_letter_words(seed))
    path = pdf_producers._groff_ps2pdf(tmp_path, tools, f"letters-{seed}", source, macros)
    assert _glued(path) == {}


def test_a_debian_manual_page_parts_a_word_before_a_font_change(tmp_path):
    # make.1: "invokes a" then "sub-make" in bold: ". . . 2.839 Tc (sa) Tj 0 Tc /R9 10 Tf 14.0078 0 Td".
    page = pathlib.Path("/usr/share/man/man1/make.1.gz")
    if not page.exists():
        missing("make's manual page", "the Debian package make (scripts/deps.sh)")
    tools = {"groff": need_tool("groff", "groff"), "ps2pdf": need_tool("ps2pdf", "ghostscript")}
    pdf_producers._groff_ps2pdf(tmp_path, tools, "make", gzip.decompress(page.read_bytes()).decode(), "-man")
    assert _glued(tmp_path / "make.pdf") == {}


def test_fpdf2_s_shaped_right_to_left_run_keeps_its_sentence_s_order(tmp_path):
    # fpdf2 shapes the run (harfbuzz) and draws its glyphs as they stand.
    need_module("uharfbuzz", "uharfbuzz")
    font = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    if not font.exists():
        missing("the font DejaVuSans.ttf", "the Debian package fonts-dejavu-core (scripts/deps.sh)")
    lines = ["It reads المنارة تقف عند طرف الميناء on the sign.", "It reads המגדלור עומד ליד הנמל on the sign."]
    path = pdf_producers.fpdf_shaped(tmp_path, "shaped", lines, font)
    assert nilvo.open("text:" + str(path)).values("//line::") == lines


@pytest.mark.parametrize("columns", [2, 3])
@pytest.mark.parametrize("sentences_each", [2, 4])
def test_lines_over_a_block_of_columns_read_before_it(tmp_path, columns, sentences_each):
    # Five lines set at the right over the block stand in its last column's
    # place (in three columns as wide as its lines): read before the block.
    above = [f"Line {w} at the right." for w in "one two three four five".split()]
    paragraphs = pdf_producers.paragraphs(4, columns, sentences_each)
    source = (r"\documentclass{article}\usepackage{lmodern}\usepackage[T1]{fontenc}\usepackage{multicol}"
              r"\pagestyle{empty}\begin{document}" + "\n\\begin{flushright}" + "\\\\".join(above) + "\\end{flushright}\n"
              + f"\\begin{{multicols}}{{{columns}}}\n" + "\n\n".join(paragraphs) + "\n\\end{multicols}\n\\end{document}\n")
    tools = {"pdflatex": need_tool("pdflatex", "texlive-latex-recommended")}
    path = pdf_producers.pdflatex(tmp_path, f"over-{columns}-{sentences_each}", source, tools)
    assert nilvo.open("text:" + str(path)).values("//line::")[:5] == above
    assert _in_order(path, above + paragraphs) >= 0.99
