"""No word lost: every word a document holds is in its reading, in order, once, the notes' words in the notes.

The document's words come from a reading of its own: the module's raw tree on the bare path for the XML and
HTML families (less peer_words.LEFT_OUT, the one table of what a reading leaves out, each with its
reason), pandoc's JSON for the formats pandoc reads (all of it: metadata, captions, formulas, notes). Each
note of our reading is taken out of the document's words where it stands; what is left must be an
order-preserving subsequence of our text (its longest common subsequence is all of it), and no word may be
read more often than the document holds it. Metadata (title, authors, date) may stand in the reading's
metadata or its text, in any order.

The documents: the tree's fixtures and the corpora beside the tree (where they are: a sample of a fixed seed),
and markdown_generator's shapes written by pandoc and LibreOffice to every format the routes read. A reading
short by a word fails with the missing words and where they stood. A known shortfall is a strict expected
failure in SHORT, naming the words. Each generated shape's notes are also checked where they are called: in
the block of our reading that is the block pandoc's reading of the source calls them from (note_calls)."""

import collections
import concurrent.futures
import os
import random
import re
import subprocess
from pathlib import Path

import pytest

import nilvo
from needs import need_tool
from note_calls import misplaced_notes, our_calls, pandoc_calls
from peer_words import cut_runs, lcs_length, pandoc_reading_words, raw_tree_words, split_glued, words

TESTS = Path(__file__).resolve().parent
CORPORA = TESTS.parents[1].parent / "shared" / "corpora"
if not CORPORA.is_dir():
    CORPORA = Path("/work/shared/corpora")

# suffix -> (the peer: "raw" or pandoc's reader, the routes that read it). "bare" is the bare path, where it
# is a reading and not the peer itself (Markdown renders as HTML there). Markdown's peer reads a backslash
# before a letter as the character it is, not as a raw TeX command, as the Markdown readings do.
FORMATS = {
    ".html": ("raw", ("text", "tasvu")), ".htm": ("raw", ("text", "tasvu")), ".xhtml": ("raw", ("text",)),
    ".docbook": ("raw", ("text", "tasvu")), ".dbk": ("raw", ("text", "tasvu")),
    ".jats": ("raw", ("text", "tasvu")), ".nxml": ("raw", ("text", "tasvu")),
    ".tei": ("raw", ("text", "tasvu", "lit")), ".osis": ("raw", ("text", "tasvu", "lit")),
    ".usx": ("raw", ("text", "tasvu", "lit")), ".fb2": ("raw", ("text", "tasvu", "lit")),
    ".tex": ("latex", ("text",)), ".md": ("markdown-raw_tex", ("text", "tasvu", "bare")), ".rtf": ("rtf", ("text",)),
    ".org": ("org", ("tasvu",)), ".rst": ("rst", ("tasvu",)), ".docx": ("docx", ("text", "tasvu")),
    ".odt": ("odt", ("text",)), ".epub": ("epub", ("text",)),
}
# A corpus folder's .xml files are of its vocabulary.
XML_FOLDERS = {"docbook", "jats", "tei", "osis", "usx", "html"}
# Documents of the corpora taken, of a fixed seed: the budget's share of them. NILVO_WORDS_CORPORA=all
# takes every one; NILVO_WORDS_SEED draws another sample and another generated seed.
CORPUS_SAMPLE = 40
EXTRA_SEED = int(os.environ["NILVO_WORDS_SEED"]) if os.environ.get("NILVO_WORDS_SEED") else None
# 4219: its abstract's note call ('tide181' '1') glues to a word that parts two ways ('tide18' '11').
SHAPE_SEEDS = (0, 1, 2, 4219) + ((EXTRA_SEED,) if EXTRA_SEED not in (None, 0, 1, 2, 4219) else ())
# What pandoc writes of a generated source, and what LibreOffice makes of pandoc's DOCX.
PANDOC_WRITES = {"html": ("html5", ".html"), "docbook4": ("docbook4", ".docbook"),
                 "docbook5": ("docbook5", ".docbook"), "docx": ("docx", ".docx"), "odt": ("odt", ".odt"),
                 "epub": ("epub3", ".epub"), "jats": ("jats", ".jats"), "rtf": ("rtf", ".rtf"), "rst": ("rst", ".rst"),
                 "org": ("org", ".org"), "latex": ("latex", ".tex"), "markdown": ("markdown", ".md")}
LIBREOFFICE_WRITES = {"lo-docx": "docx", "lo-odt": "odt"}


def _kind(path):
    suffix = path.suffix.lower()
    if suffix == ".xml" and path.parent.name in XML_FOLDERS:
        return {"html": ".xhtml"}.get(path.parent.name, "." + path.parent.name)
    return suffix


def _tree_documents():
    found = []
    for folder in (TESTS / "data", TESTS / "cases" / "data"):
        found += [p for p in sorted(folder.rglob("*")) if p.is_file() and "LICENSES" not in p.parts
                  and _kind(p) in FORMATS]
    return found


def _corpus_documents():
    if not CORPORA.is_dir():
        return []
    found = [p for p in sorted(CORPORA.rglob("*")) if p.is_file() and "LICENSES" not in p.parts
             and p.name != "README.md" and _kind(p) in FORMATS]
    if os.environ.get("NILVO_WORDS_CORPORA") == "all":
        return found
    return sorted(random.Random(EXTRA_SEED or 0).sample(found, min(CORPUS_SAMPLE, len(found))))


def _label(path):
    for base in (TESTS, CORPORA):
        if path.is_relative_to(base):
            return str(path.relative_to(base))
    return path.name


# ------------------------------------------------------------ the two readings

def document_words(path, kind, route=None):
    """(metadata words, the document's words in order with the notes in place, all its words, the runs of
    them left out, as the route's reader leaves them out)."""
    reader = FORMATS[kind][0]
    if reader == "raw":
        every, left_out = raw_tree_words(nilvo.open(str(path)), route)
        return [], every, every, left_out
    # A raw passage's words are the document's too: a reading may hold them (as text), not more often.
    raw = []
    meta, text, notes = pandoc_reading_words(path, reader, need_tool("pandoc", "pandoc"), raw)
    if route == "bare":
        # The bare path is the rendered page, its notes after the text, as a page holds them.
        text, _ = cut_runs(text, notes)
        text += [w for note in notes for w in note]
    return meta, text, meta + text + raw, []


def _texts(doc, query):
    out = []
    for value in doc.values(query):
        for v in value if isinstance(value, list) else [value]:
            if v is not None:
                out.append(v.date().isoformat() if hasattr(v, "date") else str(v))
    return out


def _untabled(doc, text):
    """The text with each table's reading (every cell led by its column's name) given as the file writes the
    table: its caption, the header row's cells, then the body's."""
    for table in doc.nodes("//*<tabula>"):
        whole = _texts(doc, table + "::")
        rows = doc.nodes(table + "/ordered-item")
        if not whole or not rows:
            continue
        # the column names, from the first row that names them (a row spanning the columns names none)
        header = next((names for names in (_texts(doc, row + "/unordered-list/unordered-item::title")
                                            for row in rows) if names), [])
        # The table's caption leads its text, before the first row's, as the model places it.
        first = _texts(doc, rows[0] + "::")
        caption = whole[0][:whole[0].find(first[0])] if first and first[0] in whole[0] else ""
        text = text.replace(whole[0], " ".join([caption] + header
                                               + _texts(doc, table + "//unordered-item<cell>::body")), 1)
    return text


def _titled(doc, text):
    """The text with each paragraph's title (a speech's speaker, a property of the paragraph, not in its text)
    put before the paragraph's text; and the titles put once more than the count of each word may take.
    Every paragraph of a speech holds its speaker, which the file writes once: a paragraph of the same
    speaker as the titled one before may be of the same speech, its title counted not at all. A stage
    direction a speech opens with stands untitled before its first paragraph: the speaker is put before that
    line and before the paragraph, counted at most once."""
    out, cursor, last, twice = [], 0, None, []
    # a lit: reading's speech is a dialogue node
    for node in doc.nodes("//dialogue") or doc.nodes("//paragraph"):
        title, body = _texts(doc, node + "::title"), _texts(doc, node + "::")
        if not title or not body or not body[0]:
            continue
        at = text.find(body[0], cursor)
        if at < 0:
            continue
        between = text[cursor:at]
        # the last line before the paragraph: a stage direction the speech may open with
        cut = between.rstrip().rfind("\n") + 1
        if not between.strip():
            out += [between, title[0], "\n"]
            twice += [title[0]] * (last == title[0])
        else:
            out += [between[:cut], title[0], "\n", between[cut:], title[0], "\n"]
            twice += [title[0]] * (2 if last == title[0] else 1)
        out.append(body[0])
        cursor, last = at + len(body[0]), title[0]
    return "".join(out) + text[cursor:], twice


# A link's or an image's target, which tasvu's reading writes after its text in parentheses (or after the
# "]" of a Markdown image it keeps as written): markup, no word of the text. A target is a URL, a path
# (/x, ./x, #x) or a file name.
_LINK_TARGET = re.compile(r"[ \]]\((?:[a-z][a-z0-9+.-]*:[^\s()]+|[#/.][^\s()]*|[\w.-]+\.[a-z]{2,5})\)", re.I)


def reading_words(path, route):
    """Our reading's (each metadata value's words, text words outside the notes, each note's words, the words of
    the link targets it writes and of the titles put twice, which the count of each word leaves out)."""
    if route == "bare":
        doc = nilvo.open(str(path))
        return [], words("\n".join(_texts(doc, "/*::"))), [], []
    doc = nilvo.open(f"{route}:{path}")
    # The subtitle is a property of the document's metadata (::::), like a TEI header's; so is a date as
    # written where it reads as no instant (a year alone).
    meta = [words(v) for v in _texts(doc, ".::title") + _texts(doc, ".::::subtitle") + _texts(doc, ".::author")
            + _texts(doc, ".::published") + _texts(doc, ".::::date")]
    text, twice = _titled(doc, "\n".join(_texts(doc, "/*<!note>::")))
    text = _untabled(doc, text)
    notes = [_untabled(doc, v) for v in _texts(doc, "//*<note>::")]
    # Each link's target as the reading writes it, spaces and all: after its text in parentheses, or alone for
    # a link that shows no text; then, on tasvu, what else reads as a target.
    targets, written = [], [text] + notes
    for target in sorted({t for t in _texts(doc, "//ref::target") if t}, key=len, reverse=True):
        for mark in (f"({target})", target):
            targets += [mark] * sum(t.count(mark) for t in written)
            written = [t.replace(mark, " ") for t in written]
    if route == "tasvu":
        targets += [m.group(0) for t in written for m in _LINK_TARGET.finditer(t)]
    return meta, words(text), [words(n) for n in notes], words(" ".join(targets + twice))


def losses(document, reading):
    """What of the document's words the reading lacks, holds out of order or more often; empty when none."""
    (peer_meta, peer, every, left_out), (meta, text, notes, targets) = document, reading
    faults = []
    # Metadata stands where the reading puts it: each value's words are taken out of the document's where they
    # stand as one run, in any order; what no run took must be in the text.
    meta_words = [w for run in meta for w in run]
    known = set(meta_words) | set(text) | {w for n in notes for w in n} | {w for r in left_out for w in r}
    peer, every = split_glued(peer, known), split_glued(every, known)
    peer, _ = cut_runs(peer, left_out)
    # Each note's words stand where the note is called (or where the file keeps it): taken out there.
    rest, strays = cut_runs(peer, notes)
    for run in sorted(meta, key=len, reverse=True):
        # in any order: each value where it first stands
        rest, _ = cut_runs(rest, [run])
    strays = [n for n in strays if n]
    if strays:
        faults.append(f"notes whose words the document holds nowhere as one run: {strays[:5]}")
    held = lcs_length(rest, text)
    if held < len(rest):
        have = collections.Counter(meta_words + text + [w for n in notes for w in n])
        missing = [(at, w) for at, w in enumerate(rest) if not have[w]]
        faults.append(f"{len(rest) - held} of {len(rest)} words out of order or missing; missing (place, word): "
                      f"{missing[:40]}; the first out of order: {_first_astray(rest, text)}")
    counts = collections.Counter(text + [w for n in notes for w in n]) - collections.Counter(targets)
    limit = collections.Counter(every)
    twice = [w for w, n in counts.items() if n > limit[w] and limit[w]]
    if twice:
        faults.append(f"read more often than the document holds them: {twice[:20]}")
    absent = sorted(set(peer_meta) - set(meta_words) - set(text))
    if absent:
        faults.append(f"metadata words missing: {absent[:20]}")
    return faults


def _first_astray(peer, ours):
    """The place and words of the first peer word that ours holds only before the words it follows."""
    places = collections.defaultdict(list)
    for at, w in enumerate(ours):
        places[w].append(at)
    cursor = -1
    for at, w in enumerate(peer):
        later = [p for p in places.get(w, ()) if p > cursor]
        if places.get(w) and not later:
            return at, peer[max(0, at - 3):at + 3]
        if later:
            cursor = later[0]
    return None


# ------------------------------------------------------------ shortfalls known

# (document label or generated format, route) -> the fault that makes the reading lack, misplace or double
# words, the reader's or the peer's: a strict expected failure each, so a case mended fails the run until its
# row is taken out.
SHORT = {
    ('cases/data/book.epub', 'text'):
        'peer: pandoc\'s EPUB reader drops a notes document\'s <aside epub:type="footnote"> whole (\'A note from chapter one.\'), which the reading holds as the note at its call, and keeps the call\'s number (a noteref link\'s \'1\') as a word of the text',
    ('cases/data/cited.docx', 'tasvu'):
        "the DOCX readings read no BIBLIOGRAPHY field's shown result ('Smith, J. (2020). On Things.'): a bibliography's entries come from the package's sources (text: reads them as entries, ahead of the body), where pandoc reads the shown text; and peer: pandoc's DOCX reader drops a w:fldSimple's shown result (the CITATION field's '(Smith 2020a)'), which the readings keep",
    ('cases/data/cited.docx', 'text'):
        "the DOCX readings read no BIBLIOGRAPHY field's shown result ('Smith, J. (2020). On Things.'): a bibliography's entries come from the package's sources (text: reads them as entries, ahead of the body), where pandoc reads the shown text; and peer: pandoc's DOCX reader drops a w:fldSimple's shown result (the CITATION field's '(Smith 2020a)'), which the readings keep, so 'smith' reads more often than pandoc holds it",
    ('cases/data/real/docbook/xsltng-book.019.xml', 'tasvu'):
        "DocBook: a table's <caption> written after its <tgroup> is read as the table's title, ahead of its rows; the file has it after them ('the caption for ths table' stands before 'this is a very wide column')",
    ('cases/data/real/docbook/xsltng-book.019.xml', 'text'):
        "DocBook: a table's <caption> written after its <tgroup> is read as the table's title, ahead of its rows; the file has it after them ('the caption for ths table' stands before 'this is a very wide column')",
    ('cases/data/real/docbook/xsltng-l10n.001.xml', 'tasvu'):
        'DocBook: an empty <xref linkend> reads as the title of the element it names (Preface, Chapter Title, Appendix Title, Subsection): words the file holds once, at the target, read again at every reference',
    ('cases/data/real/docbook/xsltng-l10n.001.xml', 'text'):
        'DocBook: an empty <xref linkend> reads as the title of the element it names (Preface, Chapter Title, Appendix Title, Subsection): words the file holds once, at the target, read again at every reference',
    ('cases/data/real/jats/elife-tools-elife00013.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife00013.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife00133.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife00133.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife00240.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife00240.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife05031.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife05031.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife06003.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife06003.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife09853.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife09853.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0206.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0206.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0216.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0216.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0225.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0225.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0232.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0232.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0296.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0296.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0322.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0322.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/rtf/rtfparserkit-test10001Encoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake (Ç®ì«ÇðÇ³ÇæÇ½Ç¢) where the reading holds お読みください",
    ('cases/data/real/rtf/rtfparserkit-testJapaneseJisEncoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake (’†š) where the reading holds 中國",
    ('cases/data/real/rtf/rtfparserkit-testJapaneseUtf8Encoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake (ä¸\xadåœ‹) where the reading holds 中國",
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'bare'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do not hold",
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'tasvu'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do not hold",
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'text'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do not hold",
    ('data/markup_corpora/rst/sphinx-markupapi.rst', 'tasvu'):
        "peer: pandoc's rst reader reads `.. class:: Directive` as docutils' class directive (a class name for the next element) and drops its argument, where Sphinx and the reading show the class described, its name 'Directive'",
    ('data/markup_corpora/rst/sphinx-restructuredtext.rst', 'tasvu'):
        "peer: pandoc's rst reader drops a Sphinx description directive's argument (.. rst:directive:: .. bar:: baz) and, where one stands in another's body, the inner one whole with its body ('Foo description.', '.. versionadded:: 2.1'), which the reading keeps: the reading holds those words more often than the peer",
    ('data/pandoc_sources/headings.md', 'bare'):
        "Markdown on the bare path: the rendered page holds an image's description only as the img's alt attribute, no text of the tree, where pandoc makes an image alone in its paragraph a figure captioned by it ('A chart of the outer roads')",
    ('data/pandoc_sources/notes.md', 'bare'):
        "Markdown on the bare path: the rendered page's note call glues its number to the word it follows (black<sup>5</sup> reads 'black5' in the tree's text)",
    ('data/tasvu/notes.rst', 'tasvu'):
        "peer: pandoc's rst reader keeps the bibliographic field ':Author: Ann Author' as a definition list whose term 'Author' is a word of the text; the reading takes the field as the document's author, its name markup",
    ('docbook/xsltng-l10n.001.xml', 'tasvu'):
        'DocBook: an empty <xref linkend> reads as the title of the element it names (Preface, Chapter Title, Appendix Title, Subsection): words the file holds once, at the target, read again at every reference',
    ('docbook/xsltng-l10n.001.xml', 'text'):
        'DocBook: an empty <xref linkend> reads as the title of the element it names (Preface, Chapter Title, Appendix Title, Subsection): words the file holds once, at the target, read again at every reference',
    ('docx', 'tasvu'):
        "peer: pandoc's DOCX reader gives a captioned table's caption twice (dune12 cove13 lee14), the reading once",
    ('docx', 'text'):
        "peer: pandoc's DOCX reader gives a captioned table's caption twice (dune12 cove13 lee14), the reading once",
    ('jats/elife-tools-elife00013.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/elife-tools-elife00013.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/elife-tools-elife05031.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/elife-tools-elife05031.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/elife-tools-elife06003.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/elife-tools-elife06003.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a word of the reading, so those words count as missing, or fewer than the reading holds; and the reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/packtools-0034-8910-rsp-48-2-0206.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0206.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0216.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0216.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0232.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0232.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0296.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0296.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0322.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0322.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space between them into one word, which split_glued parts only where every piece is a word of the reading; each reference is written twice (<mixed-citation> and <element-citation>), which the reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('latex', 'text'):
        "peer: pandoc's LaTeX reader drops a caption's \\footnotemark and the \\footnotetext after the figure (the note's words are in no node of its JSON; the reading keeps the note, called from the caption), and reads a longtable's head twice, the row before \\endfirsthead and the one before \\endhead ('skerry8 wharf9 skerry8 wharf9'), the reading once",
    ('lo-odt', 'text'):
        "peer: LibreOffice writes a list item's table after the list, each cell's paragraph in a <text:list> of the item's numbering, and pandoc's ODT reader gives that table's cells empty, the note a cell calls ('skerry45' and its note) gone; the reading keeps them",
    ('markdown', 'bare'):
        "Markdown on the bare path is the tree of its CommonMark HTML, not a reading of notes or metadata: a note's call renders as <sup><a>N</a></sup>, whose number the element's text joins to the word before it ('oar19' reads 'oar192'); the YAML block pandoc writes (its keys sorted, the abstract first) is paragraphs in the file's order where pandoc's JSON has title, subtitle, abstract; an image's description is its alt attribute, no text",
    ('markdown', 'tasvu'):
        "peer: pandoc's Markdown writer writes a figure caption's note twice, one called from the caption ([^10]) and one defined and called nowhere ([^11]); pandoc's reader, the peer, drops the uncalled definition, the reading keeps it as a note, so its words are 'nowhere' and 'more often' than the peer's",
    ('markdown/hwpxlib-README.md', 'bare'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do not hold",
    ('markdown/hwpxlib-README.md', 'tasvu'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do not hold",
    ('markdown/hwpxlib-README.md', 'text'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do not hold",
    ('odt', 'text'):
        "peer: pandoc's ODT reader drops a table inside a list item (<table:table> in <text:list-item>) with its cells and the note a cell calls ('skerry45' and its note); the reading keeps them",
    ('odt/odfpy-Electra.odt', 'text'):
        "peer: pandoc's ODT reader drops the content of every <text:section> (the Gutenberg 'preamble' and 'license' sections, 'The Project Gutenberg EBook of Electra' on), which the reading holds: the reading holds those words more often than the peer",
    ('org', 'tasvu'):
        "peer: pandoc's Org writer drops the YAML abstract but keeps its note's definition ([fn:1], called nowhere), and writes a table cell's note twice ([fn:5] called nowhere, [fn:6] from the cell); pandoc's Org reader, the peer, drops an uncalled definition and the reading keeps it, a note at its place, so those notes' words are 'nowhere' in the peer and the cell's read 'more often'",
    ('rst', 'tasvu'):
        "peer: pandoc's rst writer drops the YAML abstract but keeps its note (.. [1], called nowhere), which pandoc's rst reader, the peer, drops and the reading keeps",
    ('rst/sphinx-markupapi.rst', 'tasvu'):
        "peer: pandoc's rst reader takes Sphinx's '.. class:: Directive' (the description of a Python class, its name shown) for docutils' class directive, whose argument names a class and prints nothing; the reading keeps the name, so 'directive' reads more often than the peer holds it",
    ('rst/sphinx-restructuredtext.rst', 'tasvu'):
        "peer: pandoc's rst reader drops a Sphinx description directive's argument (.. rst:directive:: .. bar:: baz) and, where one stands in another's body, the inner one whole with its body ('Foo description.', '.. versionadded:: 2.1'), which the reading keeps: the reading holds those words more often than the peer",
    ('rtf', 'text'):
        "RTF on text: the peer's fault, not the reader's: pandoc's RTF reader reads a table in a list item (the \\trowd rows after '- haven40 tide41') with its last cell first and without that cell's note ({\\footnote} in the cell: 'pier46 cove47 cove48 lee49'); the reading holds them, in order, once",
    ('rtf/rtfparserkit-test10001Encoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake (Ç®ì«ÇðÇ³ÇæÇ½Ç¢) where the reading holds お読みください",
    ('rtf/rtfparserkit-testJapaneseJisEncoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake (’†š) where the reading holds 中國",
    ('rtf/rtfparserkit-testJapaneseUtf8Encoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake (ä¸\xadåœ‹) where the reading holds 中國",
}


def _param(label, route, *values):
    # The tree's real documents are copies of corpus files: a corpus file's row is its copy's.
    reason = SHORT.get((label, route)) or SHORT.get(("cases/data/real/" + label, route))
    marks = [pytest.mark.xfail(strict=True, reason=reason)] if reason else []
    return pytest.param(*values, route, marks=marks, id=f"{label}-{route}")


# (document, route) read by no peer, or refused by the route with its reason (a refusal is a value, no loss).
NOT_READ = {
    ("cases/data/locked.docx", "text"): "a password-protected package: pandoc reads no encrypted DOCX",
    ("cases/data/locked.docx", "tasvu"): "a password-protected package: pandoc reads no encrypted DOCX",
    ("cases/data/moved.docx", "tasvu"): "its main part stands where only the package's relationships name it; the "
                                        "gemsu import refuses it by name, text: reads it",
}


def _document_cases():
    for path in _tree_documents() + _corpus_documents():
        for route in FORMATS[_kind(path)][1]:
            if (_label(path), route) in NOT_READ:
                continue
            yield _param(_label(path), route, path)


@pytest.mark.parametrize("path, route", list(_document_cases()))
def test_every_word_of_a_document_is_in_its_reading(path, route):
    faults = losses(document_words(path, _kind(path), route), reading_words(path, route))
    assert not faults, f"{_label(path)} on {route}:\n" + "\n".join(faults)


@pytest.fixture(scope="session")
def shapes(tmp_path_factory):
    """(format, seed) -> the path of the generated source of the seed as that writer writes it; ("source",
    seed) -> the source itself."""
    from markdown_generator import generate_shapes
    pandoc = need_tool("pandoc", "pandoc")
    soffice = need_tool("soffice", "libreoffice-writer-nogui")
    folder = tmp_path_factory.mktemp("words")
    paths = {}
    for seed in SHAPE_SEEDS:
        (folder / f"shapes{seed}.md").write_text(generate_shapes(seed)[0], encoding="utf-8")
        paths["source", seed] = folder / f"shapes{seed}.md"

    def write(fmt, seed):
        writer, suffix = PANDOC_WRITES[fmt]
        (folder / fmt).mkdir(exist_ok=True)
        out = folder / fmt / f"shapes{seed}{suffix}"
        subprocess.run([pandoc, "-s", "-f", "markdown", "-t", writer, "-o", str(out), f"shapes{seed}.md"], cwd=folder,
                       capture_output=True, check=True, timeout=120)
        return (fmt, seed), out

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        paths.update(pool.map(lambda job: write(*job), [(f, s) for f in PANDOC_WRITES for s in SHAPE_SEEDS]))
    for fmt, target in LIBREOFFICE_WRITES.items():
        out = folder / fmt
        subprocess.run([soffice, "-env:UserInstallation=file://" + str(folder / "lo-profile"), "--headless",
                        "--convert-to", target, "--outdir", str(out)]
                       + [str(paths["docx", seed]) for seed in SHAPE_SEEDS], capture_output=True, check=True,
                       timeout=600)
        paths.update({(fmt, seed): out / f"shapes{seed}.{target}" for seed in SHAPE_SEEDS})
    return paths


def _shape_cases():
    for fmt in list(PANDOC_WRITES) + list(LIBREOFFICE_WRITES):
        suffix = PANDOC_WRITES[fmt][1] if fmt in PANDOC_WRITES else "." + LIBREOFFICE_WRITES[fmt]
        for route in FORMATS[suffix][1]:
            yield _param(fmt, route, fmt)


@pytest.mark.parametrize("fmt, route", list(_shape_cases()))
def test_every_word_of_a_generated_shape_is_in_its_reading(shapes, fmt, route):
    faults = []
    for seed in SHAPE_SEEDS:
        path = shapes[fmt, seed]
        found = losses(document_words(path, _kind(path), route), reading_words(path, route))
        faults += [f"seed {seed}: {fault}" for fault in found]
    assert not faults, f"{fmt} on {route}:\n" + "\n".join(faults)


# ------------------------------------------------------------ where each note is called

# (generated format, route) -> where the reading calls a note elsewhere than pandoc does: a strict expected
# failure each, naming the fault.
CALLED_ELSEWHERE = {
    ("markdown", "tasvu"): "part: pandoc writes a list item's table in its simple form, and gemsu's Markdown keeps a "
                           "table's lines as paragraph text, so a cell's note is called from its row's line ('fen44 "
                           "skerry45')",
    ("markdown", "text"): "writer: pandoc writes a list item's table in its simple form, which text: Markdown (pipe "
                          "tables only) reads as paragraph text, so a cell's note is called from its row's line ('fen44 "
                          "skerry45')",
}


def _call_cases():
    for fmt in list(PANDOC_WRITES) + list(LIBREOFFICE_WRITES):
        suffix = PANDOC_WRITES[fmt][1] if fmt in PANDOC_WRITES else "." + LIBREOFFICE_WRITES[fmt]
        for route in FORMATS[suffix][1]:
            if route == "bare":
                continue  # the bare path's tree holds the file's own markup, no notes
            reason = CALLED_ELSEWHERE.get((fmt, route))
            marks = [pytest.mark.xfail(strict=True, reason=reason)] if reason else []
            yield pytest.param(fmt, route, marks=marks, id=f"{fmt}-{route}")


@pytest.mark.parametrize("fmt, route", list(_call_cases()))
def test_every_note_of_a_generated_shape_is_called_where_pandoc_calls_it(shapes, fmt, route):
    faults = []
    for seed in SHAPE_SEEDS:
        # Where the source calls each note, as pandoc reads it: what a writer moves or drops shows too.
        path, peer = shapes[fmt, seed], pandoc_calls(shapes["source", seed], "markdown")
        # A note the writer left out of the file, or left in it called from nowhere, is no call of the file's:
        # the file's own words (its raw tree, or pandoc's reading of it, which keeps the called notes) tell.
        held = set(document_words(path, _kind(path))[2])
        peer = [(note, *rest) for note, *rest in peer if note is None or note[:1] and note[0] in held]
        doc = nilvo.open(str(path)) if route == "bare" else nilvo.open(f"{route}:{path}")
        faults += [f"seed {seed}: {fault}" for fault in misplaced_notes(peer, our_calls(doc))]
    assert not faults, f"{fmt} on {route}:\n" + "\n".join(faults)


def test_a_lost_word_is_named_with_its_place():
    """The check fails a reading short by a word, out of order or doubled, and names what is wrong."""
    doc = ([], ["a", "b", "c", "d"], ["a", "b", "c", "d"], [])
    assert losses(doc, ([], ["a", "b", "c", "d"], [], [])) == []
    assert losses(doc, ([], ["a", "d"], [["b", "c"]], [])) == []
    assert "(2, 'c')" in losses(doc, ([], ["a", "b", "d"], [], []))[0]
    assert "out of order" in losses(doc, ([], ["b", "a", "c", "d"], [], []))[0]
    assert "more often" in losses(doc, ([], ["a", "b", "c", "d", "d"], [], []))[0]
    assert "nowhere" in losses(doc, ([], ["a", "b"], [["d", "c"]], []))[0]
    # Metadata may stand apart from the text, in any order; a word in neither is still missing.
    assert losses(doc, ([["c", "d"], ["a"]], ["b"], [], [])) == []
    assert "(0, 'b')" in losses(doc, ([["c", "d"], ["a"]], [], [], []))[0]
    # A link target the reading writes is no word of the count; the words it holds beside are.
    assert losses(doc, ([], ["a", "b", "c", "d", "d"], [], ["d"])) == []
    assert "more often" in losses(doc, ([], ["a", "b", "c", "d", "d", "d"], [], ["d"]))[0]


def test_a_note_called_from_another_block_is_named():
    """The check of where notes stand fails a note called from the wrong block, from a block wider than
    pandoc's, or from nowhere, and names the note, pandoc's block and ours; a call from the same block passes,
    a cell's column name or a link's target beside it too."""
    peer = [(["qa", "b"], ["x", "y"]), (["qc"], ["z"]), (["qc"], ["w"]), (None, ["v"])]
    assert misplaced_notes(peer, [(["qa", "b"], ["x", "y"]), (["qc"], ["z"]), (["qc"], ["w", "png"])]) == []
    assert misplaced_notes(peer, [(["qa", "b"], ["col", "x", "y"]), (["qc"], ["w"]), (["qc"], ["z"])]) == []
    wrong = misplaced_notes(peer, [(["qa", "b"], ["z"]), (["qc"], ["z"]), (["qc"], ["w"])])
    assert wrong == ["note 'qa b': pandoc calls it from 'x y', ours from ['z']"]
    wider = misplaced_notes(peer, [(["qa", "b"], ["x", "y", "z"]), (["qc"], ["z"]), (["qc"], ["w"])])
    assert wider and "'x y'" in wider[0]
    assert "'x y'" in misplaced_notes(peer, [(["qa", "b"], ["v", "x", "y"]), (["qc"], ["z"]), (["qc"], ["w"])])[0]
    assert "ours from [None]" in misplaced_notes(peer, [(["qa", "b"], None), (["qc"], ["z"]), (["qc"], ["w"])])[0]
    # A note called twice is called from both its blocks.
    assert "from 'w'" in misplaced_notes(peer, [(["qa", "b"], ["x", "y"]), (["qc"], ["z"])])[0]
    assert "no note of ours" in misplaced_notes(peer, [(["qc"], ["z"]), (["qc"], ["w"])])[0]
