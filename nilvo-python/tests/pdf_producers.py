"""PDF files written by the producers real documents come from: pdflatex (one
column, two columns with microtype, pandoc's template, multicol, letter
spacing and maths), LibreOffice (from a flat ODT with a link, one with letter
spacing, a right-to-left run and a section of columns, and from pandoc's ODT
and DOCX), groff's PDF device, ghostscript's ps2pdf of groff's PostScript (ms,
two columns with notes, and a manual page) and of hand-written PostScript,
and reportlab and fpdf2 (letter-spaced lines). Each writer takes a folder and
returns the PDF's path; the tools are named by the caller's `tools` map
(name -> path), so the tests can ask for each with need_tool and
bench/pdf_words.py can run them all. The texts are drawn from a seeded word
list: the same seed writes the same words."""

import os
import pathlib
import random
import subprocess

WORDS = ("the river stone light morning harbour window garden letter silver winter quietly across ancient "
         "northern valley measured against careful reading people often forget office official efficient "
         "fluffy affinity baffled difficult first final field offer suffix shuffle waffle muffin").split()


def sentences(seed, count, length=12):
    """`count` sentences of `length` words each, from the word list by `seed`."""
    pick = random.Random(seed)
    out = []
    for _ in range(count):
        words = [pick.choice(WORDS) + ("," if pick.random() < 0.08 else "") for _ in range(length)]
        words[0] = words[0].capitalize()
        out.append(" ".join(words).rstrip(",") + ".")
    return out


def paragraphs(seed, count, sentences_each=6):
    return [" ".join(sentences(seed * 1000 + p, sentences_each)) for p in range(count)]


def _tool(tools, name):
    return tools.get(name, name)


def _run(args, folder, timeout=300):
    subprocess.run(args, cwd=folder, check=True, capture_output=True, timeout=timeout)


def pdflatex(folder, name, source, tools):
    """The PDF pdflatex writes of the LaTeX `source` (run twice where it keeps notes or references)."""
    folder = pathlib.Path(folder)
    (folder / f"{name}.tex").write_text(source)
    _run([_tool(tools, "pdflatex"), "-interaction=nonstopmode", "-halt-on-error", f"{name}.tex"], folder)
    return folder / f"{name}.pdf"


# Words set as real documents set them: three pieces in two fonts, TeX's logos
# with their lowered E and raised A, a superscript and a note's call, and a
# line set tight (its spaces a quarter of the font size, code 32 a glyph of
# its own in T1).
LATEX_WORDS = r"""\documentclass{article}
\usepackage{lmodern}\usepackage[T1]{fontenc}
\pagestyle{empty}
\begin{document}
You can run \texttt{rustfmt} with Rust.

We use \LaTeX{} and \TeX{} daily, and $x^2$ too.\footnote{A note.}

H$_2$O and CO$_2$ are written with subscripts.

\parbox{8.6cm}{A symbolic font contains symbols rather than letters and is set tight here.}
\end{document}
"""


def latex_words(folder, tools):
    return pdflatex(folder, "words", LATEX_WORDS, tools)


def latex_twocolumn(folder, tools, seed=1, size="10pt", fonts=r"\usepackage{lmodern}\usepackage[T1]{fontenc}"):
    """A two-column article with microtype: a title across the columns, sections, notes and superscripts."""
    body = []
    for n, text in enumerate(paragraphs(seed, 16)):
        if n % 5 == 0:
            body.append(r"\section{" + sentences(seed + n, 1, 3)[0].rstrip(".") + "}")
        if n % 4 == 1:
            text += r" See note.\footnote{" + sentences(seed + 50 + n, 1, 8)[0] + "}"
        if n % 4 == 2:
            text += r" It grew by 10$^{3}$ and then by a further 2\textsuperscript{nd} step."
        body.append(text)
    source = (rf"\documentclass[twocolumn,{size}]{{article}}" + fonts + r"\usepackage{microtype}"
              + r"\title{" + sentences(seed, 1, 5)[0].rstrip(".") + r"}\author{A. Writer}\date{2024}"
              + r"\begin{document}\maketitle" + "\n" + "\n\n".join(body) + "\n" + r"\end{document}" + "\n")
    return pdflatex(folder, f"twocolumn-{seed}-{size}", source, tools)


def pandoc_pdf(folder, tools, seed=1, twocolumn=True):
    """pandoc's LaTeX template (it loads microtype) typeset by pdflatex from Markdown."""
    folder = pathlib.Path(folder)
    name = f"pandoc-{seed}{'-twocolumn' if twocolumn else ''}"
    text = "\n\n".join([f"# {sentences(seed, 1, 3)[0].rstrip('.')}"] + paragraphs(seed, 10)
                       + ["Water is H~2~O and the area is 4 m^2^.[^1]", "[^1]: " + sentences(seed + 9, 1)[0]])
    (folder / f"{name}.md").write_text(text + "\n")
    args = [_tool(tools, "pandoc"), f"{name}.md", "-o", f"{name}.pdf", "--pdf-engine=" + _tool(tools, "pdflatex")]
    if twocolumn:
        args += ["-V", "classoption=twocolumn"]
    _run(args, folder)
    return folder / f"{name}.pdf"


def soffice(folder, source, tools):
    """The PDF LibreOffice writes of the document at `source` (headless, a profile of its own)."""
    folder = pathlib.Path(folder)
    profile = folder / "lo-profile"
    _run([_tool(tools, "soffice"), "-env:UserInstallation=file://" + str(profile), "--headless", "--convert-to", "pdf",
          "--outdir", str(folder), str(source)], folder)
    return folder / (pathlib.Path(source).stem + ".pdf")


LINK_FODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>
<text:p>This is a <text:a xlink:type="simple" xlink:href="https://example.org/">link</text:a> in a line.</text:p>
<text:p>This <text:a xlink:type="simple" xlink:href="https://example.org/is">is</text:a> a link too.</text:p>
</office:text></office:body></office:document>
"""


def libreoffice_link(folder, tools):
    """Lines whose words meet a link's run: the run before it ends in its space."""
    folder = pathlib.Path(folder)
    (folder / "link.fodt").write_text(LINK_FODT)
    return soffice(folder, folder / "link.fodt", tools)


def libreoffice_from_pandoc(folder, tools, seed=1, kind="odt"):
    """LibreOffice's PDF of the ODT or DOCX pandoc writes from Markdown (headings, emphasis, links, notes)."""
    folder = pathlib.Path(folder)
    name = f"office-{seed}-{kind}"
    parts = [f"# {sentences(seed, 1, 3)[0].rstrip('.')}"]
    for n, text in enumerate(paragraphs(seed, 8)):
        words = text.split(" ")
        words[3] = f"*{words[3]}*"
        words[7] = f"[{words[7]}](https://example.org/{n})"
        parts.append(" ".join(words) + (f"[^{n}]" if n % 3 == 0 else ""))
        if n % 3 == 0:
            parts.append(f"[^{n}]: " + sentences(seed + n, 1, 6)[0])
    (folder / f"{name}.md").write_text("\n\n".join(parts) + "\n")
    _run([_tool(tools, "pandoc"), f"{name}.md", "-o", f"{name}.{kind}"], folder)
    return soffice(folder, folder / f"{name}.{kind}", tools)


def groff_source(seed):
    parts = [".TL", sentences(seed, 1, 4)[0].rstrip("."), ".PP"]
    parts.append("Use the tool to copy files between hosts, then check the copied files and fix them.")
    for text in paragraphs(seed, 6):
        parts += [".PP", text]
    return "\n".join(parts) + "\n"


def groff(folder, tools, name, seed, device):
    """What groff's ms macros write on `device` (pdf, ps) of the seed's text, as NAME.device."""
    folder = pathlib.Path(folder)
    (folder / f"{name}.ms").write_text(groff_source(seed))
    with open(folder / f"{name}.{device}", "wb") as out:
        subprocess.run([_tool(tools, "groff"), "-ms", f"-T{device}", f"{name}.ms"], cwd=folder, check=True, stdout=out,
                       stderr=subprocess.DEVNULL, timeout=300)
    return folder / f"{name}.{device}"


def groff_pdf(folder, tools, seed=1):
    """groff's own PDF device: justified lines, ligatures."""
    return groff(folder, tools, f"groff-{seed}", seed, "pdf")


def ps2pdf(folder, tools, seed=1):
    """ghostscript's PDF of groff's PostScript."""
    source = groff(folder, tools, f"ps2pdf-{seed}", seed, "ps")
    _run([_tool(tools, "ps2pdf"), source.name, source.with_suffix(".pdf").name], folder)
    return source.with_suffix(".pdf")


# Letter spacing (microtype's \textls: a TJ number between every two glyphs),
# maths scripts after it, a note's mark.
LATEX_SPACED = r"""\documentclass{article}
\usepackage{lmodern}\usepackage[T1]{fontenc}\usepackage{microtype}
\pagestyle{empty}
\begin{document}
\textls[200]{Letterspaced heading words}

Then $x^2 + y_i = z$ holds here.

Then $y_i = z$ holds here, and $a_{n}^{k}$ too.\footnote{A note about tides.}
\end{document}
"""


def latex_spaced(folder, tools):
    return pdflatex(folder, "spaced", LATEX_SPACED, tools)


def latex_multicol(folder, tools, seed=1):
    """multicol's two balanced columns between a line above and a closing line below."""
    source = (r"\documentclass{article}\usepackage{lmodern}\usepackage[T1]{fontenc}\usepackage{multicol}"
              + "\n\\begin{document}\nAn opening line above the columns.\n\\begin{multicols}{2}\n"
              + "\n\n".join(paragraphs(seed, 4)) + "\n\\end{multicols}\nA closing line below the columns.\n"
              + "\\end{document}\n")
    return pdflatex(folder, f"multicol-{seed}", source, tools)


def multicol_written(seed):
    return ["An opening line above the columns."] + paragraphs(seed, 4) + ["A closing line below the columns."]


def _fodt(body, styles="", automatic=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
            'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" '
            'office:mimetype="application/vnd.oasis.opendocument.text">\n'
            f"<office:styles>{styles}</office:styles><office:automatic-styles>{automatic}</office:automatic-styles>\n"
            f"<office:body><office:text>\n{body}\n</office:text></office:body></office:document>\n")


def libreoffice_spaced(folder, tools, seed=1):
    """A letter-spaced title (a TJ number between every two glyphs), a line with
    right-to-left runs, and a section of two columns between two paragraphs
    (Writer's spacing under each)."""
    folder = pathlib.Path(folder)
    body = ('<text:p><text:span text:style-name="T1">Spaced Title</text:span></text:p>\n'
            "<text:p>Price \u05de\u05d7\u05d9\u05e8 120 \u05e9\u05e7\u05dc for the lantern</text:p>\n"
            "<text:p>A line above the section.</text:p>\n"
            '<text:section text:style-name="Sect1" text:name="Columns">'
            + "".join(f"<text:p>{p}</text:p>" for p in paragraphs(seed, 3, 4))
            + "</text:section>\n<text:p>Closing words here.</text:p>")
    styles = ('<style:style style:name="Standard" style:family="paragraph"><style:paragraph-properties '
              'fo:margin-top="0cm" fo:margin-bottom="0.247cm"/></style:style>')
    automatic = ('<style:style style:name="T1" style:family="text"><style:text-properties fo:letter-spacing="0.1cm"/>'
                 '</style:style><style:style style:name="Sect1" style:family="section"><style:section-properties>'
                 '<style:columns fo:column-count="2" fo:column-gap="0.5cm"/></style:section-properties></style:style>')
    (folder / f"spaced-{seed}.fodt").write_text(_fodt(body, styles, automatic), encoding="utf-8")
    return soffice(folder, folder / f"spaced-{seed}.fodt", tools)


# ashow and widthshow: character and word spacing through ghostscript (Tc, Tw).
POSTSCRIPT_SPACED = """%!PS
/Times-Roman findfont 12 scalefont setfont
72 700 moveto 2.5 0 (as in the spaced words) ashow
72 680 moveto 4 0 32 (wide word spacing here) widthshow
72 660 moveto (A plain line of words) show
showpage
"""


def postscript_spaced(folder, tools):
    folder = pathlib.Path(folder)
    (folder / "ashow.ps").write_text(POSTSCRIPT_SPACED)
    _run([_tool(tools, "ps2pdf"), "ashow.ps", "ashow.pdf"], folder)
    return folder / "ashow.pdf"


def _groff_ps2pdf(folder, tools, name, source, macros):
    folder = pathlib.Path(folder)
    (folder / f"{name}.src").write_text(source)
    with open(folder / f"{name}.ps", "wb") as out:
        subprocess.run([_tool(tools, "groff"), macros, "-Tps", f"{name}.src"], cwd=folder, check=True, stdout=out,
                       stderr=subprocess.DEVNULL, timeout=300)
    _run([_tool(tools, "ps2pdf"), f"{name}.ps", f"{name}.pdf"], folder)
    return folder / f"{name}.pdf"


def groff_manual(folder, tools, seed=1):
    """A manual page (man macros, justified) through PostScript and ps2pdf:
    ghostscript sets a word gap as character spacing between two glyphs."""
    parts = [".TH TOOL 1", ".SH NAME", "tool \\- copy files", ".SH DESCRIPTION"]
    for text in paragraphs(seed, 8):
        parts += [".PP", text]
    return _groff_ps2pdf(folder, tools, f"manual-{seed}", "\n".join(parts) + "\n", "-man")


def groff_notes(folder, tools, seed=1):
    """ms in two columns with notes, through PostScript and ps2pdf."""
    parts = [".2C"]
    for n, text in enumerate(paragraphs(seed, 8)):
        parts += [".PP", text + (" See the note.\\**" if n % 3 == 0 else "")]
        if n % 3 == 0:
            parts += [".FS", sentences(seed + n, 1, 6)[0], ".FE"]
    return _groff_ps2pdf(folder, tools, f"notes-{seed}", "\n".join(parts) + "\n", "-ms")


SPACED_LINES = ["Marble fifteen around the lantern", "A plain line of words"]


def reportlab_spaced(folder, tools):
    """reportlab's letter-spaced line (setCharSpace: Tc over the whole string)."""
    from reportlab.pdfgen import canvas
    path = pathlib.Path(folder) / "reportlab-spaced.pdf"
    page = canvas.Canvas(str(path))
    for n, (line, spacing) in enumerate(zip(SPACED_LINES, (2.5, 0))):
        text = page.beginText(72, 700 - 20 * n)
        text.setFont("Helvetica", 12)
        text.setCharSpace(spacing)
        text.textLine(line)
        page.drawText(text)
    page.save()
    return path


def fpdf_spaced(folder, tools):
    """fpdf2's letter-spaced line (set_char_spacing)."""
    from fpdf import FPDF
    path = pathlib.Path(folder) / "fpdf-spaced.pdf"
    pdf = FPDF()
    pdf.add_page()
    pdf.set_font("Helvetica", size=12)
    for line, spacing in zip(SPACED_LINES, (2.5, 0)):
        pdf.set_char_spacing(spacing)
        pdf.cell(text=line, new_x="LMARGIN", new_y="NEXT")
    pdf.output(str(path))
    return path


def every_producer(folder, tools=None, seeds=(1, 2, 3)):
    """Each writer's PDFs into `folder`, the seeds varying their words; a writer that fails is reported, not fatal.
    Yields (path or None, what was written, the failure, the paragraphs' text in the order written or None)."""
    tools = tools or {}
    folder = pathlib.Path(folder)
    os.makedirs(folder, exist_ok=True)
    jobs = [("latex words", lambda: latex_words(folder, tools), None),
            ("libreoffice link", lambda: libreoffice_link(folder, tools), None),
            ("latex spaced", lambda: latex_spaced(folder, tools), None),
            ("postscript spaced", lambda: postscript_spaced(folder, tools), None),
            ("reportlab spaced", lambda: reportlab_spaced(folder, tools), None),
            ("fpdf2 spaced", lambda: fpdf_spaced(folder, tools), None)]
    for seed in seeds:
        jobs += [
            (f"twocolumn {seed} lmodern", lambda s=seed: latex_twocolumn(folder, tools, s), paragraphs(seed, 16)),
            (f"twocolumn {seed} 11pt cm", lambda s=seed: latex_twocolumn(folder, tools, s + 100, "11pt", ""),
             paragraphs(seed + 100, 16)),
            (f"pandoc twocolumn {seed}", lambda s=seed: pandoc_pdf(folder, tools, s), paragraphs(seed, 10)),
            (f"pandoc {seed}", lambda s=seed: pandoc_pdf(folder, tools, s + 100, False), None),
            (f"libreoffice odt {seed}", lambda s=seed: libreoffice_from_pandoc(folder, tools, s, "odt"), None),
            (f"libreoffice docx {seed}", lambda s=seed: libreoffice_from_pandoc(folder, tools, s, "docx"), None),
            (f"groff {seed}", lambda s=seed: groff_pdf(folder, tools, s), None),
            (f"ps2pdf {seed}", lambda s=seed: ps2pdf(folder, tools, s), None),
            (f"multicol {seed}", lambda s=seed: latex_multicol(folder, tools, s), multicol_written(seed)),
            (f"libreoffice spaced {seed}", lambda s=seed: libreoffice_spaced(folder, tools, s), None),
            (f"groff manual {seed}", lambda s=seed: groff_manual(folder, tools, s), None),
            (f"groff notes {seed}", lambda s=seed: groff_notes(folder, tools, s), paragraphs(seed, 8)),
        ]
    for what, job, written in jobs:
        try:
            yield job(), what, None, " ".join(written) if written else None
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError, ImportError) as e:
            yield None, what, e, None


def fpdf_shaped(folder, name, lines, font, how="cell"):
    """fpdf2's page of `lines` in the TrueType `font` with text shaping on, each
    set by `cell` (which runs the bidirectional algorithm) or in a text column
    (which does not)."""
    from fpdf import FPDF
    pdf = FPDF()
    pdf.add_page()
    pdf.add_font("shaped", fname=str(font))
    pdf.set_font("shaped", size=12)
    pdf.set_text_shaping(True)
    for line in lines:
        if how == "cell":
            pdf.cell(text=line, new_x="LMARGIN", new_y="NEXT")
        else:
            with pdf.text_columns(ncols=1, text_align="LEFT") as cols:
                cols.paragraph(text_align="LEFT").write(line)
                cols.end_paragraph()
    path = pathlib.Path(folder) / f"{name}.pdf"
    pdf.output(str(path))
    return path
