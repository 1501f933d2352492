"""EPUB publications written by real writers for the tests: ebooklib (Debian's
python3-ebooklib, run by the system Python) and pandoc from Markdown."""

import subprocess

# Three chapters in Text/, a note chapter after them, a link from chapter one
# to a section of chapter two, and an appendix item the spine marks non-linear.
EBOOKLIB_BOOK = r"""
import sys
from ebooklib import epub

book = epub.EpubBook()
book.set_identifier("nilvo-book")
book.set_title("A small book")
book.set_language("en")

def chapter(name, title, body):
    item = epub.EpubHtml(title=title, file_name="Text/" + name, lang="en")
    item.content = "<html><body>" + body + "</body></html>"
    book.add_item(item)
    return item

one = chapter("ch1.xhtml", "One",
    '<h1 id="start">Chapter One</h1>'
    '<p>Read <a href="ch2.xhtml#sec2">the second part</a> first.'
    '<a epub:type="noteref" href="notes.xhtml#n1">1</a></p>')
two = chapter("ch2.xhtml", "Two",
    '<h1>Chapter Two</h1><p>Opening.</p>'
    '<h2 id="sec2">Second part</h2><p>The part the link names.</p>'
    '<p>Back to <a href="ch1.xhtml#start">the start</a>.</p>')
three = chapter("ch3.xhtml", "Three", '<h1>Chapter Three</h1><p>The end.</p>')
notes = chapter("notes.xhtml", "Notes",
    '<aside epub:type="footnote" id="n1"><p>A note from chapter one.</p></aside>')
appendix = chapter("appendix.xhtml", "Appendix", '<h1>Appendix</h1><p>Not in the reading order.</p>')
book.add_item(epub.EpubNcx())
book.add_item(epub.EpubNav())
book.spine = [one, two, three, notes, (appendix, "no")]
epub.write_epub(sys.argv[1], book)
"""

# Only a non-linear chapter in the spine.
EBOOKLIB_ASIDE_ONLY = r"""
import sys
from ebooklib import epub

book = epub.EpubBook()
book.set_identifier("nilvo-aside")
book.set_title("Aside")
book.set_language("en")
item = epub.EpubHtml(title="Aside", file_name="aside.xhtml", lang="en")
item.content = "<html><body><h1>Aside</h1><p>Off the spine's road.</p></body></html>"
book.add_item(item)
book.add_item(epub.EpubNcx())
book.add_item(epub.EpubNav())
book.spine = [(item, "no")]
epub.write_epub(sys.argv[1], book)
"""

PANDOC_NOTES = """---
title: Notes book
---

# First chapter

A claim.[^1] See [the details](#details).

# Second chapter

## Details {#details}

Another claim.[^2]

[^1]: The first note.

[^2]: The second note.
"""


def write_ebooklib_epub(system, path, script=EBOOKLIB_BOOK):
    """`system` is the system Python that imports ebooklib."""
    subprocess.run([system, "-c", script, str(path)], check=True)


def write_pandoc_epub(pandoc, path, writer="epub3", markdown=PANDOC_NOTES):
    subprocess.run([pandoc, "-f", "markdown", "-t", writer, "-o", str(path)], input=markdown.encode(), check=True)
