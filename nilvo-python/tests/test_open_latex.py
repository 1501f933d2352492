"""LaTeX sources under the text: prefix: a document pandoc writes from Markdown
(a standalone one, its preamble full of packages) read into the text model,
a bibliography its citations link to, and the words of short sources checked
against pandoc's own reading (`pandoc -f latex -t plain`)."""

from __future__ import annotations

import collections
import os
import re
import subprocess

import pytest

import nilvo
from needs import need_tool
from peer_words import lcs_length, pandoc_all_words, words

PAPER_MARKDOWN = """\
---
title: On Things
author: A. Writer
---

# Introduction

Some *emphasis* and **strong** words, with a link to [the site](https://example.org/site)
and a note.[^1]

> A quotation that spans
> two lines.

## Lists

- first item
- second item

1. one
2. two

## Code

    let x = 1;

| Name | Value |
|------|-------|
| a    | 1     |

See [the manual](https://example.org/manual).[^2]

[^1]: The first note.
[^2]: The second note, with *emphasis*.
"""


def _pandoc() -> str:
    return need_tool("pandoc", "pandoc")


def _pandoc_run(*arguments: str, text: str) -> str:
    done = subprocess.run([_pandoc(), *arguments], input=text, capture_output=True, text=True, check=True)
    return done.stdout


def test_a_document_pandoc_writes_reads_into_sections_notes_and_links(work):
    latex = _pandoc_run("-s", "-f", "markdown", "-t", "latex", text=PAPER_MARKDOWN)
    assert "\\usepackage" in latex and "\\footnote{" in latex, "a standalone source with its preamble"
    work("paper.tex", latex)
    doc = nilvo.open("text:paper.tex")
    assert doc.format == "text"
    assert doc.values("/section::title") == ["Introduction"]
    assert doc.values("//section::title") == ["Introduction", "Lists", "Code"]
    # pandoc labels each heading; the label names its section.
    assert doc.values("//section::anchor") == ["introduction", "lists", "code"]
    bodies = ["The first note.", "The second note, with emphasis."]
    assert doc.values("/footnote::") == bodies
    # Each reference reaches its own body, so every note's text shows twice.
    assert collections.Counter(doc.values("//footnote::")) == collections.Counter(bodies * 2)
    assert doc.values("//ref::target") == ["https://example.org/site", "https://example.org/manual"]
    assert doc.values("//ref::") == ["the site", "the manual"]
    assert doc.values("//blockquote::") == ["A quotation that spans two lines."]
    assert doc.values("//verbatim::") == ["let x = 1;"]
    assert "On Things" in doc.values("/paragraph::"), "the title is a paragraph where it stands"
    assert doc.values("//ordered-list<!tabula>/ordered-item::") == ["one", "two"]
    # pandoc's longtable is a table: its first head names the columns.
    assert doc.values("//ordered-list<tabula>/ordered-item/*/*::") == ["Name: a", "Value: 1"]
    # The preamble's packages and settings never reach the text.
    assert not any("\\" in p or "hyperref" in p or "unicode" in p for p in doc.values("//paragraph::"))


def test_a_captioned_table_pandoc_writes(work):
    latex = _pandoc_run("-s", "-f", "markdown", "-t", "latex",
                        text="| Name | Size |\n|------|------|\n| a | 1 |\n| b | 2 |\n\n: Sizes of things\n")
    assert "\\caption{Sizes of things}" in latex
    work("table.tex", latex)
    doc = nilvo.open("text:table.tex")
    assert doc.values("//ordered-list<tabula>::title") == ["Sizes of things"]
    assert doc.values("//ordered-list<tabula>/ordered-item/*/*::") == ["Name: a", "Size: 1", "Name: b", "Size: 2"]


def test_macros_expand_and_runaway_ones_are_refused(work):
    work("m.tex", "\\newcommand{\\pkg}{nilvo}\n\\newcommand{\\hi}[1]{Hello, #1}\n\\hi{\\pkg} reads.\n")
    assert nilvo.open("text:m.tex").values("//paragraph::") == ["Hello, nilvo reads."]
    work("loop.tex", "\\def\\a{\\a}\\a\n")
    with pytest.raises(ValueError, match=r"reading loop\.tex as LaTeX: line 1: macro \\a expands inside itself more than 64 levels deep"):
        nilvo.open("text:loop.tex")


def test_citations_link_to_the_bibliography_entries_of_their_keys(work):
    work(
        "refs.tex",
        "\\section{Results}\\label{s:r}\n"
        "As shown~\\cite[p.~5]{knuth}, and again \\cite{lamport, knuth}; see Section~\\ref{s:r}.\n\n"
        "\\begin{thebibliography}{9}\n"
        "\\bibitem{knuth} D. Knuth. \\emph{The Art of Computer Programming}.\n"
        "\\bibitem{lamport} L. Lamport. A Document Preparation System.\n"
        "\\end{thebibliography}\n",
    )
    doc = nilvo.open("text:refs.tex")
    knuth = "D. Knuth. The Art of Computer Programming."
    lamport = "L. Lamport. A Document Preparation System."
    assert doc.values("//bib::") == [knuth, lamport]
    assert len(doc.nodes("//cit")) == 3
    assert doc.values("//cit-->::") == [knuth, lamport], "the entries reached, each once"
    assert doc.values("//cit::locator") == ["p. 5", None, None]
    assert doc.values("//ref[::target = 's:r']-->::title") == ["Results"]


def test_a_deeply_nested_source_reads_and_keeps_its_innermost_word(work):
    work("deep.TEX", "\\emph{" * 20000 + "innermost" + "}" * 20000)
    (text,) = nilvo.open("text:deep.TEX").values("/paragraph::")
    assert text.endswith("innermost")


# (source, rule): how our words compare with pandoc's plain text.
#   same     the words agree
#   dashes   pandoc makes -- and --- en and em dashes; we keep them as written
#   keys     pandoc writes a cross-reference as its key in brackets, and drops a citation's keys
#   notes    pandoc writes a note mark [n] and the note at the end; we keep the note as its own block
#   unspaced pandoc spaces a formula's operators; we keep its source
CROSS_CHECK = [
    ("Some \\emph{em} and \\textbf{bold} text, \\textit{too}.", "same"),
    ("\\section{Intro}\nBody text here.\n\n\\subsection{More}\nAnd more.", "same"),
    ("\\begin{quote}\nA quote of two\nlines.\n\\end{quote}\nAfter it.", "same"),
    ("\\begin{itemize}\n\\item First.\n\\item Second.\n\\end{itemize}", "same"),
    ("\\begin{enumerate}\n\\item One.\n\\item Two.\n\\end{enumerate}", "same"),
    ("50\\% of \\$5 \\& more \\{braced\\}.", "same"),
    ("\\begin{verbatim}\nx = 1\n  y = 2\n\\end{verbatim}", "same"),
    ("Go to \\href{https://example.org}{the site} or \\url{https://example.org/b}.", "same"),
    ("\\paragraph{Note.} Text of the note.", "same"),
    ("\\begin{verse}\nOne line\\\\\nTwo line\n\\end{verse}", "same"),
    ("A %comment\nB and C % another\nD", "same"),
    ("a---b and c--d", "dashes"),
    ("See \\ref{fig} and \\cite{knuth}.", "keys"),
    ("A note.\\footnote{The note.} More.\\footnote{Another.}", "notes"),
    ("Energy $x+y$ holds.", "unspaced"),
]


def _bullets_dropped(words: list[str]) -> list[str]:
    return [w for w in words if w != "-" and not re.fullmatch(r"\d+\.", w)]


@pytest.mark.parametrize("source,rule", CROSS_CHECK)
def test_words_agree_with_pandoc(work, source, rule):
    work("t.tex", source)
    ours = " ".join(nilvo.open("text:t.tex").values("/*::")).split()
    theirs = _bullets_dropped(_pandoc_run("-f", "latex", "-t", "plain", text=source).split())
    if rule == "same":
        assert ours == theirs
    elif rule == "dashes":
        assert [w.replace("---", "\u2014").replace("--", "\u2013") for w in ours] == theirs
    elif rule == "keys":
        assert [w.replace("knuth", "") for w in ours] == [w.strip("[]") for w in theirs]
    elif rule == "notes":
        assert ours == [w for w in (re.sub(r"\[\d+\]", "", t) for t in theirs) if w]
    elif rule == "unspaced":
        assert "".join(ours) == "".join(theirs)
    else:
        raise AssertionError(rule)


# ------------------------------------------------------------ no word lost

# Seeds CI runs; NILVO_LATEX_SEED adds one. A seed that finds a loss becomes a fixed case above.
SHAPE_SEEDS = tuple(range(6)) + ((int(os.environ["NILVO_LATEX_SEED"]),) if os.environ.get("NILVO_LATEX_SEED") else ())


def our_words(doc):
    """Our reading's words outside the notes, the notes' words (each note's), and the authors' and date's."""
    text = words("\n".join(str(v) for v in doc.values("/*<!note>::") if v is not None))
    notes = [words(v) for v in doc.values("//*<note>::") if isinstance(v, str)]
    published = doc.values(".::published")
    date = words(published[0].date().isoformat()) if published and published[0] is not None else []
    authors = [a for value in doc.values(".::author") for a in (value if isinstance(value, list) else [value])]
    return text, notes, {"author": [words(a) for a in authors if isinstance(a, str)], "date": date}


def word_losses(peer, ours):
    """What of pandoc's words our reading lacks, holds out of order or more than once; empty when none."""
    (peer_text, peer_notes, peer_meta, peer_cells), (text, notes, meta) = peer, ours
    faults = []
    # pandoc's reading repeats a longtable's head (its first and its running one): each cell's word at least once.
    absent = sorted(set(peer_cells) - set(text))
    if absent:
        faults.append(f"table cells' words missing: {list(absent)[:40]}")
    held = lcs_length(peer_text, text)
    if held < len(peer_text):
        have = collections.Counter(text)
        missing = [w for w in peer_text if not have[w]]
        faults.append(f"{len(peer_text) - held} of {len(peer_text)} words out of order or missing; missing: "
                      f"{missing[:40]}")
    counts, peer_counts = collections.Counter(text), collections.Counter(peer_text)
    twice = [w for w, n in peer_counts.items() if counts[w] > n and w not in peer_cells]
    if twice:
        faults.append(f"read more than once: {twice[:20]}")
    # pandoc's reading drops a \\footnotetext (the body of a caption's note): ours may hold more notes.
    lacking = collections.Counter(map(tuple, peer_notes)) - collections.Counter(map(tuple, notes))
    if lacking:
        faults.append(f"notes not in ours: {list(lacking)}")
    if meta != peer_meta:
        faults.append(f"metadata: ours {meta} pandoc's {peer_meta}")
    return faults


@pytest.mark.parametrize("seed", SHAPE_SEEDS)
def test_every_word_of_pandocs_reading_is_in_ours_once(work, seed):
    """pandoc's LaTeX of a source holding every shape its writer emits around the text (figures and their
    captions' notes, a captioned table, a subtitle, authors, an abstract, line blocks, math, links, a
    heading's two notes): pandoc's reading of that LaTeX, all of it, is in ours, in order, once."""
    from markdown_generator import generate_shapes
    markdown, _ = generate_shapes(seed)
    latex = _pandoc_run("-s", "-f", "markdown", "-t", "latex", text=markdown)
    assert "\\begin{figure}" in latex and "\\caption" in latex
    work(f"shapes{seed}.tex", latex)
    path = os.path.abspath(f"shapes{seed}.tex")
    faults = word_losses(pandoc_all_words(path, "latex", _pandoc()), our_words(nilvo.open(f"text:{path}")))
    assert not faults, "\n".join(faults)
