"""Writes the PDF files the page-text tests read, with real tools: reportlab
(Debian python3-reportlab, run by /usr/bin/python3) writes pages in standard
Type1 fonts, in an embedded DejaVu subset (fonts-dejavu-core; a ToUnicode map)
and in CID fonts without a map (under Unicode and other predefined CMaps), Hebrew placed glyph by glyph where
python-bidi (python3-bidi) puts it, and standard fonts in their named
encodings (also with resources inherited from the page tree); ghostscript's ps2pdf turns a short PostScript
program into a PDF whose DejaVu font (found through fontconfig) is embedded
with a ToUnicode map. Run it from anywhere: python3 make.py
[--pages N OUT] (the long report the bench reads; --glyph-pages and
--hebrew-pages write it glyph by glyph, in Latin and in Hebrew)."""

import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).parent
CASES = HERE.parent.parent.parent / "nilvo-python" / "tests" / "cases" / "data"
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

FONTS = r"""
import sys
from reportlab.pdfgen import canvas
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfbase.cidfonts import UnicodeCIDFont
pdfmetrics.registerFont(TTFont("DejaVu", sys.argv[2]))
pdfmetrics.registerFont(UnicodeCIDFont("HeiseiMin-W3"))
c = canvas.Canvas(sys.argv[1], invariant=1)
c.setFont("Helvetica", 12)
c.drawString(72, 720, "Quarterly report")
c.drawString(300, 700, "right")
c.drawString(72, 700, "left")
c.setFont("Times-Roman", 10)
c.drawString(72, 680, "Caf\u00e9 au lait")
c.showPage()
c.setFont("DejaVu", 12)
c.drawString(72, 720, "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u043a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430")
c.drawString(72, 700, "Caf\u00e9 \u2014 na\u00efve")
c.showPage()
c.setFont("HeiseiMin-W3", 12)
c.drawString(72, 720, "\u65e5\u672c\u8a9e")
c.showPage()
c.save()
"""

REPORT = r"""
import sys
from reportlab.pdfgen import canvas
c = canvas.Canvas(sys.argv[1], invariant=1)
for p in range(int(sys.argv[2])):
    c.setFont("Helvetica", 10)
    for i in range(40):
        c.drawString(72, 750 - 16 * i, "Page %d line %d of the long report, with some words" % (p + 1, i + 1))
    c.showPage()
c.save()
"""

# The report's lines drawn one glyph a text-showing operator, each where its
# width puts it.
GLYPHS = r"""
import sys
from reportlab.pdfgen import canvas
from reportlab.pdfbase.pdfmetrics import stringWidth
c = canvas.Canvas(sys.argv[1], invariant=1)
for p in range(int(sys.argv[2])):
    c.setFont("Helvetica", 10)
    for i in range(40):
        x = 72
        for ch in "Page %d line %d of the long report, with some words" % (p + 1, i + 1):
            if ch != " ":
                c.drawString(x, 750 - 16 * i, ch)
            x += stringWidth(ch, "Helvetica", 10)
    c.showPage()
c.save()
"""

# Hebrew lines set flush right and drawn glyph by glyph in reading order (the
# rightmost first), 40 a page, in an embedded DejaVu subset.
HEBREW_PAGES = r"""
import sys
from reportlab.pdfgen import canvas
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfbase.pdfmetrics import stringWidth
pdfmetrics.registerFont(TTFont("DejaVu", sys.argv[3]))
words = ("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05e1\u05e4\u05e8 \u05d8\u05d5\u05d1 "
         "\u05de\u05d0\u05d5\u05d3 \u05d1\u05d9\u05ea \u05d9\u05dc\u05d3 \u05d0\u05d5\u05e8").split()
c = canvas.Canvas(sys.argv[1], invariant=1)
for p in range(int(sys.argv[2])):
    c.setFont("DejaVu", 10)
    for i in range(40):
        text = " ".join(words[(p + i + k) % len(words)] for k in range(7))
        x = 540
        for ch in text:
            x -= stringWidth(ch, "DejaVu", 10)
            if ch != " ":
                c.drawString(x, 750 - 16 * i, ch)
    c.showPage()
c.save()
"""

# Three pages, the second without text; no outline.
PLAIN = r"""
import sys
from reportlab.pdfgen import canvas
c = canvas.Canvas(sys.argv[1], invariant=1)
c.setFont("Helvetica", 12)
c.drawString(72, 720, "Plain first line")
c.drawString(72, 700, "Plain second line")
c.showPage()
c.showPage()
c.setFont("Helvetica", 12)
c.drawString(72, 720, "Third page text")
c.drawString(72, 690.5, "Lower on page three")
c.showPage()
c.save()
"""

# Bookmarks at levels 0-2: an /XYZ destination with a top, one with /Fit and
# one with /FitH; a line above the first bookmark goes to the root.
OUTLINED = r"""
import sys
from reportlab.pdfgen import canvas
c = canvas.Canvas(sys.argv[1], invariant=1)
c.setFont("Helvetica", 12)
c.drawString(72, 750, "Before any section")
c.drawString(72, 720, "Intro heading")
c.drawString(72, 700, "Intro body")
c.bookmarkPage("intro", fit="XYZ", left=0, top=720)
c.addOutlineEntry("Intro", "intro", level=0)
c.showPage()
c.setFont("Helvetica", 12)
c.drawString(72, 720, "Details text")
c.bookmarkPage("details", fit="Fit")
c.addOutlineEntry("Details", "details", level=1)
c.showPage()
c.setFont("Helvetica", 12)
c.drawString(72, 720, "Deep text")
c.bookmarkPage("deep", fit="FitH", top=720)
c.addOutlineEntry("Deep", "deep", level=2)
c.showPage()
c.setFont("Helvetica", 12)
c.drawString(72, 720, "Closing text")
c.bookmarkPage("end", fit="XYZ", left=0, top=730)
c.addOutlineEntry("Closing", "end", level=0)
c.showPage()
c.save()
"""

# Standard fonts in the three named encodings (reportlab writes /Encoding
# /WinAnsiEncoding, /MacRomanEncoding, /StandardEncoding), and an outline
# title that reportlab writes in PDFDocEncoding. inherited.pdf is the same
# page with its /Resources moved up to the /Pages node (a qpdf QDF edit).
ENCODINGS = r"""
import sys
from reportlab.pdfgen import canvas
from reportlab.pdfbase import pdfmetrics
pdfmetrics.registerFont(pdfmetrics.Font("Times-Mac", "Times-Roman", "MacRomanEncoding"))
pdfmetrics.registerFont(pdfmetrics.Font("Courier-Std", "Courier", "StandardEncoding"))
c = canvas.Canvas(sys.argv[1], invariant=1)
c.setFont("Helvetica", 12)
c.drawString(72, 720, "Na\u00efve caf\u00e9 \u2014 \u201cquoted\u201d it\u2019s \u20ac5")
c.bookmarkPage("p1")
c.addOutlineEntry("It\u2019s \u201cquoted\u201d caf\u00e9", "p1", level=0)
c.setFont("Times-Mac", 12)
c.drawString(72, 700, "Mac fa\u00e7ade \u0153uvre Stra\u00dfe \u2013 \u2020")
c.setFont("Courier-Std", 12)
c.drawString(72, 680, "Standard \u2018single\u2019 \u00a1hola! \ufb01ne Stra\u00dfe")
c.showPage()
c.save()
"""

# One character per drawString at its advance, as generators that place each
# glyph write: spaces drawn on the first line, left as gaps on the second.
SPACED = r"""
import sys
from reportlab.pdfgen import canvas
from reportlab.pdfbase.pdfmetrics import stringWidth
c = canvas.Canvas(sys.argv[1], invariant=1)
def spaced(y, text, font, size, draw_spaces):
    c.setFont(font, size)
    x = 72
    for ch in text:
        if ch != " " or draw_spaces:
            c.drawString(x, y, ch)
        x += stringWidth(ch, font, size)
spaced(720, "Example document", "Helvetica", 12, True)
spaced(700, "Spaces left as gaps here", "Times-Roman", 11, False)
c.showPage()
c.save()
"""

# Two columns under a title across both (reportlab frames), as a journal page
# is set: the left column's lines share their heights with the right's.
COLUMNS = r"""
import sys
from reportlab.platypus import BaseDocTemplate, Frame, PageTemplate, Paragraph, FrameBreak
from reportlab.lib.styles import getSampleStyleSheet
from reportlab.lib.pagesizes import letter
styles = getSampleStyleSheet()
doc = BaseDocTemplate(sys.argv[1], pagesize=letter, invariant=1)
w, h = letter
title = Frame(72, h - 130, w - 144, 50, id="title")
left = Frame(72, 72, (w - 144) / 2 - 9, h - 210, id="left")
right = Frame(72 + (w - 144) / 2 + 9, 72, (w - 144) / 2 - 9, h - 210, id="right")
doc.addPageTemplates([PageTemplate(id="two", frames=[title, left, right])])
words = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau "
         "upsilon phi chi psi omega").split()
story = [Paragraph("A title across both columns", styles["Title"]), FrameBreak()]
for n in range(1, 15):
    text = " ".join(words[(n + i) % len(words)] for i in range(40))
    story.append(Paragraph("Paragraph %d. %s." % (n, text), styles["BodyText"]))
doc.build(story)
"""


# Hebrew lines drawn one glyph at a time where python-bidi (Debian
# python3-bidi) places them: some glyph by glyph in reading order (the
# rightmost first), some left to right; brackets drawn as their mirror
# images; then three words, each one string, drawn in reading order.
# hebrew-columns.pdf: two columns of numbered Hebrew lines under a title, each
# line set flush right in its column and drawn glyph by glyph in reading
# order, the right column first.
HEBREW = r"""
import sys
from bidi import algorithm as bidi
from reportlab.pdfgen import canvas
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfbase.pdfmetrics import stringWidth
pdfmetrics.registerFont(TTFont("DejaVu", sys.argv[2]))

def visual(text):
    # (index in the text, character as drawn), left to right.
    storage = bidi.get_empty_storage()
    storage["base_level"] = bidi.get_base_level(text, False)
    storage["base_dir"] = ("L", "R")[storage["base_level"]]
    bidi.get_embedding_levels(text, storage, False, False)
    for i, ch in enumerate(storage["chars"]):
        ch["index"] = i
    for step in (bidi.explicit_embed_and_overrides, bidi.resolve_weak_types, bidi.resolve_neutral_types,
                 bidi.resolve_implicit_levels, bidi.reorder_resolved_levels, bidi.apply_mirroring):
        step(storage, False)
    return [(ch["index"], ch["ch"]) for ch in storage["chars"]]

c = canvas.Canvas(sys.argv[1], invariant=1)
c.setFont("DejaVu", 12)
LINES = [
    ("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", True),
    ("\u05de\u05d7\u05d9\u05e8 120 \u05e9\u05e7\u05dc", False),
    ("(\u05e9\u05dc\u05d5\u05dd) \u05e2\u05d5\u05dc\u05dd", True),
    ("\u05d4\u05e1\u05e4\u05e8 Python 3 \u05d7\u05d3\u05e9", False),
    ("\u05db\u05ea\u05d5\u05d1 [\u05d0] \u05d5{\u05d1} <\u05d2>", True),
    ("Hello \u05e9\u05dc\u05d5\u05dd world", False),
    ("12.5% \u05de\u05ea\u05d5\u05da 300", True),
    ("\u05d0\u05d1\u05d2 1,234.56 \u05d3\u05d4\u05d5", False),
]
y = 720
for text, reading in LINES:
    placed = []
    x = 72
    for index, ch in visual(text):
        placed.append((index, x, ch))
        x += stringWidth(ch, "DejaVu", 12)
    if reading:
        placed.sort()
    for _, x, ch in placed:
        if ch != " ":
            c.drawString(x, y, ch)
    y -= 20
words = "\u05e1\u05e4\u05e8 \u05d8\u05d5\u05d1 \u05de\u05d0\u05d5\u05d3".split()
x = 72 + stringWidth(" ".join(words), "DejaVu", 12)
for w in words:
    drawn = w[::-1]
    x -= stringWidth(drawn, "DejaVu", 12)
    c.drawString(x, y, drawn)
    x -= stringWidth(" ", "DejaVu", 12)
c.showPage()
c.save()

c = canvas.Canvas(sys.argv[3], invariant=1)
words = ("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05e1\u05e4\u05e8 \u05d8\u05d5\u05d1 "
         "\u05de\u05d0\u05d5\u05d3 \u05d1\u05d9\u05ea \u05d9\u05dc\u05d3 \u05d0\u05d5\u05e8 "
         "\u05de\u05d9\u05dd \u05e2\u05e5 \u05d9\u05d5\u05dd \u05dc\u05d9\u05dc\u05d4").split()
def flush_right(right, y, text, size):
    c.setFont("DejaVu", size)
    placed = []
    x = right - stringWidth(text, "DejaVu", size)
    for index, ch in visual(text):
        placed.append((index, x, ch))
        x += stringWidth(ch, "DejaVu", size)
    for _, x, ch in sorted(placed):
        if ch != " ":
            c.drawString(x, y, ch)
def lines(first, count, width):
    out, n = [], first
    for _ in range(count):
        line = []
        while stringWidth(" ".join(line + [words[n % len(words)]]), "DejaVu", 10) < width:
            line.append(words[n % len(words)])
            n += 1
        out.append(" ".join(line))
    return out
flush_right(540, 720, "\u05db\u05d5\u05ea\u05e8\u05ea \u05de\u05e2\u05dc \u05e9\u05ea\u05d9 "
            "\u05d4\u05e2\u05de\u05d5\u05d3\u05d5\u05ea", 16)
for column, right in enumerate([540, 300]):
    for i, text in enumerate(lines(column * 5, 12, 190)):
        flush_right(right, 690 - 14 * i, "%d %s" % (column * 12 + i + 1, text), 10)
c.showPage()
c.save()
"""

# Three columns under a title across them (reportlab frames), the third
# column shorter than the others.
COLUMNS3 = r"""
import sys
from reportlab.platypus import BaseDocTemplate, Frame, PageTemplate, Paragraph, FrameBreak
from reportlab.lib.styles import getSampleStyleSheet
from reportlab.lib.pagesizes import letter
styles = getSampleStyleSheet()
doc = BaseDocTemplate(sys.argv[1], pagesize=letter, invariant=1)
w, h = letter
gutter = 14
column = (w - 144 - 2 * gutter) / 3
title = Frame(72, h - 130, w - 144, 50, id="title")
frames = [Frame(72 + i * (column + gutter), 72, column, h - 210, id="c%d" % i) for i in range(3)]
doc.addPageTemplates([PageTemplate(id="three", frames=[title] + frames)])
words = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau "
         "upsilon phi chi psi omega").split()
story = [Paragraph("A title across three columns", styles["Title"]), FrameBreak()]
for n in range(1, 19):
    text = " ".join(words[(n + i) % len(words)] for i in range(30))
    story.append(Paragraph("Paragraph %d. %s." % (n, text), styles["BodyText"]))
doc.build(story)
"""

# reportlab's CID fonts under predefined CMaps that are neither Identity nor
# Unicode (the CMap files from poppler-data): each line's text given in the
# CMap's own encoding, one byte a code for ASCII and two for the rest.
PREDEFINED = r"""
import sys
from reportlab import rl_config
rl_config.CMapSearchPath = ["/usr/share/poppler/cMap/Adobe-" + o for o in ("Japan1", "GB1", "CNS1", "Korea1")]
from reportlab.pdfbase.cidfonts import CIDFont
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfgen import canvas
c = canvas.Canvas(sys.argv[1], invariant=1)
y = 720
for face, cmap, codec, text in [
        ("HeiseiMin-W3", "90ms-RKSJ-H", "cp932", "\u3042\u3044\u3046\u3048\u304a ABC \u65e5\u672c\u8a9e"),
        ("HeiseiMin-W3", "EUC-H", "euc_jp", "\u6771\u4eac 2024"),
        ("STSong-Light", "GBK-EUC-H", "gbk", "\u4e2d\u56fd\u996e\u6599\u6709\u9650\u516c\u53f8"),
        ("MSung-Light", "ETen-B5-H", "big5", "\u81fa\u5317\u5e02 101"),
        ("HYSMyeongJo-Medium", "KSCms-UHC-H", "cp949", "\ud55c\uad6d\uc5b4 \ud14c\uc2a4\ud2b8")]:
    font = CIDFont(face, cmap)
    pdfmetrics.registerFont(font)
    c.setFont(font.fontName, 12)
    c.drawString(72, y, text.encode(codec).decode("latin-1"))
    y -= 20
c.showPage()
c.save()
"""

def move_resources_up(source, target):
    """The page's in-place /Resources moved to its /Pages node."""
    with tempfile.TemporaryDirectory() as tmp:
        qdf = pathlib.Path(tmp) / "q.pdf"
        subprocess.run(["qpdf", "--qdf", "--static-id", str(source), str(qdf)], check=True)
        text = qdf.read_bytes()
        start = text.index(b"  /Resources <<\n")
        end = text.index(b"\n  >>\n", start) + len(b"\n  >>\n")
        block = text[start:end]
        text = text[:start] + text[end:]
        assert text.count(b"  /Type /Pages\n") == 1
        text = text.replace(b"  /Type /Pages\n", block + b"  /Type /Pages\n")
        with open(target, "wb") as out:
            subprocess.run(["fix-qdf"], input=text, stdout=out, check=True)


POSTSCRIPT = b"""%!PS
/DejaVuSans findfont 14 scalefont setfont
72 720 moveto (Ghostscript page text) show
72 690 moveto (Second line here) show
/Times-Roman findfont 12 scalefont setfont
72 660 moveto (Bold words) show
showpage
"""


# TeX's own fonts as pdfTeX and dvips write them: Computer Modern Type 1 with
# no ToUnicode map (the program's built-in OT1 encoding names its glyphs), and
# bitmap fonts (Type 3, glyphs named "a65": T1 EC fonts where cm-super is not
# installed, OT1 once cmr10's Type 1 is unmapped). SOURCE_DATE_EPOCH and an
# empty trailer ID keep the files the same from run to run.
TEX_TEXT = r"""A specific office offers affluent ``quoted'' fish -- and---more. Na\"ive caf\'e r\^ole fj\"ord.
"""
TEX_BUILTIN = r"\pdfgentounicode=0 \pdftrailerid{} \documentclass{article}\begin{document}" + TEX_TEXT + r"\end{document}"
TEX_BITMAP = (r"\pdfmapline{-cmr10} \pdftrailerid{} \documentclass{article}\usepackage[T1]{fontenc}\begin{document}"
              + TEX_TEXT + r"\newpage\fontencoding{OT1}\selectfont " + TEX_TEXT + r"\end{document}")


def tex_files():
    env = dict(__import__("os").environ, SOURCE_DATE_EPOCH="1700000000", FORCE_SOURCE_DATE="1")
    for source, name in [(TEX_BUILTIN, "tex-builtin.pdf"), (TEX_BITMAP, "tex-bitmap.pdf")]:
        with tempfile.TemporaryDirectory() as tmp:
            (pathlib.Path(tmp) / "doc.tex").write_text(source)
            subprocess.run(["pdflatex", "-interaction=nonstopmode", "doc.tex"], cwd=tmp, env=env, check=True,
                           stdout=subprocess.DEVNULL)
            shutil.copy(pathlib.Path(tmp) / "doc.pdf", HERE / name)
            shutil.copy(HERE / name, CASES / name)


# The same words as other producers write them: groff's own PDF writer and
# its PostScript through ghostscript, dvips's Type 1 and bitmap fonts
# through ghostscript, and LibreOffice's text export.
PRODUCER_TEXT = "A specific office offers affluent fish, na\u00efve caf\u00e9 r\u00f4le \u2014 \u201cquoted\u201d fine."
GROFF = ".PP\nA specific office offers affluent fish, na\\[:i]ve caf\\['e] r\\[^o]le \\[em] \\[lq]quoted\\[rq] fine.\n"
DVIPS = r"\documentclass{article}%s\begin{document}A specific office offers affluent fish. ``Quoted'' fine.\end{document}"


def producer_files():
    with tempfile.TemporaryDirectory() as tmp:
        top = pathlib.Path(tmp)
        (top / "doc.ms").write_text(GROFF)
        with open(HERE / "groff.pdf", "wb") as out:
            subprocess.run(["groff", "-ms", "-Tpdf", "doc.ms"], cwd=tmp, stdout=out, check=True)
        with open(top / "doc.ps", "wb") as out:
            subprocess.run(["groff", "-ms", "-Tps", "doc.ms"], cwd=tmp, stdout=out, check=True)
        subprocess.run(["ps2pdf", "-dDeterministic", "doc.ps", str(HERE / "groff-ps.pdf")], cwd=tmp, check=True)
        for fontenc, name in [("", "dvips.pdf"), (r"\usepackage[T1]{fontenc}", "dvips-bitmap.pdf")]:
            (top / "tex.tex").write_text(DVIPS % fontenc)
            subprocess.run(["latex", "-interaction=nonstopmode", "tex.tex"], cwd=tmp, check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["dvips", "-q", "-o", "tex.ps", "tex.dvi"], cwd=tmp, check=True)
            subprocess.run(["ps2pdf", "-dDeterministic", "tex.ps", str(HERE / name)], cwd=tmp, check=True)
        (top / "office.txt").write_text(PRODUCER_TEXT + "\n")
        subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", tmp, str(top / "office.txt")],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copy(top / "office.pdf", HERE / "libreoffice.pdf")
    shutil.copy(HERE / "groff.pdf", CASES / "groff.pdf")


def system_python():
    system = shutil.which("python3", path="/usr/bin")
    if system is None:
        sys.exit("needs /usr/bin/python3 with reportlab")
    return system


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--pages":
        subprocess.run([system_python(), "-c", REPORT, sys.argv[3], sys.argv[2]], check=True)
        return
    if len(sys.argv) == 4 and sys.argv[1] == "--glyph-pages":
        subprocess.run([system_python(), "-c", GLYPHS, sys.argv[3], sys.argv[2]], check=True)
        return
    if len(sys.argv) == 4 and sys.argv[1] == "--hebrew-pages":
        subprocess.run([system_python(), "-c", HEBREW_PAGES, sys.argv[3], sys.argv[2], DEJAVU], check=True)
        return
    subprocess.run([system_python(), "-c", FONTS, str(HERE / "fonts.pdf"), DEJAVU], check=True)
    subprocess.run([system_python(), "-c", REPORT, str(HERE / "report.pdf"), "3"], check=True)
    for script, name in [(PLAIN, "plain.pdf"), (OUTLINED, "outlined.pdf"), (ENCODINGS, "encodings.pdf"),
                         (SPACED, "spaced.pdf"), (COLUMNS, "columns.pdf"),
                         (COLUMNS3, "columns3.pdf"), (PREDEFINED, "predefined.pdf")]:
        subprocess.run([system_python(), "-c", script, str(HERE / name)], check=True)
    subprocess.run([system_python(), "-c", HEBREW, str(HERE / "hebrew.pdf"), DEJAVU, str(HERE / "hebrew-columns.pdf")],
                   check=True)
    move_resources_up(HERE / "encodings.pdf", HERE / "inherited.pdf")
    for name in ("encodings.pdf", "inherited.pdf", "spaced.pdf", "fonts.pdf", "columns.pdf", "hebrew.pdf",
                 "columns3.pdf", "hebrew-columns.pdf", "predefined.pdf"):
        shutil.copy(HERE / name, CASES / name)
    with tempfile.TemporaryDirectory() as tmp:
        ps = pathlib.Path(tmp) / "page.ps"
        ps.write_bytes(POSTSCRIPT)
        subprocess.run(["ps2pdf", "-dDeterministic", str(ps), str(HERE / "ghostscript.pdf")], check=True)
    tex_files()
    producer_files()


if __name__ == "__main__":
    main()
