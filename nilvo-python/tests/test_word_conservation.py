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
# is a reading and not the peer itself (Markdown renders as HTML there).
FORMATS = {
    ".html": ("raw", ("text", "tasvu")), ".htm": ("raw", ("text", "tasvu")), ".xhtml": ("raw", ("text",)),
    ".docbook": ("raw", ("text", "tasvu")), ".dbk": ("raw", ("text", "tasvu")),
    ".jats": ("raw", ("text", "tasvu")), ".nxml": ("raw", ("text", "tasvu")),
    ".tei": ("raw", ("text", "tasvu", "lit")), ".osis": ("raw", ("text", "tasvu", "lit")),
    ".usx": ("raw", ("text", "tasvu", "lit")), ".fb2": ("raw", ("text", "tasvu", "lit")),
    ".tex": ("latex", ("text",)), ".md": ("markdown", ("text", "tasvu", "bare")), ".rtf": ("rtf", ("text",)),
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

def document_words(path, kind):
    """(metadata words, the document's words in order with the notes in place, all its words, the runs of
    them left out)."""
    reader = FORMATS[kind][0]
    if reader == "raw":
        every, left_out = raw_tree_words(nilvo.open(str(path)))
        return [], every, every, left_out
    meta, text, _ = pandoc_reading_words(path, reader, need_tool("pandoc", "pandoc"))
    return meta, text, meta + text, []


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


# A link's or an image's target, which tasvu's reading writes after its text in parentheses: markup, no word
# of the text. A target is a URL, a path (/x, ./x, #x) or a file name.
_LINK_TARGET = re.compile(r" \((?:[a-z][a-z0-9+.-]*:[^\s()]+|[#/.][^\s()]*|[\w.-]+\.[a-z]{2,5})\)", re.I)


def reading_words(path, route):
    """Our reading's (each metadata value's words, text words outside the notes, each note's words, the words of
    the link targets it writes and of the titles put twice, which the count of each word leaves out)."""
    if route == "bare":
        doc = nilvo.open(str(path))
        return [], words("\n".join(_texts(doc, "/*::"))), [], []
    doc = nilvo.open(f"{route}:{path}")
    # The subtitle is a property of the document's metadata (::::), like a TEI header's.
    meta = [words(v) for v in _texts(doc, ".::title") + _texts(doc, ".::::subtitle") + _texts(doc, ".::author")
            + _texts(doc, ".::published")]
    text, twice = _titled(doc, "\n".join(_texts(doc, "/*<!note>::")))
    text = _untabled(doc, text)
    notes = [_untabled(doc, v) for v in _texts(doc, "//*<note>::")]
    targets = [m.group(0) for t in [text] + notes for m in _LINK_TARGET.finditer(t)] if route == "tasvu" else []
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

# (document label or generated format, route) -> what the reading lacks, holds astray or doubles, as the run
# found it: a strict expected failure each, so a case mended fails the run until its row is taken out. The
# generated shapes' rows name the fault, the reader's or the peer's; the documents' rows are the faults as found,
# not yet sorted.
SHORT = {
    ('cases/data/book.epub', 'text'):
        "notes whose words the document holds nowhere as one run: [['a', 'note', 'from', 'chapter', 'one']]; 1 of 26 words out of order or missing; missing (place, word): [(7, '1')]; the first out of order: None; read more often than the document holds them: ['chapter', 'one']",
    ('cases/data/cited.docx', 'tasvu'):
        "5 of 14 words out of order or missing; missing (place, word): [(10, 'j'), (12, 'on'), (13, 'things')]; the first out of order: (9, ['and', 'again', 'references', 'smith', 'j', '2020'])",
    ('cases/data/cited.docx', 'text'):
        "5 of 14 words out of order or missing; missing (place, word): [(10, 'j'), (12, 'on')]; the first out of order: (9, ['and', 'again', 'references', 'smith', 'j', '2020']); read more often than the document holds them: ['smith']",
    ('cases/data/fixed.epub', 'text'):
        "2 of 17 words out of order or missing; missing (place, word): [(0, 'cover'), (1, 'art')]; the first out of order: None",
    ('cases/data/real/docbook/xsltng-book.019.xml', 'tasvu'):
        "DocBook: a table's <caption> written after its <tgroup> is read as the table's title, ahead of its "
        "rows; the file has it after them ('the caption for ths table' stands before 'this is a very wide "
        "column')",
    ('cases/data/real/docbook/xsltng-book.019.xml', 'text'):
        "DocBook: a table's <caption> written after its <tgroup> is read as the table's title, ahead of its "
        "rows; the file has it after them ('the caption for ths table' stands before 'this is a very wide "
        "column')",
    ('cases/data/real/docbook/xsltng-l10n.001.xml', 'tasvu'):
        "DocBook: an empty <xref linkend> reads as the title of the element it names (Preface, Chapter "
        "Title, Appendix Title, Subsection): words the file holds once, at the target, read again at every "
        "reference",
    ('cases/data/real/docbook/xsltng-l10n.001.xml', 'text'):
        "DocBook: an empty <xref linkend> reads as the title of the element it names (Preface, Chapter "
        "Title, Appendix Title, Subsection): words the file holds once, at the target, read again at every "
        "reference",
    ('cases/data/real/docbook/xsltng-table-cals.048.xml', 'tasvu'):
        "DocBook tables: a body cell is named by the header cell of the column it starts in; the header 'Col "
        "2' heads a column only a spanning cell (spanname c2c3) covers, so no cell carries its words",
    ('cases/data/real/docbook/xsltng-table-cals.048.xml', 'text'):
        "DocBook tables: a body cell is named by the header cell of the column it starts in; the header 'Col "
        "2' heads a column only a spanning cell (spanname c2c3) covers, so no cell carries its words",
    ('cases/data/real/docbook/xsltng-transclusion.002.xml', 'text'):
        "peer: text: reads each <xi:include href='tran-caution.xml'> at its place; the raw tree of the bare "
        "path does not follow XInclude, so the included caution's words count more often than the file alone "
        "holds them",
    ('cases/data/real/docbook/xsltng-xlink.005.xml', 'tasvu'):
        "peer: an empty <link xlink:href> reads as its target, as the DocBook reader is specified to "
        "('http://docbook.org/', '#here'); the raw tree holds no words of attributes, so those words count "
        "more often than the document holds them",
    ('cases/data/real/docbook/xsltng-xlink.005.xml', 'text'):
        "peer: an empty <link xlink:href> reads as its target, as the DocBook reader is specified to "
        "('http://docbook.org/', '#here'); the raw tree holds no words of attributes, so those words count "
        "more often than the document holds them",
    ('cases/data/real/html/libxslt-attributes.html', 'tasvu'):
        "read more often than the document holds them: ['gnome', 'xslt', 'libxslt', 'changelog', 'mail', 'xml', 'libxml2', 'ftp', 'lxml', 'php', 'xsldbg', 'documents']",
    ('cases/data/real/html/readability-001.html', 'tasvu'):
        "read more often than the document holds them: ['code', 'get', 'your', 'frontend', 'javascript', 'covered', '2013', 'http', 'title', 'id', 'flattr']",
    ('cases/data/real/html/readability-001.html', 'text'):
        "64 of 705 words out of order or missing; missing (place, word): [(0, 'hi'), (2, 'm'), (6, 'stuff'), (8, 'take'), (9, 'photos'), (12, 'rants'), (666, 'functional'), (669, 'crawling'), (677, 'using'), (684, 'home'), (686, 'photography'), (687, 'talks'), (688, 'carnet'), (689, 'fr'), (690, 'contact'), ",
    ('cases/data/real/html/readability-cnet-svg-classes.html', 'tasvu'):
        "6 of 599 words out of order or missing; missing (place, word): [(525, 'regístrate'), (527, 'inicia'), (528, 'sesión'), (530, 'comentar')]; the first out of order: (526, ['móviles', 'cerrar', 'regístrate', 'o', 'inicia', 'sesión'])",
    ('cases/data/real/html/readability-cnet-svg-classes.html', 'text'):
        "205 of 601 words out of order or missing; missing (place, word): [(15, 'análisis'), (16, 'audio'), (17, 'automotriz'), (18, 'celulares'), (19, 'computadoras'), (20, 'hogar'), (21, 'inteligente'), (22, 'portátiles'), (23, 'sistemas'), (24, 'operativos'), (25, 'tabletas'), (26, 'tecnología'), (28, 've",
    ('cases/data/real/html/readability-ebb-org.html', 'tasvu'):
        "read more often than the document holds them: ['bkuhn', 'ebb', 'org', 'blog', 'articles', 'by', 'a', 'of', 'october', '2019', 'the', 'and', 'me', 'to', 'stallman', 's', 'in', 'an', 'with', 'us']",
    ('cases/data/real/html/readability-gitlab-blog.html', 'tasvu'):
        "6 of 1077 words out of order or missing; missing (place, word): []; the first out of order: (972, ['overhauled', 'gitlab', 'navigation', 'read', 'the', 'blog']); read more often than the document holds them: ['chat', 'now']",
    ('cases/data/real/html/readability-gitlab-blog.html', 'text'):
        "9 of 1073 words out of order or missing; missing (place, word): []; the first out of order: (968, ['overhauled', 'gitlab', 'navigation', 'read', 'the', 'blog'])",
    ('cases/data/real/html/readability-gmw.html', 'tasvu'):
        "33 of 3372 words out of order or missing; missing (place, word): [(3267, 'lt'), (3268, 'img'), (3269, 'src'), (3270, 'https'), (3271, 'd5nxst8fruw4z'), (3272, 'cloudfront'), (3273, 'net'), (3274, 'atrk'), (3275, 'gif'), (3276, 'account'), (3278, 'gli1aucm00oa'), (3279, 'style'), (3280, 'display'), (",
    ('cases/data/real/html/readability-gmw.html', 'text'):
        "37 of 3372 words out of order or missing; missing (place, word): [(3267, 'lt'), (3268, 'img'), (3269, 'src'), (3270, 'https'), (3271, 'd5nxst8fruw4z'), (3272, 'cloudfront'), (3273, 'net'), (3274, 'atrk'), (3275, 'gif'), (3276, 'account'), (3278, 'gli1aucm00oa'), (3279, 'style'), (3280, 'display'), (",
    ('cases/data/real/html/readability-links-in-tables.html', 'tasvu'):
        "read more often than the document holds them: ['developer', 'rearrange', 'blogid', '6755709643044947179', 'javascript']",
    ('cases/data/real/html/readability-links-in-tables.html', 'text'):
        "9 of 1502 words out of order or missing; missing (place, word): [(1080, 'po'), (1452, 'po'), (1456, 'blogger')]; the first out of order: (1081, ['home', 'search', 'po', 'were', 'd', 'by'])",
    ('cases/data/real/html/readability-mozilla-2.html', 'tasvu'):
        "94 of 432 words out of order or missing; missing (place, word): [(1, 'img'), (2, 'class'), (3, 'src'), (4, 'mozorg'), (5, 'cdn'), (7, 'net'), (8, 'media'), (9, 'img'), (11, 'firstrun'), (12, 'dev'), (13, 'title'), (14, '949ac051aba3'), (15, 'png'), (16, 'width'), (19, '0'), (20, 'alt'), (24, 'height",
    ('cases/data/real/html/readability-mozilla-2.html', 'text'):
        "188 of 431 words out of order or missing; missing (place, word): [(0, 'mozilla'), (1, 'img'), (2, 'class'), (3, 'src'), (4, 'mozorg'), (5, 'cdn'), (6, 'mozilla'), (7, 'net'), (8, 'media'), (9, 'img'), (11, 'firstrun'), (12, 'dev'), (13, 'title'), (14, '949ac051aba3'), (15, 'png'), (16, 'width'), (17",
    ('cases/data/real/html/readability-telegraph.html', 'tasvu'):
        "1825 of 3175 words out of order or missing; missing (place, word): [(88, 'e'), (89, 'c'), (90, 't'), (109, 'f'), (111, 'l'), (112, 'l'), (371, 'img'), (375, 'p'), (381, 'r'), (382, 't'), (384, 'c'), (385, 'l'), (386, 'e'), (387, 'body'), (390, 'src'), (392, 'dam'), (397, 't'), (398, 'e'), (399, 'l')",
    ('cases/data/real/html/readability-telegraph.html', 'text'):
        "2386 of 3465 words out of order or missing; missing (place, word): [(2, 'politics'), (4, 'p'), (6, 't'), (8, 'money'), (9, 'opinion'), (10, 'obituaries'), (11, 't'), (12, 'r'), (15, 'l'), (16, 't'), (17, 'e'), (18, 'c'), (19, 'h'), (21, 'c'), (23, 'en'), (24, 'c'), (25, 'e'), (27, 'f'), (29, 'l'), (",
    ('cases/data/real/html/readability-tmz-1.html', 'tasvu'):
        "163 of 1016 words out of order or missing; missing (place, word): [(8, 'expose'), (9, 'geo'), (12, 'as'), (13, 'global'), (14, 'because'), (17, 'mixed'), (20, 'amd'), (21, 'var'), (22, 'wbgeolocation'), (23, 'var'), (24, 'wbshowtimes'), (25, 'require'), (26, 'jquery'), (27, 'wb'), (28, 'geolocation'",
    ('cases/data/real/html/readability-tmz-1.html', 'text'):
        "369 of 1108 words out of order or missing; missing (place, word): [(4, 'en'), (6, 'e'), (7, 'r'), (9, 'z'), (12, 'code'), (13, 'expose'), (14, 'geo'), (16, 'showtimes'), (17, 'as'), (18, 'global'), (19, 'because'), (22, 'mixed'), (23, 'use'), (25, 'amd'), (26, 'var'), (27, 'wbgeolocation'), (28, 'va",
    ('cases/data/real/html/readability-topicseed-1.html', 'tasvu'):
        "200 of 1765 words out of order or missing; missing (place, word): [(62, 'picture'), (63, 'source'), (64, 'src'), (68, 'static'), (69, '9c97da26f6eeee98fc2e628ca3416226'), (70, 'd9446'), (74, 'png'), (75, '158w'), (76, 'static'), (77, '9c97da26f6eeee98fc2e628ca3416226'), (78, '2f6e7'), (82, 'png'), (",
    ('cases/data/real/html/readability-topicseed-1.html', 'text'):
        "340 of 1794 words out of order or missing; missing (place, word): [(1, 'features'), (2, 'pricing'), (3, 'free'), (21, 'hard'), (33, 'they'), (45, 'they'), (50, 'pushing'), (54, 'plenty'), (58, '6'), (59, '1'), (60, '3'), (63, 'lazharichir'), (64, 'picture'), (65, 'source'), (66, 'src'), (70, 'static",
    ('cases/data/real/html/readability-videos-1.html', 'tasvu'):
        "232 of 4276 words out of order or missing; missing (place, word): [(2, 'src'), (5, 'googletagmanager'), (7, 'n'), (9, 'html'), (11, 'gtm'), (12, 'w8jkw6'), (14, '0'), (15, 'width'), (16, '0'), (21, 'n'), (23, 'visibility'), (27, 'c'), (28, 'lo'), (29, 'c'), (30, 'k'), (35, 'r'), (36, 'r'), (37, 'o')",
    ('cases/data/real/html/readability-videos-1.html', 'text'):
        "424 of 4352 words out of order or missing; missing (place, word): [(2, 'src'), (3, 'https'), (4, 'www'), (5, 'googletagmanager'), (7, 'n'), (9, 'html'), (10, 'id'), (11, 'gtm'), (12, 'w8jkw6'), (14, '0'), (15, 'width'), (16, '0'), (21, 'n'), (23, 'visibility'), (27, 'c'), (28, 'lo'), (29, 'c'), (30,",
    ('cases/data/real/html/readability-webmd-2.html', 'tasvu'):
        "read more often than the document holds them: ['http', 'www', 'com', 'care', 'topics', 'disease', 'bad', 'living', 'healthy', 'app', 'baby', 'beauty', 'kept', 'hair', 'secrets', 'oral', 'allergy', 'vaccines', 'parenting', 'pets']",
    ('cases/data/real/html/readability-webmd-2.html', 'text'):
        "998 of 1802 words out of order or missing; missing (place, word): [(2, 'i'), (3, 'p'), (5, 'content'), (6, 'enter'), (7, 'search'), (8, 'keywords'), (11, 'arrow'), (12, 'keys'), (14, 'navigate'), (15, 'suggestions'), (21, 'form'), (24, 'z'), (26, 'conditionsview'), (28, 'ad'), (35, 'old'), (36, 'flu",
    ('cases/data/real/html/readability-wikipedia-3.html', 'tasvu'):
        "367 of 2599 words out of order or missing; missing (place, word): [(1522, 'λ'), (1553, 'λ'), (1573, 'λ'), (1588, 'λ'), (1984, 'λ'), (2011, 'λ'), (2025, 'λ'), (2117, 'λ'), (2330, 'centralautologin'), (2335, 'type'), (2339, 'alt'), (2352, 'style'), (2353, 'border'), (2354, 'none'), (2356, 'absolute')]",
    ('cases/data/real/html/readability-wikipedia-3.html', 'text'):
        "1531 of 3015 words out of order or missing; missing (place, word): [(98, 'display'), (99, 'style'), (102, 'ext'), (104, 'q'), (107, 'd'), (108, 'iff'), (109, 'q'), (112, 'd'), (116, 'overline'), (129, 'display'), (130, 'style'), (133, 'ext'), (135, 'q'), (138, 'd'), (139, 'iff'), (140, 'q'), (143, '",
    ('cases/data/real/jats/elife-tools-elife00013.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife00013.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife00133.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife00133.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife00240.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife00240.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife05031.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife05031.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife06003.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife06003.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife09853.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/elife-tools-elife09853.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0206.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0206.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0216.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0216.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0225.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0225.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0232.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0232.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0296.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0296.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0322.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0322.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('cases/data/real/rtf/rtfparserkit-test10001Encoding.rtf', 'text'):
        "4 of 4 words out of order or missing; missing (place, word): [(0, 'ç'), (1, 'ì'), (2, 'çðç3çæç1'), (3, '2ç')]; the first out of order: None",
    ('cases/data/real/rtf/rtfparserkit-testJapaneseJisEncoding.rtf', 'text'):
        "1 of 1 words out of order or missing; missing (place, word): [(0, 'š')]; the first out of order: None",
    ('cases/data/real/rtf/rtfparserkit-testJapaneseUtf8Encoding.rtf', 'text'):
        "2 of 2 words out of order or missing; missing (place, word): [(0, 'ä'), (1, 'åœ')]; the first out of order: None",
    ('data/markup_corpora/README.md', 'bare'):
        "read more often than the document holds them: ['c', '5']",
    ('data/markup_corpora/README.md', 'tasvu'):
        "read more often than the document holds them: ['c', '5']",
    ('data/markup_corpora/README.md', 'text'):
        "read more often than the document holds them: ['c', '5']",
    ('data/markup_corpora/fb2/fb2-complex.fb2', 'lit'):
        "210 of 408 words out of order or missing; missing (place, word): [(0, 'body'), (1, 'padding'), (2, '1px'), (3, 'footer'), (4, 'padding'), (5, '1px'), (6, 'nonf'), (7, 'biography'), (8, 'sci'), (9, 'history'), (10, 'nonfiction'), (12, 'example'), (13, 'com'), (14, 'churchill'), (15, 'example'), (16, ",
    ('data/markup_corpora/fb2/fb2-complex.fb2', 'tasvu'):
        "210 of 408 words out of order or missing; missing (place, word): [(0, 'body'), (1, 'padding'), (2, '1px'), (3, 'footer'), (4, 'padding'), (5, '1px'), (6, 'nonf'), (7, 'biography'), (8, 'sci'), (9, 'history'), (10, 'nonfiction'), (12, 'example'), (13, 'com'), (14, 'churchill'), (15, 'example'), (16, ",
    ('data/markup_corpora/fb2/fb2-complex.fb2', 'text'):
        "210 of 408 words out of order or missing; missing (place, word): [(0, 'body'), (1, 'padding'), (2, '1px'), (3, 'footer'), (4, 'padding'), (5, '1px'), (6, 'nonf'), (7, 'biography'), (8, 'sci'), (9, 'history'), (10, 'nonfiction'), (12, 'example'), (13, 'com'), (14, 'churchill'), (15, 'example'), (16, ",
    ('data/markup_corpora/fb2/fb2-minimal.fb2', 'lit'):
        "126 of 484 words out of order or missing; missing (place, word): [(0, 'nonf'), (1, 'biography'), (2, 'sci'), (3, 'history'), (4, 'nonfiction'), (5, '7dc6a193'), (6, '2a83'), (7, '102a'), (8, '9ae1'), (9, '2dfe723fe7c7'), (192, 'военная'), (193, 'история'), (194, 'великобритания'), (195, 'политическа",
    ('data/markup_corpora/fb2/fb2-minimal.fb2', 'tasvu'):
        "126 of 484 words out of order or missing; missing (place, word): [(0, 'nonf'), (1, 'biography'), (2, 'sci'), (3, 'history'), (4, 'nonfiction'), (5, '7dc6a193'), (6, '2a83'), (7, '102a'), (8, '9ae1'), (9, '2dfe723fe7c7'), (192, 'военная'), (193, 'история'), (194, 'великобритания'), (195, 'политическа",
    ('data/markup_corpora/fb2/fb2-minimal.fb2', 'text'):
        "126 of 484 words out of order or missing; missing (place, word): [(0, 'nonf'), (1, 'biography'), (2, 'sci'), (3, 'history'), (4, 'nonfiction'), (5, '7dc6a193'), (6, '2a83'), (7, '102a'), (8, '9ae1'), (9, '2dfe723fe7c7'), (192, 'военная'), (193, 'история'), (194, 'великобритания'), (195, 'политическа",
    ('data/markup_corpora/fb2/fb2-non_standard_genres.fb2', 'lit'):
        "123 of 481 words out of order or missing; missing (place, word): [(0, 'prose'), (1, 'contemporary'), (2, '7dc6a193'), (3, '2a83'), (4, '102a'), (5, '9ae1'), (6, '2dfe723fe7c7'), (189, 'военная'), (190, 'история'), (191, 'великобритания'), (192, 'политическая'), (193, 'публицистика'), (194, 'знаменит",
    ('data/markup_corpora/fb2/fb2-non_standard_genres.fb2', 'tasvu'):
        "123 of 481 words out of order or missing; missing (place, word): [(0, 'prose'), (1, 'contemporary'), (2, '7dc6a193'), (3, '2a83'), (4, '102a'), (5, '9ae1'), (6, '2dfe723fe7c7'), (189, 'военная'), (190, 'история'), (191, 'великобритания'), (192, 'политическая'), (193, 'публицистика'), (194, 'знаменит",
    ('data/markup_corpora/fb2/fb2-non_standard_genres.fb2', 'text'):
        "123 of 481 words out of order or missing; missing (place, word): [(0, 'prose'), (1, 'contemporary'), (2, '7dc6a193'), (3, '2a83'), (4, '102a'), (5, '9ae1'), (6, '2dfe723fe7c7'), (189, 'военная'), (190, 'история'), (191, 'великобритания'), (192, 'политическая'), (193, 'публицистика'), (194, 'знаменит",
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'bare'):
        "4 of 470 words out of order or missing; missing (place, word): [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'kr'])",
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'tasvu'):
        "4 of 470 words out of order or missing; missing (place, word): [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'kr'])",
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'text'):
        "4 of 470 words out of order or missing; missing (place, word): [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'kr'])",
    ('data/markup_corpora/markdown/readability-CHANGELOG.md', 'tasvu'):
        "read more often than the document holds them: ['to', 'the', 'semantic', 'versioning', 'for', 'link', 'changed']",
    ('data/markup_corpora/markdown/rust-book-ch18-03-oo-design-patterns.md', 'tasvu'):
        "read more often than the document holds them: ['implementing', 'an', 'object', 'oriented', 'pattern', 'the', 'state', 'is', 'of', 'that', 'we', 'a', 'have', 'by', 'and', 's', 'behavior', 'changes', 'on', 'its']",
    ('data/markup_corpora/org/doomemacs-eww.org', 'tasvu'):
        "4 of 149 words out of order or missing; missing (place, word): [(1, 'internet'), (3, 'gross')]; the first out of order: (4, ['internet', 'is', 'gross', 'description', 'unfold', 'this']); read more often than the document holds them: ['this', 'module', 'maintainer', 'doom', 't', 'it', 'report']",
    ('data/markup_corpora/org/doomemacs-janet.org', 'tasvu'):
        "5 of 159 words out of order or missing; missing (place, word): [(0, 'fun'), (1, 'fact'), (3, 'is'), (4, 'me')]; the first out of order: (5, ['janet', 'is', 'me', 'description', 'unfold', 'this']); read more often than the document holds them: ['this', 'module', 'doom', 'maintainer', 't', 'report']",
    ('data/markup_corpora/org/doomemacs-vi-tilde-fringe.org', 'tasvu'):
        "4 of 195 words out of order or missing; missing (place, word): [(2, 'beyond')]; the first out of order: (4, ['tildes', 'beyond', 'eob', 'description', 'unfold', 'displays']); read more often than the document holds them: ['doom', 'maintainer', 'module', 'this', 'will', 'be', 'by', 'report']",
    ('data/markup_corpora/org/doomemacs-vterm.org', 'tasvu'):
        "8 of 711 words out of order or missing; missing (place, word): []; the first out of order: (8, ['gets', 'in', 'emacs', 'description', 'unfold', 'this']); read more often than the document holds them: ['this', 'module', 'by', 'it', 'be', 'doom', 'maintainer', 'will', 'don', 't', 'report']",
    ('data/markup_corpora/rst/flask-blog.rst', 'tasvu'):
        "8 of 1498 words out of order or missing; missing (place, word): []; the first out of order: (5, ['ll', 'use', 'the', 'same', 'techniques', 'you'])",
    ('data/markup_corpora/rst/flask-cli.rst', 'tasvu'):
        "26 of 2251 words out of order or missing; missing (place, word): [(401, 'warning'), (2072, 'screenshot')]; the first out of order: (1, ['flask', 'installing', 'flask', 'installs'])",
    ('data/markup_corpora/rst/flask-debugging.rst', 'tasvu'):
        "6 of 483 words out of order or missing; missing (place, word): [(150, 'screenshot'), (151, 'of'), (154, 'action'), (155, 'warning')]; the first out of order: (158, ['warning', 'the', 'debugger', 'allows', 'executing', 'arbitrary'])",
    ('data/markup_corpora/rst/flask-favicon.rst', 'tasvu'):
        "1 of 341 words out of order or missing; missing (place, word): []; the first out of order: (240, ['send', 'from', 'directory', 'import', 'os', 'from'])",
    ('data/markup_corpora/rst/flask-fileuploads.rst', 'tasvu'):
        "12 of 1064 words out of order or missing; missing (place, word): [(62, 'datastructures'), (63, 'filestorage')]; the first out of order: (54, ['flask', 'request', 'files', 'dictionary', 'on', 'the']); read more often than the document holds them: ['in', 'new']",
    ('data/markup_corpora/rst/flask-next.rst', 'tasvu'):
        "3 of 241 words out of order or missing; missing (place, word): []; the first out of order: (39, ['the', 'example', 'project', 'example', 's', 'tutorial'])",
    ('data/markup_corpora/rst/flask-urlprocessors.rst', 'tasvu'):
        "12 of 644 words out of order or missing; missing (place, word): [(285, 'werkzeug'), (286, 'routing')]; the first out of order: (154, ['the', 'flask', 'g', 'object', 'yourself', 'in']); read more often than the document holds them: ['in']",
    ('data/markup_corpora/rst/sphinx-5.2.rst', 'tasvu'):
        "2 of 360 words out of order or missing; missing (place, word): [(201, 'rst'), (266, 'rst')]; the first out of order: None",
    ('data/markup_corpora/rst/sphinx-markdown.rst', 'tasvu'):
        "2 of 159 words out of order or missing; missing (place, word): [(85, 'note')]; the first out of order: (88, ['note', 'myst', 'parser', 'requires', 'sphinx', '2'])",
    ('data/markup_corpora/rst/sphinx-markupapi.rst', 'tasvu'):
        "19 of 941 words out of order or missing; missing (place, word): [(511, 'py'), (517, 'py'), (583, 'note'), (669, 'py'), (701, 'note')]; the first out of order: (137, ['sphinx', 'util', 'docutils', 'sphinxrole', 'and', 'sphinx']); read more often than the document holds them: ['see']",
    ('data/markup_corpora/rst/sphinx-restructuredtext.rst', 'tasvu'):
        "read more often than the document holds them: ['1', 'name', 'rst', 'directive', 'or', 'for', 'example', 'foo', 'description', 'bar', 'baz', 'option', 'toctree', 'caption', 'of', 'toc', 'glob', 'role', 'dir']",
    ('data/pandoc_sources/headings.md', 'bare'):
        "8 of 136 words out of order or missing; missing (place, word): []; the first out of order: (46, ['chart', 'of', 'the', 'outer', 'roads', 'leading'])",
    ('data/pandoc_sources/headings.md', 'tasvu'):
        "read more often than the document holds them: ['tide', 'tables', 'chart']",
    ('data/pandoc_sources/notes.md', 'bare'):
        "26 of 81 words out of order or missing; missing (place, word): [(71, 'black')]; the first out of order: (17, ['again', 'each', 'spring', 'pilots', 'board', 'off'])",
    ('data/tasvu/notes.fb2', 'lit'):
        "3 of 20 words out of order or missing; missing (place, word): [(0, 'unrecognisedannauthortide'), (1, 'tablespandoctide'), (19, '1')]; the first out of order: None; read more often than the document holds them: ['harbour']",
    ('data/tasvu/notes.fb2', 'tasvu'):
        "4 of 20 words out of order or missing; missing (place, word): [(0, 'unrecognisedannauthortide'), (1, 'tablespandoctide'), (19, '1')]; the first out of order: None",
    ('data/tasvu/notes.fb2', 'text'):
        "4 of 20 words out of order or missing; missing (place, word): [(0, 'unrecognisedannauthortide'), (1, 'tablespandoctide'), (19, '1')]; the first out of order: None; read more often than the document holds them: ['harbour']",
    ('data/tasvu/notes.md', 'bare'):
        "4 of 20 words out of order or missing; missing (place, word): []; the first out of order: (10, ['footnote', 'about', 'tides', 'see', 'the', 'harbour'])",
    ('data/tasvu/notes.rst', 'tasvu'):
        "1 of 17 words out of order or missing; missing (place, word): []; the first out of order: None",
    ('docbook/xsltng-l10n.001.xml', 'tasvu'):
        "DocBook: an empty <xref linkend> reads as the title of the element it names (Preface, Chapter "
        "Title, Appendix Title, Subsection): words the file holds once, at the target, read again at every "
        "reference",
    ('docbook/xsltng-l10n.001.xml', 'text'):
        "DocBook: an empty <xref linkend> reads as the title of the element it names (Preface, Chapter "
        "Title, Appendix Title, Subsection): words the file holds once, at the target, read again at every "
        "reference",
    ('docbook/xsltng-table-cals.048.xml', 'tasvu'):
        "DocBook tables: a body cell is named by the header cell of the column it starts in; the header 'Col "
        "2' heads a column only a spanning cell (spanname c2c3) covers, so no cell carries its words",
    ('docbook/xsltng-table-cals.048.xml', 'text'):
        "DocBook tables: a body cell is named by the header cell of the column it starts in; the header 'Col "
        "2' heads a column only a spanning cell (spanname c2c3) covers, so no cell carries its words",
    ('docbook/xsltng-transclusion.002.xml', 'text'):
        "peer: text: reads each <xi:include href='tran-caution.xml'> at its place; the raw tree of the bare "
        "path does not follow XInclude, so the included caution's words count more often than the file alone "
        "holds them",
    ('docbook/xsltng-xlink.005.xml', 'tasvu'):
        "peer: an empty <link xlink:href> reads as its target, as the DocBook reader is specified to "
        "('http://docbook.org/', '#here'); the raw tree holds no words of attributes, so those words count "
        "more often than the document holds them",
    ('docbook/xsltng-xlink.005.xml', 'text'):
        "peer: an empty <link xlink:href> reads as its target, as the DocBook reader is specified to "
        "('http://docbook.org/', '#here'); the raw tree holds no words of attributes, so those words count "
        "more often than the document holds them",
    ('html/readability-001.html', 'tasvu'):
        "read more often than the document holds them: ['code', 'get', 'your', 'frontend', 'javascript', 'covered', '2013', 'http', 'title', 'id', 'flattr']",
    ('html/readability-001.html', 'text'):
        "64 of 705 words out of order or missing; missing (place, word): [(0, 'hi'), (2, 'm'), (6, 'stuff'), (8, 'take'), (9, 'photos'), (12, 'rants'), (666, 'functional'), (669, 'crawling'), (677, 'using'), (684, 'home'), (686, 'photography'), (687, 'talks'), (688, 'carnet'), (689, 'fr'), (690, 'contact'), ",
    ('html/readability-cnet-svg-classes.html', 'tasvu'):
        "6 of 599 words out of order or missing; missing (place, word): [(525, 'regístrate'), (527, 'inicia'), (528, 'sesión'), (530, 'comentar')]; the first out of order: (526, ['móviles', 'cerrar', 'regístrate', 'o', 'inicia', 'sesión'])",
    ('html/readability-cnet-svg-classes.html', 'text'):
        "205 of 601 words out of order or missing; missing (place, word): [(15, 'análisis'), (16, 'audio'), (17, 'automotriz'), (18, 'celulares'), (19, 'computadoras'), (20, 'hogar'), (21, 'inteligente'), (22, 'portátiles'), (23, 'sistemas'), (24, 'operativos'), (25, 'tabletas'), (26, 'tecnología'), (28, 've",
    ('html/readability-mozilla-2.html', 'tasvu'):
        "94 of 432 words out of order or missing; missing (place, word): [(1, 'img'), (2, 'class'), (3, 'src'), (4, 'mozorg'), (5, 'cdn'), (7, 'net'), (8, 'media'), (9, 'img'), (11, 'firstrun'), (12, 'dev'), (13, 'title'), (14, '949ac051aba3'), (15, 'png'), (16, 'width'), (19, '0'), (20, 'alt'), (24, 'height",
    ('html/readability-mozilla-2.html', 'text'):
        "188 of 431 words out of order or missing; missing (place, word): [(0, 'mozilla'), (1, 'img'), (2, 'class'), (3, 'src'), (4, 'mozorg'), (5, 'cdn'), (6, 'mozilla'), (7, 'net'), (8, 'media'), (9, 'img'), (11, 'firstrun'), (12, 'dev'), (13, 'title'), (14, '949ac051aba3'), (15, 'png'), (16, 'width'), (17",
    ('html/readability-telegraph.html', 'tasvu'):
        "1825 of 3175 words out of order or missing; missing (place, word): [(88, 'e'), (89, 'c'), (90, 't'), (109, 'f'), (111, 'l'), (112, 'l'), (371, 'img'), (375, 'p'), (381, 'r'), (382, 't'), (384, 'c'), (385, 'l'), (386, 'e'), (387, 'body'), (390, 'src'), (392, 'dam'), (397, 't'), (398, 'e'), (399, 'l')",
    ('html/readability-telegraph.html', 'text'):
        "2386 of 3465 words out of order or missing; missing (place, word): [(2, 'politics'), (4, 'p'), (6, 't'), (8, 'money'), (9, 'opinion'), (10, 'obituaries'), (11, 't'), (12, 'r'), (15, 'l'), (16, 't'), (17, 'e'), (18, 'c'), (19, 'h'), (21, 'c'), (23, 'en'), (24, 'c'), (25, 'e'), (27, 'f'), (29, 'l'), (",
    ('html/readability-tmz-1.html', 'tasvu'):
        "163 of 1016 words out of order or missing; missing (place, word): [(8, 'expose'), (9, 'geo'), (12, 'as'), (13, 'global'), (14, 'because'), (17, 'mixed'), (20, 'amd'), (21, 'var'), (22, 'wbgeolocation'), (23, 'var'), (24, 'wbshowtimes'), (25, 'require'), (26, 'jquery'), (27, 'wb'), (28, 'geolocation'",
    ('html/readability-tmz-1.html', 'text'):
        "369 of 1108 words out of order or missing; missing (place, word): [(4, 'en'), (6, 'e'), (7, 'r'), (9, 'z'), (12, 'code'), (13, 'expose'), (14, 'geo'), (16, 'showtimes'), (17, 'as'), (18, 'global'), (19, 'because'), (22, 'mixed'), (23, 'use'), (25, 'amd'), (26, 'var'), (27, 'wbgeolocation'), (28, 'va",
    ('html/readability-videos-1.html', 'tasvu'):
        "232 of 4276 words out of order or missing; missing (place, word): [(2, 'src'), (5, 'googletagmanager'), (7, 'n'), (9, 'html'), (11, 'gtm'), (12, 'w8jkw6'), (14, '0'), (15, 'width'), (16, '0'), (21, 'n'), (23, 'visibility'), (27, 'c'), (28, 'lo'), (29, 'c'), (30, 'k'), (35, 'r'), (36, 'r'), (37, 'o')",
    ('html/readability-videos-1.html', 'text'):
        "424 of 4352 words out of order or missing; missing (place, word): [(2, 'src'), (3, 'https'), (4, 'www'), (5, 'googletagmanager'), (7, 'n'), (9, 'html'), (10, 'id'), (11, 'gtm'), (12, 'w8jkw6'), (14, '0'), (15, 'width'), (16, '0'), (21, 'n'), (23, 'visibility'), (27, 'c'), (28, 'lo'), (29, 'c'), (30,",
    ('jats/elife-tools-elife00013.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/elife-tools-elife00013.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/elife-tools-elife05031.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/elife-tools-elife05031.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/elife-tools-elife06003.xml', 'tasvu'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/elife-tools-elife06003.xml', 'text'):
        "peer: the bare path's raw tree runs elements written with no white space between them into one "
        "word: an <element-citation>'s parts ('allmannsbaldwinit2010insects'), a contributor's name, role "
        "and affiliation ('rondavidreviewingeditor...'), which split_glued parts only where every piece is a "
        "word of the reading, so those words count as missing, or fewer than the reading holds; and the "
        "reading's bibliography entries join authors with ' and ', a word the file does not hold",
    ('jats/packtools-0034-8910-rsp-48-2-0206.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0206.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0216.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0216.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0232.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0232.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0296.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0296.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0322.xml', 'tasvu'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('jats/packtools-0034-8910-rsp-48-2-0322.xml', 'text'):
        "peer: the bare path's raw tree runs the parts of an <element-citation> written with no white space "
        "between them into one word, which split_glued parts only where every piece is a word of the "
        "reading; each reference is written twice (<mixed-citation> and <element-citation>), which the "
        "reading gives as one bibliography entry in its own field order (authors first, joined by ' and ')",
    ('latex/ltnews25.tex', 'text'):
        "17 of 612 words out of order or missing; missing (place, word): []; the first out of order: (1, ['luatex', 'this', 'latex', 'release']); read more often than the document holds them: ['lua']",
    ('latex/ltnews27.tex', 'text'):
        "8 of 641 words out of order or missing; missing (place, word): [(10, 'latex'), (84, 'latex'), (117, 'latex'), (151, 'latex'), (277, 'latex'), (398, 'latex'), (417, 'tex'), (572, 'latex')]; the first out of order: None",
    ('markdown/hwpxlib-README.md', 'bare'):
        "4 of 470 words out of order or missing; missing (place, word): [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'kr'])",
    ('markdown/hwpxlib-README.md', 'tasvu'):
        "4 of 470 words out of order or missing; missing (place, word): [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'kr'])",
    ('markdown/hwpxlib-README.md', 'text'):
        "4 of 470 words out of order or missing; missing (place, word): [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'kr'])",
    ('markdown/rust-book-ch18-03-oo-design-patterns.md', 'tasvu'):
        "read more often than the document holds them: ['implementing', 'an', 'object', 'oriented', 'pattern', 'the', 'state', 'is', 'of', 'that', 'we', 'a', 'have', 'by', 'and', 's', 'behavior', 'changes', 'on', 'its']",
    ('odt/odfpy-Electra.odt', 'text'):
        "read more often than the document holds them: ['the', 'project', 'gutenberg', 'ebook', 'of', 'electra', 'by', 'euripides', 'angelos', 'tanagras', 'greek', 'produced', 'christos', 'alexandridis', 'publisher', 'fexis1910', 'translation', 'into', 'modern', 'e']",
    ('org/doomemacs-vi-tilde-fringe.org', 'tasvu'):
        "4 of 195 words out of order or missing; missing (place, word): [(2, 'beyond')]; the first out of order: (4, ['tildes', 'beyond', 'eob', 'description', 'unfold', 'displays']); read more often than the document holds them: ['doom', 'maintainer', 'module', 'this', 'will', 'be', 'by', 'report']",
    ('rst/flask-blog.rst', 'tasvu'):
        "8 of 1498 words out of order or missing; missing (place, word): []; the first out of order: (5, ['ll', 'use', 'the', 'same', 'techniques', 'you'])",
    ('rst/flask-debugging.rst', 'tasvu'):
        "6 of 483 words out of order or missing; missing (place, word): [(150, 'screenshot'), (151, 'of'), (154, 'action'), (155, 'warning')]; the first out of order: (158, ['warning', 'the', 'debugger', 'allows', 'executing', 'arbitrary'])",
    ('rst/sphinx-5.2.rst', 'tasvu'):
        "2 of 360 words out of order or missing; missing (place, word): [(201, 'rst'), (266, 'rst')]; the first out of order: None",
    ('rst/sphinx-restructuredtext.rst', 'tasvu'):
        "read more often than the document holds them: ['1', 'name', 'rst', 'directive', 'or', 'for', 'example', 'foo', 'description', 'bar', 'baz', 'option', 'toctree', 'caption', 'of', 'toc', 'glob', 'role', 'dir']",
    # The generated shapes, each named by the writer's format.
    ('docx', 'tasvu'):
        "peer: pandoc's DOCX reader gives a captioned table's caption twice (dune12 cove13 lee14), the reading once",
    ('docx', 'text'):
        "peer: pandoc's DOCX reader gives a captioned table's caption twice (dune12 cove13 lee14), the reading once",
    ('latex', 'text'):
        ("peer: pandoc's LaTeX reader drops a caption's \\footnotemark and the \\footnotetext after the "
         "figure (the note's words are in no node of its JSON; the reading keeps the note, called from the caption), "
         "and reads a longtable's head twice, the row before \\endfirsthead and the one before \\endhead ('skerry8 "
         "wharf9 skerry8 wharf9'), the reading once"),
    ('lo-odt', 'text'):
        ("peer: LibreOffice writes a list item's table after the list, each cell's paragraph in a <text:list> "
         "of the item's numbering, and pandoc's ODT reader gives that table's cells empty, the note a cell calls "
         "('skerry45' and its note) gone; the reading keeps them"),
    ('markdown', 'bare'):
        ("Markdown on the bare path is the tree of its CommonMark HTML, not a reading of notes or metadata: a "
         "note's call renders as <sup><a>N</a></sup>, whose number the element's text joins to the word before it "
         "('oar19' reads 'oar192'); the YAML block pandoc writes (its keys sorted, the abstract first) is paragraphs "
         "in the file's order where pandoc's JSON has title, subtitle, abstract; an image's description is its alt "
         "attribute, no text"),
    ('markdown', 'tasvu'):
        ("peer: pandoc's Markdown writer writes a figure caption's note twice, one called from the caption "
         "([^10]) and one defined and called nowhere ([^11]); pandoc's reader, the peer, drops the uncalled "
         "definition, the reading keeps it as a note, so its words are 'nowhere' and 'more often' than the peer's"),
    ('odt', 'text'):
        ("peer: pandoc's ODT reader drops a table inside a list item (<table:table> in <text:list-item>) with "
         "its cells and the note a cell calls ('skerry45' and its note); the reading keeps them"),
    ('org', 'tasvu'):
        ("peer: pandoc's Org writer drops the YAML abstract but keeps its note's definition ([fn:1], called "
         "nowhere), and writes a table cell's note twice ([fn:5] called nowhere, [fn:6] from the cell); pandoc's Org "
         "reader, the peer, drops an uncalled definition and the reading keeps it, a note at its place, so those "
         "notes' words are 'nowhere' in the peer and the cell's read 'more often'"),
    ('rst', 'tasvu'):
        ("peer: pandoc's rst writer drops the YAML abstract but keeps its note (.. [1], called nowhere), which "
         "pandoc's rst reader, the peer, drops and the reading keeps"),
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
    faults = losses(document_words(path, _kind(path)), reading_words(path, route))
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
        found = losses(document_words(path, _kind(path)), reading_words(path, route))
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
