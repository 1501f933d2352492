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

# A fixed-layout book: a JPEG page in the spine, a cover drawn as SVG with its
# title as text, a chapter with a sidebar and an object whose fallback is text.
EBOOKLIB_FIXED = r"""
import sys
from ebooklib import epub

book = epub.EpubBook()
book.set_identifier("nilvo-fixed")
book.set_title("Fixed")
book.set_language("en")
page = epub.EpubImage(uid="page1", file_name="img/page1.jpg", media_type="image/jpeg",
                      content=bytes([0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10]) + b"JFIF" + bytes([0, 0xFF, 0xD9]))
book.add_item(page)
cover = epub.EpubHtml(title="Cover", file_name="cover.xhtml", lang="en")
cover.content = ('<html><body><svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 600 800">'
                 '<title>Cover art</title><image href="img/page1.jpg" width="600" height="800"/>'
                 '<text x="40" y="100">The Fixed Book</text><g><text x="40" y="160">by Ann</text></g></svg>'
                 '</body></html>')
book.add_item(cover)
text = epub.EpubHtml(title="Text", file_name="text.xhtml", lang="en")
text.content = ('<html><body><h1>Chapter</h1><p>The body.</p>'
                '<aside epub:type="sidebar"><p>A sidebar note.</p></aside>'
                '<object data="chart.svg" type="image/svg+xml"><p>The chart in words.</p></object>'
                '</body></html>')
book.add_item(text)
book.add_item(epub.EpubNcx())
book.add_item(epub.EpubNav())
book.spine = [page, cover, text]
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
