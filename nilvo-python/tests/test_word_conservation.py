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
failure in SHORT, naming the words."""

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
SHAPE_SEEDS = (0, 1, 2) + ((EXTRA_SEED,) if EXTRA_SEED is not None else ())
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
        header = _texts(doc, rows[0] + "/unordered-list/unordered-item::title")
        # The table's caption leads its text, before the first row's, as the model places it.
        first = _texts(doc, rows[0] + "::")
        caption = whole[0][:whole[0].find(first[0])] if first and first[0] in whole[0] else ""
        text = text.replace(whole[0], " ".join([caption] + header
                                               + _texts(doc, table + "//unordered-item<cell>::body")), 1)
    return text


# A link's or an image's target, which tasvu's reading writes after its text in parentheses (or after the
# "]" of a Markdown image it keeps as written): markup, no word of the text. A target is a URL, a path
# (/x, ./x, #x) or a file name.
_LINK_TARGET = re.compile(r"[ \]]\((?:[a-z][a-z0-9+.-]*:[^\s()]+|[#/.][^\s()]*|[\w.-]+\.[a-z]{2,5})\)", re.I)


def reading_words(path, route):
    """Our reading's (each metadata value's words, text words outside the notes, each note's words, the words of
    the link targets it writes, which the count of each word leaves out)."""
    if route == "bare":
        doc = nilvo.open(str(path))
        return [], words("\n".join(_texts(doc, "/*::"))), [], []
    doc = nilvo.open(f"{route}:{path}")
    # The subtitle is a property of the document's metadata (::::), like a TEI header's; so is a date as
    # written where it reads as no instant (a year alone).
    meta = [words(v) for v in _texts(doc, ".::title") + _texts(doc, ".::::subtitle") + _texts(doc, ".::author")
            + _texts(doc, ".::published") + _texts(doc, ".::::date")]
    text = _untabled(doc, "\n".join(_texts(doc, "/*<!note>::")))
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
    return meta, words(text), [words(n) for n in notes], words(" ".join(targets))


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
    rest, _ = cut_runs(rest, sorted(meta, key=len, reverse=True))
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

# (document label or generated format, route) -> what the reading lacks, holds astray or doubles, as the run
# found it: a strict expected failure each, so a case mended fails the run until its row is taken out. The
# generated shapes' rows name the reader's fault; the documents' rows are the faults as found, not yet sorted.
SHORT = {
    ('cases/data/book.epub', 'text'):
        'peer: pandoc\'s EPUB reader drops a notes document\'s <aside epub:type="footnote"> whole (\'A note from '
        "chapter one.'), which the reading holds as the note at its call, and keeps the call's number (a "
        "noteref link's '1') as a word of the text",
    ('cases/data/cited.docx', 'tasvu'):
        "the DOCX readings read no BIBLIOGRAPHY field's shown result ('Smith, J. (2020). On Things.'): a "
        "bibliography's entries come from the package's sources (text: reads them as entries, ahead of the "
        "body), where pandoc reads the shown text; and peer: pandoc's DOCX reader drops a w:fldSimple's shown "
        "result (the CITATION field's '(Smith 2020a)'), which the readings keep",
    ('cases/data/cited.docx', 'text'):
        "the DOCX readings read no BIBLIOGRAPHY field's shown result ('Smith, J. (2020). On Things.'): a "
        "bibliography's entries come from the package's sources (text: reads them as entries, ahead of the "
        "body), where pandoc reads the shown text; and peer: pandoc's DOCX reader drops a w:fldSimple's shown "
        "result (the CITATION field's '(Smith 2020a)'), which the readings keep, so 'smith' reads more often "
        'than pandoc holds it',
    ('cases/data/real/docbook/xsltng-book.018.xml', 'tasvu'):
        "10 of 82 words out of order or missing; missing (place, word): [(1, 'series'), (4, 'unit'), (5, 'test'), (6, 'that'), (7, 'checks')]; the first out of order: (3, ['a', 'series', 'of', 'book', 'unit', 'test'])",
    ('cases/data/real/docbook/xsltng-book.018.xml', 'text'):
        "10 of 82 words out of order or missing; missing (place, word): [(1, 'series'), (4, 'unit'), (5, 'test'), (6, 'that'), (7, 'checks')]; the first out of order: (3, ['a', 'series', 'of', 'book', 'unit', 'test'])",
    ('cases/data/real/docbook/xsltng-book.019.xml', 'tasvu'):
        "24 of 195 words out of order or missing; missing (place, word): [(1, 'series'), (4, 'unit'), (5, 'test'), (7, 'checks')]; the first out of order: (8, ['test', 'that', 'checks', 'landscape', 'orientation', 'purpose'])",
    ('cases/data/real/docbook/xsltng-book.019.xml', 'text'):
        "24 of 195 words out of order or missing; missing (place, word): [(1, 'series'), (4, 'unit'), (5, 'test'), (7, 'checks')]; the first out of order: (8, ['test', 'that', 'checks', 'landscape', 'orientation', 'purpose'])",
    ('cases/data/real/docbook/xsltng-funcsynopsis.001.xml', 'tasvu'):
        "9 of 220 words out of order or missing; missing (place, word): [(4, 'include'), (5, 'varargs'), (6, 'h'), (98, 'include'), (99, 'varargs'), (100, 'h'), (161, 'include'), (162, 'varargs'), (163, 'h')]; the first out of order: None",
    ('cases/data/real/docbook/xsltng-funcsynopsis.001.xml', 'text'):
        "9 of 220 words out of order or missing; missing (place, word): [(4, 'include'), (5, 'varargs'), (6, 'h'), (98, 'include'), (99, 'varargs'), (100, 'h'), (161, 'include'), (162, 'varargs'), (163, 'h')]; the first out of order: None",
    ('cases/data/real/docbook/xsltng-glossary.013.xml', 'tasvu'):
        "16 of 55 words out of order or missing; missing (place, word): [(0, 'franksteimke'), (6, 'with'), (9, 'we'), (10, 'will'), (11, 'check'), (13, 'auto'), (15, 'mechanism')]; the first out of order: (12, ['we', 'will', 'check', 'the', 'auto', 'glossary'])",
    ('cases/data/real/docbook/xsltng-glossary.013.xml', 'text'):
        "16 of 55 words out of order or missing; missing (place, word): [(0, 'franksteimke'), (6, 'with'), (9, 'we'), (10, 'will'), (11, 'check'), (13, 'auto'), (15, 'mechanism')]; the first out of order: (12, ['we', 'will', 'check', 'the', 'auto', 'glossary'])",
    ('cases/data/real/docbook/xsltng-iso690.004.xml', 'tasvu'):
        "2 of 124 words out of order or missing; missing (place, word): [(38, 'element')]; the first out of order: (40, ['document', 'element', 'example', 'for', 'contribution', 'primary'])",
    ('cases/data/real/docbook/xsltng-iso690.004.xml', 'text'):
        "2 of 124 words out of order or missing; missing (place, word): [(38, 'element')]; the first out of order: (40, ['document', 'element', 'example', 'for', 'contribution', 'primary'])",
    ('cases/data/real/docbook/xsltng-l10n.001.xml', 'tasvu'):
        "6 of 37 words out of order or missing; missing (place, word): [(0, 'this'), (1, 'isn'), (2, 't'), (3, 'really'), (4, 'in'), (5, 'chinese')]; the first out of order: None; read more often than the document holds them: ['preface', 'chapter', 'title', 'appendix', 'subsection']",
    ('cases/data/real/docbook/xsltng-l10n.001.xml', 'text'):
        "6 of 37 words out of order or missing; missing (place, word): [(0, 'this'), (1, 'isn'), (2, 't'), (3, 'really'), (4, 'in'), (5, 'chinese')]; the first out of order: None; read more often than the document holds them: ['preface', 'chapter', 'title', 'appendix', 'subsection']",
    ('cases/data/real/docbook/xsltng-numeration-book.001.xml', 'tasvu'):
        "155 of 473 words out of order or missing; missing (place, word): [(1, 'to'), (3, 'sequential'), (4, 'numbering'), (5, 'of'), (6, 'parts'), (7, 'components'), (8, 'and'), (9, 'formal'), (10, 'objects'), (14, 'there'), (15, 'are'), (16, 'no'), (17, 'inherited'), (18, 'components'), (20, 'to'), (22, 's",
    ('cases/data/real/docbook/xsltng-numeration-book.001.xml', 'text'):
        "155 of 473 words out of order or missing; missing (place, word): [(1, 'to'), (3, 'sequential'), (4, 'numbering'), (5, 'of'), (6, 'parts'), (7, 'components'), (8, 'and'), (9, 'formal'), (10, 'objects'), (14, 'there'), (15, 'are'), (16, 'no'), (17, 'inherited'), (18, 'components'), (20, 'to'), (22, 's",
    ('cases/data/real/docbook/xsltng-oxy-changemarkup.001.xml', 'tasvu'):
        "48 of 73 words out of order or missing; missing (place, word): [(0, 'ndw'), (1, 'nwalsh'), (2, 'com'), (3, 'this'), (4, 'is'), (5, 'the'), (6, 'abstract'), (7, 'in'), (8, 'the'), (9, 'following'), (11, 'paragraphs'), (12, 'i'), (13, 'm'), (14, 'going'), (15, 'to'), (16, 'delete'), (17, 'the'), (18, ",
    ('cases/data/real/docbook/xsltng-oxy-changemarkup.001.xml', 'text'):
        "48 of 73 words out of order or missing; missing (place, word): [(0, 'ndw'), (1, 'nwalsh'), (2, 'com'), (3, 'this'), (4, 'is'), (5, 'the'), (6, 'abstract'), (7, 'in'), (8, 'the'), (9, 'following'), (11, 'paragraphs'), (12, 'i'), (13, 'm'), (14, 'going'), (15, 'to'), (16, 'delete'), (17, 'the'), (18, ",
    ('cases/data/real/docbook/xsltng-programlisting.005.xml', 'tasvu'):
        "3 of 45 words out of order or missing; missing (place, word): [(1, 'sideshowbarker'), (2, 'net')]; the first out of order: None",
    ('cases/data/real/docbook/xsltng-programlisting.005.xml', 'text'):
        "3 of 45 words out of order or missing; missing (place, word): [(1, 'sideshowbarker'), (2, 'net')]; the first out of order: None",
    ('cases/data/real/docbook/xsltng-slides.002.xml', 'tasvu'):
        "12 of 266 words out of order or missing; missing (place, word): [(0, '2020'), (1, '08'), (2, '18'), (3, '1'), (4, '0'), (5, '0'), (6, '2020'), (7, '08'), (8, '18'), (9, 'ndw'), (10, 'initial'), (11, 'publication')]; the first out of order: None",
    ('cases/data/real/docbook/xsltng-slides.002.xml', 'text'):
        "12 of 266 words out of order or missing; missing (place, word): [(0, '2020'), (1, '08'), (2, '18'), (3, '1'), (4, '0'), (5, '0'), (6, '2020'), (7, '08'), (8, '18'), (9, 'ndw'), (10, 'initial'), (11, 'publication')]; the first out of order: None",
    ('cases/data/real/docbook/xsltng-table-cals.048.xml', 'tasvu'):
        "2 of 24 words out of order or missing; missing (place, word): [(7, '2')]; the first out of order: (6, ['width', 'col', '1', 'col', '2', 'row'])",
    ('cases/data/real/docbook/xsltng-table-cals.048.xml', 'text'):
        "2 of 24 words out of order or missing; missing (place, word): [(7, '2')]; the first out of order: (6, ['width', 'col', '1', 'col', '2', 'row'])",
    ('cases/data/real/jats/elife-tools-elife00013.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jon', 'clardy', 'hms', 'harvard', 'edu', 'jc'], ['for', 'correspondence', 'nking', 'berkeley', 'edu', 'nk'], ['these', 'authors', 'contributed', 'equally', 'to', 'this', 'work']]; 3086 of 12223 words out of order or",
    ('cases/data/real/jats/elife-tools-elife00013.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jon', 'clardy', 'hms', 'harvard', 'edu', 'jc'], ['for', 'correspondence', 'nking', 'berkeley', 'edu', 'nk'], ['these', 'authors', 'contributed', 'equally', 'to', 'this', 'work']]; 3086 of 12223 words out of order or",
    ('cases/data/real/jats/elife-tools-elife00133.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'kangshen', 'stanford', 'edu'], ['ks', 'conception', 'and', 'design', 'drafting', 'or', 'revising', 'the', 'article']]; 2098 of 13078 words out of order or missing; missing (place, word): [(2515, '008video'), (2563, ",
    ('cases/data/real/jats/elife-tools-elife00133.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'kangshen', 'stanford', 'edu'], ['ks', 'conception', 'and', 'design', 'drafting', 'or', 'revising', 'the', 'article']]; 2098 of 13078 words out of order or missing; missing (place, word): [(2515, '008video'), (2563, ",
    ('cases/data/real/jats/elife-tools-elife00240.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['the', 'author', 'declares', 'that', 'no', 'competing', 'interests', 'exist']]; 59 of 1404 words out of order or missing; missing (place, word): [(1201, 'existreferencesallmannsbaldwinit2010insects'), (1223, '1191634pricepwboutoncegrosspmcph",
    ('cases/data/real/jats/elife-tools-elife00240.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['the', 'author', 'declares', 'that', 'no', 'competing', 'interests', 'exist']]; 59 of 1404 words out of order or missing; missing (place, word): [(1201, 'existreferencesallmannsbaldwinit2010insects'), (1223, '1191634pricepwboutoncegrosspmcph",
    ('cases/data/real/jats/elife-tools-elife05031.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'evananken', 'mac', 'com'], ['whitehead', 'institute', 'for', 'biomedical', 'research', 'cambridge', 'united', 'states'], ['department', 'of', 'molecular', 'biology', 'princeton', 'university', 'princeton', 'united',",
    ('cases/data/real/jats/elife-tools-elife05031.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'evananken', 'mac', 'com'], ['whitehead', 'institute', 'for', 'biomedical', 'research', 'cambridge', 'united', 'states'], ['department', 'of', 'molecular', 'biology', 'princeton', 'university', 'princeton', 'united',",
    ('cases/data/real/jats/elife-tools-elife06003.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jnealon', 'uow', 'edu', 'au', 'jrh'], ['toddm', 'uow', 'edu', 'au', 'twm']]; 751 of 4274 words out of order or missing; missing (place, word): [(172, 'digestevery'), (2561, 'calibrationretrieved'), (2562, '14th'), (",
    ('cases/data/real/jats/elife-tools-elife06003.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jnealon', 'uow', 'edu', 'au', 'jrh'], ['toddm', 'uow', 'edu', 'au', 'twm']]; 751 of 4274 words out of order or missing; missing (place, word): [(172, 'digestevery'), (2561, 'calibrationretrieved'), (2562, '14th'), (",
    ('cases/data/real/jats/elife-tools-elife09853.xml', 'tasvu'):
        "59 of 1551 words out of order or missing; missing (place, word): [(1330, 'referencesbrangwynnecpeckmanncrcoursondsrybarskaahoegecgharakhanijjulicherfhymanaa2009germline'), (1347, '1126'), (1349, '1172046cherkasovvhofmannsdruffel'), (1378, '1016'), (1384, '09'), (1385, '058hantwkatomxieswulcmirzaeihp",
    ('cases/data/real/jats/elife-tools-elife09853.xml', 'text'):
        "59 of 1551 words out of order or missing; missing (place, word): [(1330, 'referencesbrangwynnecpeckmanncrcoursondsrybarskaahoegecgharakhanijjulicherfhymanaa2009germline'), (1347, '1126'), (1349, '1172046cherkasovvhofmannsdruffel'), (1378, '1016'), (1384, '09'), (1385, '058hantwkatomxieswulcmirzaeihp",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0206.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'raquel', 'regina', 'de', 'freitas', 'magalhães', 'gomes', 'rua', 'virgílio', 'uchoa', '627', 'belo', 'horizonte', '30320', '240', 'belo', 'horizonte', 'mg', 'brasil', 'e', 'mail', 'quelfmg', 'gmail', 'com'], ['this', 'arti",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0206.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'raquel', 'regina', 'de', 'freitas', 'magalhães', 'gomes', 'rua', 'virgílio', 'uchoa', '627', 'belo', 'horizonte', '30320', '240', 'belo', 'horizonte', 'mg', 'brasil', 'e', 'mail', 'quelfmg', 'gmail', 'com'], ['this', 'arti",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0216.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'lívia', 'maria', 'santiago', 'departamento', 'de', 'fonoaudiologia', 'hucff', 'rua', 'rodolpho', 'rocco', '255', '9e11', 'cidade', 'universitária', '21941', '913', 'rio', 'de', 'janeiro', 'rj', 'brasil', 'e', 'mail', 'livi",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0216.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'lívia', 'maria', 'santiago', 'departamento', 'de', 'fonoaudiologia', 'hucff', 'rua', 'rodolpho', 'rocco', '255', '9e11', 'cidade', 'universitária', '21941', '913', 'rio', 'de', 'janeiro', 'rj', 'brasil', 'e', 'mail', 'livi",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0225.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'roseana', 'mara', 'aredes', 'priuli', 'av', 'juscelino', 'kubistcheck', 'de', 'oliveira', '1220', 'jardim', 'panorama', 'condomínio', 'recanto', 'real', 'rua', '4', '440', '15021', '450', 'são', 'josé', 'do', 'rio', 'pret",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0225.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'roseana', 'mara', 'aredes', 'priuli', 'av', 'juscelino', 'kubistcheck', 'de', 'oliveira', '1220', 'jardim', 'panorama', 'condomínio', 'recanto', 'real', 'rua', '4', '440', '15021', '450', 'são', 'josé', 'do', 'rio', 'pret",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0232.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'malvina', 'thaís', 'pacheco', 'rodrigues', 'colégio', 'técnico', 'de', 'teresina', 'universidade', 'federal', 'do', 'piauí', 'campus', 'universitário', 'ministro', 'petrônio', 'portela', '64049', '550', 'teresina', 'pi', ",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0232.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'malvina', 'thaís', 'pacheco', 'rodrigues', 'colégio', 'técnico', 'de', 'teresina', 'universidade', 'federal', 'do', 'piauí', 'campus', 'universitário', 'ministro', 'petrônio', 'portela', '64049', '550', 'teresina', 'pi', ",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0296.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'joão', 'aristeu', 'da', 'rosa', 'faculdade', 'de', 'ciências', 'farmacêuticas', 'campus', 'de', 'araraquara', 'rodovia', 'araraquara', 'jaú', 'km', '1', '14801', '902', 'araraquara', 'sp', 'brasil', 'e', 'mail', 'rosaja',",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0296.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'joão', 'aristeu', 'da', 'rosa', 'faculdade', 'de', 'ciências', 'farmacêuticas', 'campus', 'de', 'araraquara', 'rodovia', 'araraquara', 'jaú', 'km', '1', '14801', '902', 'araraquara', 'sp', 'brasil', 'e', 'mail', 'rosaja',",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0322.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondencia', 'correspondence', 'dante', 'culqui', 'lévano', 'plaza', 'verín', '4', '8vo', '1era', 'código', 'postal', '28029', 'madrid', 'españa', 'e', 'mail', 'danteroger', 'hotmail', 'com'], ['los', 'autores', 'declaran', 'no', 'habe",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0322.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondencia', 'correspondence', 'dante', 'culqui', 'lévano', 'plaza', 'verín', '4', '8vo', '1era', 'código', 'postal', '28029', 'madrid', 'españa', 'e', 'mail', 'danteroger', 'hotmail', 'com'], ['los', 'autores', 'declaran', 'no', 'habe",
    ('cases/data/real/osis/morphhb-Hag.xml', 'lit'):
        "720 of 1642 words out of order or missing; missing (place, word): [(0, '2018'), (1, '1'), (2, '5'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03'), (9, '03'), (10, 'updated'), (11, 'to'), (12, 'wlc'), (13, 'version'), (14, '4'), (15, '20'), (16, '2013'), (17, '12')",
    ('cases/data/real/osis/morphhb-Hag.xml', 'tasvu'):
        "724 of 1642 words out of order or missing; missing (place, word): [(0, '2018'), (1, '1'), (2, '5'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03'), (9, '03'), (10, 'updated'), (11, 'to'), (12, 'wlc'), (13, 'version'), (14, '4'), (15, '20'), (16, '2013'), (17, '12')",
    ('cases/data/real/osis/morphhb-Hag.xml', 'text'):
        "724 of 1642 words out of order or missing; missing (place, word): [(0, '2018'), (1, '1'), (2, '5'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03'), (9, '03'), (10, 'updated'), (11, 'to'), (12, 'wlc'), (13, 'version'), (14, '4'), (15, '20'), (16, '2013'), (17, '12')",
    ('cases/data/real/osis/morphhb-Obad.xml', 'lit'):
        "720 of 1159 words out of order or missing; missing (place, word): [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03'), (9, '03'), (10, 'updated'), (11, 'to'), (12, 'wlc'), (13, 'version'), (14, '4'), (15, '20'), (16, '2013'), (17, '12",
    ('cases/data/real/osis/morphhb-Obad.xml', 'tasvu'):
        "724 of 1159 words out of order or missing; missing (place, word): [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03'), (9, '03'), (10, 'updated'), (11, 'to'), (12, 'wlc'), (13, 'version'), (14, '4'), (15, '20'), (16, '2013'), (17, '12",
    ('cases/data/real/osis/morphhb-Obad.xml', 'text'):
        "724 of 1159 words out of order or missing; missing (place, word): [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03'), (9, '03'), (10, 'updated'), (11, 'to'), (12, 'wlc'), (13, 'version'), (14, '4'), (15, '20'), (16, '2013'), (17, '12",
    ('cases/data/real/osis/open-bibles-eng-us-oeb-ruth-esther.osis.xml', 'lit'):
        "notes whose words the document holds nowhere as one run: [['1', '20in', 'hebrew', 'naomi', 'means', 'pleasant', 'and', 'mara', 'means', 'bitter']]; 2764 of 10463 words out of order or missing; missing (place, word): [(0, '2021'), (1, '07'), (2, '08t15'), (3, '19'), (4, '10'), (5, 'converted'), (8, '",
    ('cases/data/real/osis/open-bibles-eng-us-oeb-ruth-esther.osis.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['1', '20in', 'hebrew', 'naomi', 'means', 'pleasant', 'and', 'mara', 'means', 'bitter']]; 2770 of 10463 words out of order or missing; missing (place, word): [(0, '2021'), (1, '07'), (2, '08t15'), (3, '19'), (4, '10'), (5, 'converted'), (8, '",
    ('cases/data/real/osis/open-bibles-eng-us-oeb-ruth-esther.osis.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['1', '20in', 'hebrew', 'naomi', 'means', 'pleasant', 'and', 'mara', 'means', 'bitter']]; 2770 of 10463 words out of order or missing; missing (place, word): [(0, '2021'), (1, '07'), (2, '08t15'), (3, '19'), (4, '10'), (5, 'converted'), (8, '",
    ('cases/data/real/rtf/rtfparserkit-test10001Encoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not "
        "by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake "
        '(Ç®ì«ÇðÇ³ÇæÇ½Ç¢) where the reading holds お読みください',
    ('cases/data/real/rtf/rtfparserkit-testJapaneseJisEncoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not "
        "by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake "
        '(’†š) where the reading holds 中國',
    ('cases/data/real/rtf/rtfparserkit-testJapaneseUtf8Encoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not "
        "by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake "
        '(ä¸\xadåœ‹) where the reading holds 中國',
    ('cases/data/real/tei/rusdracor-balaganchik.xml', 'lit'):
        "67 of 2282 words out of order or missing; missing (place, word): [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, 'м'), (10, '1968'), (11, '3'), (12, '0'), (13, 'декабря'), (15, 'драматический'), (16, 'театр'), (18, 'ф'), (19, 'комисс",
    ('cases/data/real/tei/rusdracor-balaganchik.xml', 'tasvu'):
        "67 of 2282 words out of order or missing; missing (place, word): [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, 'м'), (10, '1968'), (11, '3'), (12, '0'), (13, 'декабря'), (15, 'драматический'), (16, 'театр'), (18, 'ф'), (19, 'комисс",
    ('cases/data/real/tei/rusdracor-balaganchik.xml', 'text'):
        "67 of 2282 words out of order or missing; missing (place, word): [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, 'м'), (10, '1968'), (11, '3'), (12, '0'), (13, 'декабря'), (15, 'драматический'), (16, 'театр'), (18, 'ф'), (19, 'комисс",
    ('cases/data/real/tei/rusdracor-kamenniy-gost.xml', 'lit'):
        "34 of 3788 words out of order or missing; missing (place, word): [(0, 'первая'), (1, 'публикация'), (2, 'трагедии'), (4, 'осуществлена'), (5, 'книгопродавцем'), (7, 'смирдиным'), (9, 'сборнике'), (12, 'русских'), (13, 'литераторов'), (15, '1839'), (16, 'г'), (17, 'february'), (18, '28'), (19, '1872'",
    ('cases/data/real/tei/rusdracor-kamenniy-gost.xml', 'tasvu'):
        "34 of 3788 words out of order or missing; missing (place, word): [(0, 'первая'), (1, 'публикация'), (2, 'трагедии'), (4, 'осуществлена'), (5, 'книгопродавцем'), (7, 'смирдиным'), (9, 'сборнике'), (12, 'русских'), (13, 'литераторов'), (15, '1839'), (16, 'г'), (17, 'february'), (18, '28'), (19, '1872'",
    ('cases/data/real/tei/rusdracor-kamenniy-gost.xml', 'text'):
        "34 of 3788 words out of order or missing; missing (place, word): [(0, 'первая'), (1, 'публикация'), (2, 'трагедии'), (4, 'осуществлена'), (5, 'книгопродавцем'), (7, 'смирдиным'), (9, 'сборнике'), (12, 'русских'), (13, 'литераторов'), (15, '1839'), (16, 'г'), (17, 'february'), (18, '28'), (19, '1872'",
    ('cases/data/real/tei/rusdracor-revizor.xml', 'lit'):
        "1262 of 21223 words out of order or missing; missing (place, word): [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'), (16, 'wikipedia'), (17, '1835'), (18, 'г'), (19, 'ilibrary'), (15445, 'двух'), (17545, 'н')]; the first out of order: ",
    ('cases/data/real/tei/rusdracor-revizor.xml', 'tasvu'):
        "1263 of 21223 words out of order or missing; missing (place, word): [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'), (16, 'wikipedia'), (17, '1835'), (18, 'г'), (19, 'ilibrary'), (15445, 'двух'), (17545, 'н')]; the first out of order: ",
    ('cases/data/real/tei/rusdracor-revizor.xml', 'text'):
        "1263 of 21223 words out of order or missing; missing (place, word): [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'), (16, 'wikipedia'), (17, '1835'), (18, 'г'), (19, 'ilibrary'), (15445, 'двух'), (17545, 'н')]; the first out of order: ",
    ('cases/data/real/usx/tcdocs-chinese2.xml', 'lit'):
        "8 of 795 words out of order or missing; missing (place, word): [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '1989')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-chinese2.xml', 'tasvu'):
        "8 of 795 words out of order or missing; missing (place, word): [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '1989')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-chinese2.xml', 'text'):
        "8 of 795 words out of order or missing; missing (place, word): [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '1989')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-chinese3.xml', 'lit'):
        "8 of 452 words out of order or missing; missing (place, word): [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '1989')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-chinese3.xml', 'tasvu'):
        "8 of 452 words out of order or missing; missing (place, word): [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '1989')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-chinese3.xml', 'text'):
        "8 of 452 words out of order or missing; missing (place, word): [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '1989')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-doo43-4.xml', 'lit'):
        "5 of 439 words out of order or missing; missing (place, word): [(0, 'someversions'), (1, 'copyright'), (2, '2003'), (3, '2009'), (4, '2013')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-doo43-4.xml', 'tasvu'):
        "5 of 439 words out of order or missing; missing (place, word): [(0, 'someversions'), (1, 'copyright'), (2, '2003'), (3, '2009'), (4, '2013')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-doo43-4.xml', 'text'):
        "5 of 439 words out of order or missing; missing (place, word): [(0, 'someversions'), (1, 'copyright'), (2, '2003'), (3, '2009'), (4, '2013')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-t4t3.xml', 'lit'):
        "23 of 43689 words out of order or missing; missing (place, word): [(0, 'translation'), (5, '65001'), (6, 'unicode'), (7, 'utf')]; the first out of order: (14, ['acts', 'act', 'the', 'account', 'of', 'the'])",
    ('cases/data/real/usx/tcdocs-t4t3.xml', 'tasvu'):
        "23 of 43689 words out of order or missing; missing (place, word): [(0, 'translation'), (5, '65001'), (6, 'unicode'), (7, 'utf')]; the first out of order: (14, ['acts', 'act', 'the', 'account', 'of', 'the'])",
    ('cases/data/real/usx/tcdocs-t4t3.xml', 'text'):
        "23 of 43689 words out of order or missing; missing (place, word): [(0, 'translation'), (5, '65001'), (6, 'unicode'), (7, 'utf')]; the first out of order: (14, ['acts', 'act', 'the', 'account', 'of', 'the'])",
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'bare'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name "
        'character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a '
        "word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that "
        "interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do "
        'not hold',
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'tasvu'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name "
        'character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a '
        "word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that "
        "interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do "
        'not hold',
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'text'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name "
        'character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a '
        "word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that "
        "interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do "
        'not hold',
    ('data/markup_corpora/markdown/rust-book-ch18-03-oo-design-patterns.md', 'tasvu'):
        "tasvu's Markdown import keeps a link reference definition ([more-info-than-rustc]: "
        'ch09-03-to-panic-or-not-to-panic.html#cases-in-which-you-have-more-information-than-the-compiler) as '
        "paragraph text and resolves no reference link to it, so its target's words stand in the reading "
        "beside the text's own: read more often than the file holds them as text",
    ('data/markup_corpora/rst/sphinx-markupapi.rst', 'tasvu'):
        "peer: pandoc's rst reader reads `.. class:: Directive` as docutils' class directive (a class name "
        'for the next element) and drops its argument, where Sphinx and the reading show the class described, '
        "its name 'Directive'",
    ('data/markup_corpora/rst/sphinx-restructuredtext.rst', 'tasvu'):
        "peer: pandoc's rst reader drops a Sphinx description directive's argument (.. rst:directive:: .. "
        "bar:: baz) and, where one stands in another's body, the inner one whole with its body ('Foo "
        "description.', '.. versionadded:: 2.1'), which the reading keeps: the reading holds those words more "
        'often than the peer',
    ('data/pandoc_sources/headings.md', 'bare'):
        "Markdown on the bare path: the rendered page holds an image's description only as the img's alt "
        'attribute, no text of the tree, where pandoc makes an image alone in its paragraph a figure '
        "captioned by it ('A chart of the outer roads')",
    ('data/pandoc_sources/headings.md', 'text'):
        "Markdown on text: an image's description is lost: a figure's caption (![A chart of the outer "
        "roads](chart.png) alone in its paragraph) and an inline image's (![a crane](chart.png))",
    ('data/pandoc_sources/notes.md', 'bare'):
        "Markdown on the bare path: the rendered page's note call glues its number to the word it follows "
        "(black<sup>5</sup> reads 'black5' in the tree's text)",
    ('data/pandoc_sources/tables.md', 'bare'):
        "Markdown on the bare path: a simple table's caption (its ': Heights in metres' line) stands after "
        'the rows, where pandoc has it first',
    ('data/pandoc_sources/tables.md', 'tasvu'):
        "Markdown on tasvu: a simple table's caption (its ': Heights in metres' line) stands after the rows, "
        'where pandoc has it first',
    ('data/pandoc_sources/tables.md', 'text'):
        "Markdown on text: a simple table's caption (its ': Heights in metres' line) stands after the rows, "
        'where pandoc has it first',
    ('data/tasvu/john.usx', 'lit'):
        "6 of 19 words out of order or missing; missing (place, word): [(1, 'written'), (2, 'for'), (4, 'nilvo'), (5, 'tests')]; the first out of order: (6, ['the', 'nilvo', 'tests', 'john', 'in', 'the'])",
    ('data/tasvu/john.usx', 'tasvu'):
        "6 of 19 words out of order or missing; missing (place, word): [(1, 'written'), (2, 'for'), (4, 'nilvo'), (5, 'tests')]; the first out of order: (6, ['the', 'nilvo', 'tests', 'john', 'in', 'the'])",
    ('data/tasvu/john.usx', 'text'):
        "6 of 19 words out of order or missing; missing (place, word): [(1, 'written'), (2, 'for'), (4, 'nilvo'), (5, 'tests')]; the first out of order: (6, ['the', 'nilvo', 'tests', 'john', 'in', 'the'])",
    ('data/tasvu/notes.rst', 'tasvu'):
        "peer: pandoc's rst reader keeps the bibliographic field ':Author: Ann Author' as a definition list "
        "whose term 'Author' is a word of the text; the reading takes the field as the document's author, its "
        'name markup',
    ('docbook/xsltng-book.018.xml', 'tasvu'):
        "10 of 82 words out of order or missing; missing (place, word): [(1, 'series'), (4, 'unit'), (5, 'test'), (6, 'that'), (7, 'checks')]; the first out of order: (3, ['a', 'series', 'of', 'book', 'unit', 'test'])",
    ('docbook/xsltng-book.018.xml', 'text'):
        "10 of 82 words out of order or missing; missing (place, word): [(1, 'series'), (4, 'unit'), (5, 'test'), (6, 'that'), (7, 'checks')]; the first out of order: (3, ['a', 'series', 'of', 'book', 'unit', 'test'])",
    ('docbook/xsltng-iso690.004.xml', 'tasvu'):
        "2 of 124 words out of order or missing; missing (place, word): [(38, 'element')]; the first out of order: (40, ['document', 'element', 'example', 'for', 'contribution', 'primary'])",
    ('docbook/xsltng-iso690.004.xml', 'text'):
        "2 of 124 words out of order or missing; missing (place, word): [(38, 'element')]; the first out of order: (40, ['document', 'element', 'example', 'for', 'contribution', 'primary'])",
    ('docbook/xsltng-l10n.001.xml', 'tasvu'):
        "6 of 37 words out of order or missing; missing (place, word): [(0, 'this'), (1, 'isn'), (2, 't'), (3, 'really'), (4, 'in'), (5, 'chinese')]; the first out of order: None; read more often than the document holds them: ['preface', 'chapter', 'title', 'appendix', 'subsection']",
    ('docbook/xsltng-l10n.001.xml', 'text'):
        "6 of 37 words out of order or missing; missing (place, word): [(0, 'this'), (1, 'isn'), (2, 't'), (3, 'really'), (4, 'in'), (5, 'chinese')]; the first out of order: None; read more often than the document holds them: ['preface', 'chapter', 'title', 'appendix', 'subsection']",
    ('docbook/xsltng-oxy-changemarkup.001.xml', 'tasvu'):
        "48 of 73 words out of order or missing; missing (place, word): [(0, 'ndw'), (1, 'nwalsh'), (2, 'com'), (3, 'this'), (4, 'is'), (5, 'the'), (6, 'abstract'), (7, 'in'), (8, 'the'), (9, 'following'), (11, 'paragraphs'), (12, 'i'), (13, 'm'), (14, 'going'), (15, 'to'), (16, 'delete'), (17, 'the'), (18, ",
    ('docbook/xsltng-oxy-changemarkup.001.xml', 'text'):
        "48 of 73 words out of order or missing; missing (place, word): [(0, 'ndw'), (1, 'nwalsh'), (2, 'com'), (3, 'this'), (4, 'is'), (5, 'the'), (6, 'abstract'), (7, 'in'), (8, 'the'), (9, 'following'), (11, 'paragraphs'), (12, 'i'), (13, 'm'), (14, 'going'), (15, 'to'), (16, 'delete'), (17, 'the'), (18, ",
    ('docbook/xsltng-programlisting.005.xml', 'tasvu'):
        "3 of 45 words out of order or missing; missing (place, word): [(1, 'sideshowbarker'), (2, 'net')]; the first out of order: None",
    ('docbook/xsltng-programlisting.005.xml', 'text'):
        "3 of 45 words out of order or missing; missing (place, word): [(1, 'sideshowbarker'), (2, 'net')]; the first out of order: None",
    ('jats/elife-tools-elife00013.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jon', 'clardy', 'hms', 'harvard', 'edu', 'jc'], ['for', 'correspondence', 'nking', 'berkeley', 'edu', 'nk'], ['these', 'authors', 'contributed', 'equally', 'to', 'this', 'work']]; 3086 of 12223 words out of order or",
    ('jats/elife-tools-elife00013.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jon', 'clardy', 'hms', 'harvard', 'edu', 'jc'], ['for', 'correspondence', 'nking', 'berkeley', 'edu', 'nk'], ['these', 'authors', 'contributed', 'equally', 'to', 'this', 'work']]; 3086 of 12223 words out of order or",
    ('jats/elife-tools-elife06003.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jnealon', 'uow', 'edu', 'au', 'jrh'], ['toddm', 'uow', 'edu', 'au', 'twm']]; 751 of 4274 words out of order or missing; missing (place, word): [(172, 'digestevery'), (2561, 'calibrationretrieved'), (2562, '14th'), (",
    ('jats/elife-tools-elife06003.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jnealon', 'uow', 'edu', 'au', 'jrh'], ['toddm', 'uow', 'edu', 'au', 'twm']]; 751 of 4274 words out of order or missing; missing (place, word): [(172, 'digestevery'), (2561, 'calibrationretrieved'), (2562, '14th'), (",
    ('jats/packtools-0034-8910-rsp-48-2-0216.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'lívia', 'maria', 'santiago', 'departamento', 'de', 'fonoaudiologia', 'hucff', 'rua', 'rodolpho', 'rocco', '255', '9e11', 'cidade', 'universitária', '21941', '913', 'rio', 'de', 'janeiro', 'rj', 'brasil', 'e', 'mail', 'livi",
    ('jats/packtools-0034-8910-rsp-48-2-0216.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'lívia', 'maria', 'santiago', 'departamento', 'de', 'fonoaudiologia', 'hucff', 'rua', 'rodolpho', 'rocco', '255', '9e11', 'cidade', 'universitária', '21941', '913', 'rio', 'de', 'janeiro', 'rj', 'brasil', 'e', 'mail', 'livi",
    ('jats/packtools-0034-8910-rsp-48-2-0232.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'malvina', 'thaís', 'pacheco', 'rodrigues', 'colégio', 'técnico', 'de', 'teresina', 'universidade', 'federal', 'do', 'piauí', 'campus', 'universitário', 'ministro', 'petrônio', 'portela', '64049', '550', 'teresina', 'pi', ",
    ('jats/packtools-0034-8910-rsp-48-2-0232.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'malvina', 'thaís', 'pacheco', 'rodrigues', 'colégio', 'técnico', 'de', 'teresina', 'universidade', 'federal', 'do', 'piauí', 'campus', 'universitário', 'ministro', 'petrônio', 'portela', '64049', '550', 'teresina', 'pi', ",
    ('jats/packtools-0034-8910-rsp-48-2-0296.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'joão', 'aristeu', 'da', 'rosa', 'faculdade', 'de', 'ciências', 'farmacêuticas', 'campus', 'de', 'araraquara', 'rodovia', 'araraquara', 'jaú', 'km', '1', '14801', '902', 'araraquara', 'sp', 'brasil', 'e', 'mail', 'rosaja',",
    ('jats/packtools-0034-8910-rsp-48-2-0296.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'joão', 'aristeu', 'da', 'rosa', 'faculdade', 'de', 'ciências', 'farmacêuticas', 'campus', 'de', 'araraquara', 'rodovia', 'araraquara', 'jaú', 'km', '1', '14801', '902', 'araraquara', 'sp', 'brasil', 'e', 'mail', 'rosaja',",
    ('latex/ltnews27.tex', 'text'):
        "peer: pandoc's LaTeX reader drops \\LaTeXe (ltnews27's 'the first releases of \\LaTeXe,' twice), which "
        "the reading gives as 'LaTeX2e', so 'latex2e' reads more often than the peer holds it",
    ('markdown/hwpxlib-README.md', 'bare'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name "
        'character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a '
        "word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that "
        "interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do "
        'not hold',
    ('markdown/hwpxlib-README.md', 'tasvu'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name "
        'character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a '
        "word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that "
        "interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do "
        'not hold',
    ('markdown/hwpxlib-README.md', 'text'):
        "peer: pandoc's Markdown reader takes <hp:controlPoints> (no HTML tag: a colon is no tag-name "
        'character) as raw HTML, which the peer leaves out, so the Hangul particle after it (가) stands as a '
        "word alone, where the readings keep the text and read 'controlpoints가'; and it reads a fence that "
        "interrupts a list item's paragraph (```{.xml}) as inline code, its '{.xml}' a word the readings do "
        'not hold',
    ('markdown/rust-book-ch18-03-oo-design-patterns.md', 'tasvu'):
        "tasvu's Markdown import keeps a link reference definition ([more-info-than-rustc]: "
        'ch09-03-to-panic-or-not-to-panic.html#cases-in-which-you-have-more-information-than-the-compiler) as '
        "paragraph text and resolves no reference link to it, so its target's words stand in the reading "
        "beside the text's own: read more often than the file holds them as text",
    ('odt/odfpy-Electra.odt', 'text'):
        "peer: pandoc's ODT reader drops the content of every <text:section> (the Gutenberg 'preamble' and "
        "'license' sections, 'The Project Gutenberg EBook of Electra' on), which the reading holds: the "
        'reading holds those words more often than the peer',
    ('osis/morphhb-Obad.xml', 'lit'):
        "720 of 1159 words out of order or missing; missing (place, word): [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03'), (9, '03'), (10, 'updated'), (11, 'to'), (12, 'wlc'), (13, 'version'), (14, '4'), (15, '20'), (16, '2013'), (17, '12",
    ('osis/morphhb-Obad.xml', 'tasvu'):
        "724 of 1159 words out of order or missing; missing (place, word): [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03'), (9, '03'), (10, 'updated'), (11, 'to'), (12, 'wlc'), (13, 'version'), (14, '4'), (15, '20'), (16, '2013'), (17, '12",
    ('osis/morphhb-Obad.xml', 'text'):
        "724 of 1159 words out of order or missing; missing (place, word): [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03'), (9, '03'), (10, 'updated'), (11, 'to'), (12, 'wlc'), (13, 'version'), (14, '4'), (15, '20'), (16, '2013'), (17, '12",
    ('rtf/rtfparserkit-test10001Encoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not "
        "by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake "
        '(Ç®ì«ÇðÇ³ÇæÇ½Ç¢) where the reading holds お読みください',
    ('rtf/rtfparserkit-testJapaneseJisEncoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not "
        "by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake "
        '(’†š) where the reading holds 中國',
    ('rtf/rtfparserkit-testJapaneseUtf8Encoding.rtf', 'text'):
        "peer: pandoc's RTF reader decodes each \\'xx byte by the document's \\ansicpg (or code page 1252), not "
        "by the font's \\fcharset (128 Shift-JIS, 78 Mac Japanese) or its \\cpg65001, so it reads mojibake "
        '(ä¸\xadåœ‹) where the reading holds 中國',
    ('rst/sphinx-restructuredtext.rst', 'tasvu'):
        "peer: pandoc's rst reader drops a Sphinx description directive's argument (.. rst:directive:: .. "
        "bar:: baz) and, where one stands in another's body, the inner one whole with its body ('Foo "
        "description.', '.. versionadded:: 2.1'), which the reading keeps: the reading holds those words more "
        'often than the peer',
    ('tei/rusdracor-balaganchik.xml', 'lit'):
        "67 of 2282 words out of order or missing; missing (place, word): [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, 'м'), (10, '1968'), (11, '3'), (12, '0'), (13, 'декабря'), (15, 'драматический'), (16, 'театр'), (18, 'ф'), (19, 'комисс",
    ('tei/rusdracor-balaganchik.xml', 'tasvu'):
        "67 of 2282 words out of order or missing; missing (place, word): [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, 'м'), (10, '1968'), (11, '3'), (12, '0'), (13, 'декабря'), (15, 'драматический'), (16, 'театр'), (18, 'ф'), (19, 'комисс",
    ('tei/rusdracor-balaganchik.xml', 'text'):
        "67 of 2282 words out of order or missing; missing (place, word): [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, 'м'), (10, '1968'), (11, '3'), (12, '0'), (13, 'декабря'), (15, 'драматический'), (16, 'театр'), (18, 'ф'), (19, 'комисс",
    ('tei/rusdracor-revizor.xml', 'lit'):
        "1262 of 21223 words out of order or missing; missing (place, word): [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'), (16, 'wikipedia'), (17, '1835'), (18, 'г'), (19, 'ilibrary'), (15445, 'двух'), (17545, 'н')]; the first out of order: ",
    ('tei/rusdracor-revizor.xml', 'tasvu'):
        "1263 of 21223 words out of order or missing; missing (place, word): [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'), (16, 'wikipedia'), (17, '1835'), (18, 'г'), (19, 'ilibrary'), (15445, 'двух'), (17545, 'н')]; the first out of order: ",
    ('tei/rusdracor-revizor.xml', 'text'):
        "1263 of 21223 words out of order or missing; missing (place, word): [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'), (16, 'wikipedia'), (17, '1835'), (18, 'г'), (19, 'ilibrary'), (15445, 'двух'), (17545, 'н')]; the first out of order: ",
    # The generated shapes, each named by the writer's format.
    ('docx', 'tasvu'):
        "peer: pandoc's DOCX reader gives a captioned table's caption twice (dune12 cove13 lee14), the reading once",
    ('docx', 'text'):
        "peer: pandoc's DOCX reader gives a captioned table's caption twice (dune12 cove13 lee14), the reading once",
    ('latex', 'text'):
        "LaTeX on text: a figure's caption note (\\caption{... \\footnotemark ...} with \\footnotetext) is not a whole note, and a captioned table's caption stands after its header cells",
    ('lo-odt', 'text'):
        'LibreOffice ODT on text: the note of a line block (<text:note> beside <text:line-break>) is not read as a whole note',
    ('markdown', 'bare'):
        "Markdown on the bare path: the rendered HTML's note calls glue numbers to words and the YAML metadata block renders as text out of place",
    ('markdown', 'tasvu'):
        "Markdown on tasvu: a figure caption's note is read twice, apart from the caption; a simple table's caption (its ': ' line) stands after the rows, where pandoc has it first",
    ('markdown', 'text'):
        "Markdown on text: a figure's caption (![caption with a note](img)) is lost; a simple table's caption (its ': ' line) stands after the rows, where pandoc has it first",
    ('odt', 'text'):
        'ODT on text: the note of a line block (<text:note> in a <text:line-break> paragraph) is not read as a whole note',
    ('org', 'tasvu'):
        "Org on tasvu: pandoc's Org writer drops the YAML abstract but keeps its note's definition ([fn:1], called "
        "nowhere); pandoc's Org reader, the peer, drops an uncalled definition, the reading keeps it (a note at its "
        "place), so the note's words are 'nowhere' in the peer; and a note called from a #+begin_verse line is read twice",
    ('rst', 'tasvu'):
        "rst on tasvu: display math (.. math:: \\frac{mole99}{cove100}) is in no node; pandoc's rst writer drops the "
        "abstract but keeps its note (.. [1], called nowhere), which pandoc's rst reader, the peer, drops and the "
        "reading keeps",
    ('rtf', 'text'):
        "RTF on text: the peer's fault, not the reader's: pandoc's RTF reader reads a table in a list item (the "
        "\\trowd rows after '- haven40 tide41') with its last cell first and without that cell's note "
        "({\\footnote} in the cell: 'pier46 cove47 cove48 lee49'); the reading holds them, in order, once",
}


def _param(label, route, *values):
    reason = SHORT.get((label, route))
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
    """(format, seed) -> the path of the generated source of the seed as that writer writes it."""
    from markdown_generator import generate_shapes
    pandoc = need_tool("pandoc", "pandoc")
    soffice = need_tool("soffice", "libreoffice-writer-nogui")
    folder = tmp_path_factory.mktemp("words")
    paths = {}
    for seed in SHAPE_SEEDS:
        (folder / f"shapes{seed}.md").write_text(generate_shapes(seed)[0], encoding="utf-8")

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
