"""PDF files written by the producers real documents come from: pdflatex (one
column, two columns with microtype, pandoc's template), LibreOffice (from a
flat ODT with a link, and from pandoc's ODT and DOCX), groff's PDF device, and
ghostscript's ps2pdf of groff's PostScript. Each writer takes a folder and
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


def every_producer(folder, tools=None, seeds=(1, 2, 3)):
    """Each writer's PDFs into `folder`, the seeds varying their words; a writer that fails is reported, not fatal.
    Yields (path or None, what was written, the failure, the paragraphs' text in the order written or None)."""
    tools = tools or {}
    folder = pathlib.Path(folder)
    os.makedirs(folder, exist_ok=True)
    jobs = [("latex words", lambda: latex_words(folder, tools), None),
            ("libreoffice link", lambda: libreoffice_link(folder, tools), None)]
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
        ]
    for what, job, written in jobs:
        try:
            yield job(), what, None, " ".join(written) if written else None
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as e:
            yield None, what, e, None
