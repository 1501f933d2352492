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
    table: the header row's cells, then the body's."""
    for table in doc.nodes("//*<tabula>"):
        whole = _texts(doc, table + "::")
        rows = doc.nodes(table + "/ordered-item")
        if not whole or not rows:
            continue
        header = _texts(doc, rows[0] + "/unordered-list/unordered-item::title")
        text = text.replace(whole[0], " ".join(header + _texts(doc, table + "//unordered-item<cell>::body")), 1)
    return text


def reading_words(path, route):
    """Our reading's (metadata words, text words outside the notes, each note's words)."""
    if route == "bare":
        doc = nilvo.open(str(path))
        return [], words("\n".join(_texts(doc, "/*::"))), []
    doc = nilvo.open(f"{route}:{path}")
    meta = words(" ".join(_texts(doc, ".::title") + _texts(doc, ".::subtitle") + _texts(doc, ".::author")
                          + _texts(doc, ".::published")))
    text = words(_untabled(doc, "\n".join(_texts(doc, "/*<!note>::"))))
    notes = [words(_untabled(doc, v)) for v in _texts(doc, "//*<note>::")]
    return meta, text, notes


def losses(document, reading):
    """What of the document's words the reading lacks, holds out of order or more often; empty when none."""
    (peer_meta, peer, every, left_out), (meta, text, notes) = document, reading
    faults = []
    known = set(meta) | set(text) | {w for n in notes for w in n} | {w for r in left_out for w in r}
    peer, every = split_glued(peer, known), split_glued(every, known)
    peer, _ = cut_runs(peer, left_out)
    # Each note's words stand where the note is called (or where the file keeps it): taken out there.
    rest, strays = cut_runs(peer, notes)
    strays = [n for n in strays if n]
    if strays:
        faults.append(f"notes whose words the document holds nowhere as one run: {strays[:5]}")
    held = lcs_length(rest, meta + text)
    if held < len(rest):
        have = collections.Counter(meta + text + [w for n in notes for w in n])
        missing = [(at, w) for at, w in enumerate(rest) if not have[w]]
        faults.append(f"{len(rest) - held} of {len(rest)} words out of order or missing; missing (place, word): "
                      f"{missing[:40]}; the first out of order: {_first_astray(rest, meta + text)}")
    counts, limit = collections.Counter(text + [w for n in notes for w in n]), collections.Counter(every)
    twice = [w for w, n in counts.items() if n > limit[w] and limit[w]]
    if twice:
        faults.append(f"read more often than the document holds them: {twice[:20]}")
    absent = sorted(set(peer_meta) - set(meta) - set(text))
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
# found it (the first faults of the first seed): a strict expected failure each, so a case mended fails the run
# until its row is taken out. Not yet sorted into readers' faults and departures the formats make.
SHORT = {
    ('cases/data/book.epub', 'text'):
        "notes whose words the document holds nowhere as one run: [['a', 'note', 'from', 'chapter', 'one']]; 1 of 29 words astray; missing: [(10, '1')]; the first out of order: None; read more often than the document holds them: ['chapter', 'one']",
    ('cases/data/cited.docx', 'tasvu'):
        "5 of 14 words astray; missing: [(10, 'j'), (12, 'on'), (13, 'things')]; the first out of order: (9, ['and', 'again', 'references', 'smith', 'j', '2020",
    ('cases/data/cited.docx', 'text'):
        "5 of 14 words astray; missing: [(10, 'j'), (12, 'on')]; the first out of order: (9, ['and', 'again', 'references', 'smith', 'j', '2020']); read more often than the document holds them: ['smith']",
    ('cases/data/fixed.epub', 'text'):
        "2 of 18 words astray; missing: [(1, 'cover'), (2, 'art')]; the first out of order: None",
    ('cases/data/locked.docx', 'tasvu'):
        '',
    ('cases/data/locked.docx', 'text'):
        '',
    ('cases/data/moved.docx', 'tasvu'):
        '',
    ('cases/data/real/docbook/xsltng-book.018.xml', 'tasvu'):
        "10 of 87 words astray; missing: [(6, 'series'), (9, 'unit'), (10, 'test'), (11, 'that'), (12, 'checks')]; the first out of order: (8, ['a', 'series', ",
    ('cases/data/real/docbook/xsltng-book.018.xml', 'text'):
        "10 of 87 words astray; missing: [(6, 'series'), (9, 'unit'), (10, 'test'), (11, 'that'), (12, 'checks')]; the first out of order: (8, ['a', 'series', ",
    ('cases/data/real/docbook/xsltng-book.019.xml', 'tasvu'):
        "30 of 199 words astray; missing: [(5, 'series'), (8, 'unit'), (9, 'test'), (11, 'checks'), (96, 'caption'), (97, 'for'), (98, 'ths'), (105, 'same'), (",
    ('cases/data/real/docbook/xsltng-book.019.xml', 'text'):
        "30 of 199 words astray; missing: [(5, 'series'), (8, 'unit'), (9, 'test'), (11, 'checks'), (96, 'caption'), (97, 'for'), (98, 'ths'), (105, 'same'), (",
    ('cases/data/real/docbook/xsltng-funcsynopsis.001.xml', 'tasvu'):
        "9 of 222 words astray; missing: [(6, 'include'), (7, 'varargs'), (8, 'h'), (100, 'include'), (101, 'varargs'), (102, 'h'), (163, 'include'), (164, 'va",
    ('cases/data/real/docbook/xsltng-funcsynopsis.001.xml', 'text'):
        "9 of 222 words astray; missing: [(6, 'include'), (7, 'varargs'), (8, 'h'), (100, 'include'), (101, 'varargs'), (102, 'h'), (163, 'include'), (164, 'va",
    ('cases/data/real/docbook/xsltng-glossary.013.xml', 'tasvu'):
        "16 of 62 words astray; missing: [(7, 'franksteimke'), (13, 'with'), (16, 'we'), (17, 'will'), (18, 'check'), (20, 'auto'), (22, 'mechanism')]; the fir",
    ('cases/data/real/docbook/xsltng-glossary.013.xml', 'text'):
        "16 of 62 words astray; missing: [(7, 'franksteimke'), (13, 'with'), (16, 'we'), (17, 'will'), (18, 'check'), (20, 'auto'), (22, 'mechanism')]; the fir",
    ('cases/data/real/docbook/xsltng-iso690.004.xml', 'tasvu'):
        "2 of 129 words astray; missing: [(43, 'element')]; the first out of order: (45, ['document', 'element', 'example', 'for', 'contribution', 'primary'])",
    ('cases/data/real/docbook/xsltng-iso690.004.xml', 'text'):
        "2 of 129 words astray; missing: [(43, 'element')]; the first out of order: (45, ['document', 'element', 'example', 'for', 'contribution', 'primary'])",
    ('cases/data/real/docbook/xsltng-l10n.001.xml', 'tasvu'):
        "6 of 42 words astray; missing: [(5, 'this'), (6, 'isn'), (7, 't'), (8, 'really'), (9, 'in'), (10, 'chinese')]; the first out of order: None; read more often than the document holds them: ['preface', 'chapter', 'title', 'appendix', 'subsection']",
    ('cases/data/real/docbook/xsltng-l10n.001.xml', 'text'):
        "6 of 42 words astray; missing: [(5, 'this'), (6, 'isn'), (7, 't'), (8, 'really'), (9, 'in'), (10, 'chinese')]; the first out of order: None; read more often than the document holds them: ['preface', 'chapter', 'title', 'appendix', 'subsection']",
    ('cases/data/real/docbook/xsltng-numeration-book.001.xml', 'tasvu'):
        "177 of 513 words astray; missing: [(41, 'to'), (43, 'sequential'), (44, 'numbering'), (45, 'of'), (46, 'parts'), (47, 'components'), (48, 'and'), (49,",
    ('cases/data/real/docbook/xsltng-numeration-book.001.xml', 'text'):
        "177 of 513 words astray; missing: [(41, 'to'), (43, 'sequential'), (44, 'numbering'), (45, 'of'), (46, 'parts'), (47, 'components'), (48, 'and'), (49,",
    ('cases/data/real/docbook/xsltng-oxy-changemarkup.001.xml', 'tasvu'):
        "48 of 81 words astray; missing: [(8, 'ndw'), (9, 'nwalsh'), (10, 'com'), (11, 'this'), (12, 'is'), (13, 'the'), (14, 'abstract'), (15, 'in'), (16, 'th",
    ('cases/data/real/docbook/xsltng-oxy-changemarkup.001.xml', 'text'):
        "48 of 81 words astray; missing: [(8, 'ndw'), (9, 'nwalsh'), (10, 'com'), (11, 'this'), (12, 'is'), (13, 'the'), (14, 'abstract'), (15, 'in'), (16, 'th",
    ('cases/data/real/docbook/xsltng-programlisting.005.xml', 'tasvu'):
        "10 of 56 words astray; missing: [(4, 'a'), (6, 'within'), (7, 'a'), (8, 'table'), (12, 'sideshowbarker'), (13, 'net'), (14, 'lisp'), (15, 'function')]",
    ('cases/data/real/docbook/xsltng-programlisting.005.xml', 'text'):
        "10 of 56 words astray; missing: [(4, 'a'), (6, 'within'), (7, 'a'), (8, 'table'), (12, 'sideshowbarker'), (13, 'net'), (14, 'lisp'), (15, 'function')]",
    ('cases/data/real/docbook/xsltng-slides.002.xml', 'tasvu'):
        "12 of 274 words astray; missing: [(8, '2020'), (9, '08'), (10, '18'), (11, '1'), (12, '0'), (13, '0'), (14, '2020'), (15, '08'), (16, '18'), (17, 'ndw",
    ('cases/data/real/docbook/xsltng-slides.002.xml', 'text'):
        "12 of 274 words astray; missing: [(8, '2020'), (9, '08'), (10, '18'), (11, '1'), (12, '0'), (13, '0'), (14, '2020'), (15, '08'), (16, '18'), (17, 'ndw",
    ('cases/data/real/docbook/xsltng-table-cals.048.xml', 'tasvu'):
        "6 of 29 words astray; missing: [(5, 'computed'), (6, 'align'), (7, 'char'), (8, 'width'), (12, '2')]; the first out of order: (11, ['width', 'col', '1",
    ('cases/data/real/docbook/xsltng-table-cals.048.xml', 'text'):
        "6 of 29 words astray; missing: [(5, 'computed'), (6, 'align'), (7, 'char'), (8, 'width'), (12, '2')]; the first out of order: (11, ['width', 'col', '1",
    ('cases/data/real/docbook/xsltng-transclusion.002.xml', 'tasvu'):
        "read more often than the document holds them: ['caution']",
    ('cases/data/real/docbook/xsltng-transclusion.002.xml', 'text'):
        "read more often than the document holds them: ['caution']",
    ('cases/data/real/docbook/xsltng-xlink.005.xml', 'tasvu'):
        "read more often than the document holds them: ['docbook', 'here']",
    ('cases/data/real/docbook/xsltng-xlink.005.xml', 'text'):
        "read more often than the document holds them: ['docbook', 'here']",
    ('cases/data/real/html/libxslt-attributes.html', 'tasvu'):
        "read more often than the document holds them: ['gnome', 'xslt', 'libxslt', 'changelog', 'mail', 'xml', 'libxml2', 'ftp', 'lxml', 'php', 'xsldbg', 'doc",
    ('cases/data/real/html/readability-001.html', 'tasvu'):
        "read more often than the document holds them: ['code', 'get', 'your', 'frontend', 'javascript', 'covered', '2013', 'testing', 'using', 'mocha', 'chai'",
    ('cases/data/real/html/readability-001.html', 'text'):
        "58 of 705 words astray; missing: [(0, 'hi'), (2, 'm'), (6, 'stuff'), (8, 'take'), (9, 'photos'), (12, 'rants'), (666, 'functional'), (669, 'crawling')",
    ('cases/data/real/html/readability-cnet-svg-classes.html', 'tasvu'):
        "6 of 599 words astray; missing: [(525, 'regístrate'), (527, 'inicia'), (528, 'sesión'), (530, 'comentar')]; the first out of order: (526, ['móviles', ; read more often than the document holds them: ['cnet', 'en', 'a', 'es', 'noticias', 'twitter', 'lite', 'latina', 'audio', 'automotriz', 'celulares',",
    ('cases/data/real/html/readability-cnet-svg-classes.html', 'text'):
        "205 of 601 words astray; missing: [(15, 'análisis'), (16, 'audio'), (17, 'automotriz'), (18, 'celulares'), (19, 'computadoras'), (20, 'hogar'), (21, '",
    ('cases/data/real/html/readability-ebb-org.html', 'tasvu'):
        "read more often than the document holds them: ['m', 'bkuhn', 'ebb', 'org', 'contact', 'blog', 'social', 'articles', 'software', 'code', 'accounting', ",
    ('cases/data/real/html/readability-gitlab-blog.html', 'tasvu'):
        "6 of 1086 words astray; missing: []; the first out of order: (981, ['overhauled', 'gitlab', 'navigation', 'read', 'the', 'blog']); read more often than the document holds them: ['blog', 'surprising', 'findings', 'from', 'our', '2024', 'survey', '25', 'developer', 'tags', 'https', ",
    ('cases/data/real/html/readability-gitlab-blog.html', 'text'):
        "9 of 1082 words astray; missing: []; the first out of order: (977, ['overhauled', 'gitlab', 'navigation', 'read', 'the', 'blog'])",
    ('cases/data/real/html/readability-gmw.html', 'tasvu'):
        "33 of 3375 words astray; missing: [(3270, 'lt'), (3271, 'img'), (3272, 'src'), (3273, 'https'), (3274, 'd5nxst8fruw4z'), (3275, 'cloudfront'), (3276, ; read more often than the document holds them: ['http', 'www', 'gmw', 'cn', 'content', '2017', '03', '10', '09', '2011', 'javascript', '2016']",
    ('cases/data/real/html/readability-gmw.html', 'text'):
        "37 of 3375 words astray; missing: [(3270, 'lt'), (3271, 'img'), (3272, 'src'), (3273, 'https'), (3274, 'd5nxst8fruw4z'), (3275, 'cloudfront'), (3276, ",
    ('cases/data/real/html/readability-links-in-tables.html', 'tasvu'):
        "read more often than the document holds them: ['https', 'android', 'developers', 'googleblog', 'com', '06', '2016', 'on', 'google', 'play', 'apps', 'a",
    ('cases/data/real/html/readability-links-in-tables.html', 'text'):
        "9 of 1502 words astray; missing: [(1080, 'po'), (1452, 'po'), (1456, 'blogger')]; the first out of order: (1081, ['home', 'search', 'po', 'were', 'd',",
    ('cases/data/real/html/readability-mercurial.html', 'tasvu'):
        "read more often than the document holds them: ['mercurial', 'index', 'html', 'user', 'guide', 'concepts', 'sharing', 'start', 'bookmarks', 'org', 'sph",
    ('cases/data/real/html/readability-mozilla-2.html', 'tasvu'):
        "95 of 437 words astray; missing: [(1, 'img'), (2, 'class'), (3, 'src'), (4, 'mozorg'), (5, 'cdn'), (7, 'net'), (8, 'media'), (9, 'img'), (11, 'firstru; read more often than the document holds them: ['mozilla', 'us', 'firefox', 'developer', 'web', 'https', 'www', 'youtube', 'com', 'webide', 'about', ",
    ('cases/data/real/html/readability-mozilla-2.html', 'text'):
        "188 of 436 words astray; missing: [(0, 'mozilla'), (1, 'img'), (2, 'class'), (3, 'src'), (4, 'mozorg'), (5, 'cdn'), (6, 'mozilla'), (7, 'net'), (8, 'm",
    ('cases/data/real/html/readability-table-style-attributes.html', 'tasvu'):
        "read more often than the document holds them: ['linux', 'why', 'please', 'slashdot', 'is', 'groups', '3', 'xemacs', '7', 'with', 'rpms', 'mplayer', 'g",
    ('cases/data/real/html/readability-telegraph.html', 'tasvu'):
        "1825 of 3193 words astray; missing: [(88, 'e'), (89, 'c'), (90, 't'), (127, 'f'), (129, 'l'), (130, 'l'), (389, 'img'), (393, 'p'), (399, 'r'), (400, ; read more often than the document holds them: ['http', 'www', 'telegraph', 'co', 'uk', 'premium', 'news', 'politics', 'sport', 'business', 'money', ",
    ('cases/data/real/html/readability-telegraph.html', 'text'):
        "2387 of 3483 words astray; missing: [(2, 'politics'), (4, 'p'), (6, 't'), (8, 'money'), (9, 'opinion'), (10, 'obituaries'), (11, 't'), (12, 'r'), (15,",
    ('cases/data/real/html/readability-tmz-1.html', 'tasvu'):
        "163 of 1016 words astray; missing: [(8, 'expose'), (9, 'geo'), (12, 'as'), (13, 'global'), (14, 'because'), (17, 'mixed'), (20, 'amd'), (21, 'var'), (; read more often than the document holds them: ['tmz', 'http', 'www', 'com', 'tv', 'got', 'tip', 'at', 'here', 'web', 'nav', 'celebrity', 'directory'",
    ('cases/data/real/html/readability-tmz-1.html', 'text'):
        "369 of 1108 words astray; missing: [(4, 'en'), (6, 'e'), (7, 'r'), (9, 'z'), (12, 'code'), (13, 'expose'), (14, 'geo'), (16, 'showtimes'), (17, 'as'),",
    ('cases/data/real/html/readability-topicseed-1.html', 'tasvu'):
        "200 of 1765 words astray; missing: [(62, 'picture'), (63, 'source'), (64, 'src'), (68, 'static'), (69, '9c97da26f6eeee98fc2e628ca3416226'), (70, 'd944; read more often than the document holds them: ['topicseed', 'blog', 'find', 'topic', 'how', 'is', 'frequency', 'topical', 'authority', 'https', 'com",
    ('cases/data/real/html/readability-topicseed-1.html', 'text'):
        "331 of 1794 words astray; missing: [(1, 'features'), (2, 'pricing'), (3, 'free'), (21, 'hard'), (33, 'they'), (45, 'they'), (50, 'pushing'), (54, 'ple",
    ('cases/data/real/html/readability-videos-1.html', 'tasvu'):
        "232 of 4276 words astray; missing: [(2, 'src'), (5, 'googletagmanager'), (7, 'n'), (9, 'html'), (11, 'gtm'), (12, 'w8jkw6'), (14, '0'), (15, 'width'),; read more often than the document holds them: ['https', 'com', 'www', 'vox', 'http', 'voxmedia', 'to', 'future', 'perfect', 'explainers', 'the', 'go",
    ('cases/data/real/html/readability-videos-1.html', 'text'):
        "423 of 4354 words astray; missing: [(2, 'src'), (3, 'https'), (4, 'www'), (5, 'googletagmanager'), (7, 'n'), (9, 'html'), (10, 'id'), (11, 'gtm'), (12",
    ('cases/data/real/html/readability-webmd-2.html', 'tasvu'):
        "read more often than the document holds them: ['to', 'http', 'www', 'webmd', 'com', 'use', 'symptoms', 'doctor', 'home', 'health', 'care', 'insurance'",
    ('cases/data/real/html/readability-webmd-2.html', 'text'):
        "992 of 1811 words astray; missing: [(2, 'i'), (3, 'p'), (5, 'content'), (6, 'enter'), (7, 'search'), (8, 'keywords'), (11, 'arrow'), (12, 'keys'), (14",
    ('cases/data/real/html/readability-wikipedia-3.html', 'tasvu'):
        "367 of 2593 words astray; missing: [(1518, 'λ'), (1549, 'λ'), (1569, 'λ'), (1584, 'λ'), (1979, 'λ'), (2006, 'λ'), (2020, 'λ'), (2112, 'λ'), (2324, 'ce; read more often than the document holds them: ['hermitian', 'matrix', 'wikipedia', 'encyclopedia', 'conjugate', 'transpose', 'real', 'number', 'wiki",
    ('cases/data/real/html/readability-wikipedia-3.html', 'text'):
        "1527 of 3009 words astray; missing: [(98, 'display'), (99, 'style'), (102, 'ext'), (104, 'q'), (107, 'd'), (108, 'iff'), (109, 'q'), (112, 'd'), (116,",
    ('cases/data/real/jats/elife-tools-elife00013.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jon', 'clardy', 'hms', 'harvard', 'edu', 'jc'], ['for', 'correspo; 3086 of 12236 words astray; missing: [(8263, 'communicationscientific'), (8270, 'yorkahmediyokotaafujiwarat2007chimaereicella'), (8273, 'nov'), (831",
    ('cases/data/real/jats/elife-tools-elife00013.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jon', 'clardy', 'hms', 'harvard', 'edu', 'jc'], ['for', 'correspo; 3086 of 12236 words astray; missing: [(8263, 'communicationscientific'), (8270, 'yorkahmediyokotaafujiwarat2007chimaereicella'), (8273, 'nov'), (831",
    ('cases/data/real/jats/elife-tools-elife00133.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'kangshen', 'stanford', 'edu'], ['ks', 'conception', 'and', 'desig; 2098 of 13087 words astray; missing: [(2524, '008video'), (2572, '009video'), (2622, '010video'), (2927, '011video'), (2975, '012video'), (7877, 'ar",
    ('cases/data/real/jats/elife-tools-elife00133.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'kangshen', 'stanford', 'edu'], ['ks', 'conception', 'and', 'desig; 2098 of 13087 words astray; missing: [(2524, '008video'), (2572, '009video'), (2622, '010video'), (2927, '011video'), (2975, '012video'), (7877, 'ar",
    ('cases/data/real/jats/elife-tools-elife00240.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['the', 'author', 'declares', 'that', 'no', 'competing', 'interests', 'exist']]; 59 of 1409 words astray; missing: [(1206, 'existreferencesallmannsbaldwinit2010insects'), (1228, '1191634pricepwboutoncegrosspmcpheronbathompsonjnweis; read more",
    ('cases/data/real/jats/elife-tools-elife00240.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['the', 'author', 'declares', 'that', 'no', 'competing', 'interests', 'exist']]; 59 of 1409 words astray; missing: [(1206, 'existreferencesallmannsbaldwinit2010insects'), (1228, '1191634pricepwboutoncegrosspmcpheronbathompsonjnweis; read more",
    ('cases/data/real/jats/elife-tools-elife05031.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'evananken', 'mac', 'com'], ['whitehead', 'institute', 'for', 'bio; 1476 of 11749 words astray; missing: [(8933, 'ankenepincusdserafimovaimkorennykhavrubiocawalterp2009messenger'), (8943, 'sitesnature45773674010'), (",
    ('cases/data/real/jats/elife-tools-elife05031.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'evananken', 'mac', 'com'], ['whitehead', 'institute', 'for', 'bio; 1476 of 11749 words astray; missing: [(8933, 'ankenepincusdserafimovaimkorennykhavrubiocawalterp2009messenger'), (8943, 'sitesnature45773674010'), (",
    ('cases/data/real/jats/elife-tools-elife06003.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jnealon', 'uow', 'edu', 'au', 'jrh'], ['toddm', 'uow', 'edu', 'au; 751 of 4284 words astray; missing: [(182, 'digestevery'), (2571, 'calibrationretrieved'), (2572, '14th'), (2573, 'july'), (2581, 'qub'), (2584, 'uk'",
    ('cases/data/real/jats/elife-tools-elife06003.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jnealon', 'uow', 'edu', 'au', 'jrh'], ['toddm', 'uow', 'edu', 'au; 751 of 4284 words astray; missing: [(182, 'digestevery'), (2571, 'calibrationretrieved'), (2572, '14th'), (2573, 'july'), (2581, 'qub'), (2584, 'uk'",
    ('cases/data/real/jats/elife-tools-elife09853.xml', 'tasvu'):
        "59 of 1558 words astray; missing: [(1337, 'referencesbrangwynnecpeckmanncrcoursondsrybarskaahoegecgharakhanijjulicherfhymanaa2009germline'), (1354, '1; read more often than the document holds them: ['and', 'kroschwald', 's', 'maharana', 'mateju', 'd', 'malinovska', 'l', 'nüske', 'e', 'poser', 'i', '",
    ('cases/data/real/jats/elife-tools-elife09853.xml', 'text'):
        "59 of 1558 words astray; missing: [(1337, 'referencesbrangwynnecpeckmanncrcoursondsrybarskaahoegecgharakhanijjulicherfhymanaa2009germline'), (1354, '1; read more often than the document holds them: ['and', 'kroschwald', 's', 'maharana', 'mateju', 'd', 'malinovska', 'l', 'nüske', 'e', 'poser', 'i', '",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0206.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'raquel', 'regina', 'de', 'freitas', 'magalhães', 'gomes', 'rua', 'virgíl; 2484 of 6630 words astray; missing: [(332, 'objetivo'), (339, 'o'), (340, 'nível'), (355, 'utilizando'), (356, 'o'), (357, 'modelo'), (359, 'traço')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0206.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'raquel', 'regina', 'de', 'freitas', 'magalhães', 'gomes', 'rua', 'virgíl; 2484 of 6630 words astray; missing: [(332, 'objetivo'), (339, 'o'), (340, 'nível'), (355, 'utilizando'), (356, 'o'), (357, 'modelo'), (359, 'traço')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0216.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'lívia', 'maria', 'santiago', 'departamento', 'de', 'fonoaudiologia', 'hu; 3175 of 6824 words astray; missing: [(6, 'sintomas'), (213, 'objetivo'), (214, 'analisar'), (216, 'prevalência'), (218, 'depressão'), (230, 'do'), (",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0216.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'lívia', 'maria', 'santiago', 'departamento', 'de', 'fonoaudiologia', 'hu; 3175 of 6824 words astray; missing: [(6, 'sintomas'), (213, 'objetivo'), (214, 'analisar'), (216, 'prevalência'), (218, 'depressão'), (230, 'do'), (",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0225.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'roseana', 'mara', 'aredes', 'priuli', 'av', 'juscelino', 'kubistcheck',; 1945 of 8707 words astray; missing: [(805, 'gasparini'), (1476, 'distribuição'), (1493, 'presença'), (1772, 'distribuição'), (1974, 'distribuição'),",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0225.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'roseana', 'mara', 'aredes', 'priuli', 'av', 'juscelino', 'kubistcheck',; 1945 of 8707 words astray; missing: [(805, 'gasparini'), (1476, 'distribuição'), (1493, 'presença'), (1772, 'distribuição'), (1974, 'distribuição'),",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0232.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'malvina', 'thaís', 'pacheco', 'rodrigues', 'colégio', 'técnico', 'de', ; 1569 of 9418 words astray; missing: [(1509, 'sumarização'), (1975, 'estimativa'), (2667, 'elevados'), (3082, 'al'), (3714, 'intermediários'), (4044,",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0232.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'malvina', 'thaís', 'pacheco', 'rodrigues', 'colégio', 'técnico', 'de', ; 1569 of 9418 words astray; missing: [(1509, 'sumarização'), (1975, 'estimativa'), (2667, 'elevados'), (3082, 'al'), (3714, 'intermediários'), (4044,",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0296.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'joão', 'aristeu', 'da', 'rosa', 'faculdade', 'de', 'ciências', 'farmacê; 2917 of 5293 words astray; missing: [(16, 'isolado'), (18, 'triatomíneos'), (19, 'coletados'), (20, 'na'), (231, 'objetivo'), (232, 'isolar'), (242,",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0296.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'joão', 'aristeu', 'da', 'rosa', 'faculdade', 'de', 'ciências', 'farmacê; 2917 of 5293 words astray; missing: [(16, 'isolado'), (18, 'triatomíneos'), (19, 'coletados'), (20, 'na'), (231, 'objetivo'), (232, 'isolar'), (242,",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0322.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondencia', 'correspondence', 'dante', 'culqui', 'lévano', 'plaza', 'verín', '4', '8; 442 of 3771 words astray; missing: [(1726, 'referencias'), (1728, 'levy'), (1729, 'm'), (1730, 'jhonson'), (1731, 'cg'), (1732, 'kraa'), (1749, 'i')",
    ('cases/data/real/jats/packtools-0034-8910-rsp-48-2-0322.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondencia', 'correspondence', 'dante', 'culqui', 'lévano', 'plaza', 'verín', '4', '8; 442 of 3771 words astray; missing: [(1726, 'referencias'), (1728, 'levy'), (1729, 'm'), (1730, 'jhonson'), (1731, 'cg'), (1732, 'kraa'), (1749, 'i')",
    ('cases/data/real/osis/morphhb-Hag.xml', 'lit'):
        "720 of 1646 words astray; missing: [(0, '2018'), (1, '1'), (2, '5'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03')",
    ('cases/data/real/osis/morphhb-Hag.xml', 'tasvu'):
        "724 of 1646 words astray; missing: [(0, '2018'), (1, '1'), (2, '5'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03')",
    ('cases/data/real/osis/morphhb-Hag.xml', 'text'):
        "724 of 1646 words astray; missing: [(0, '2018'), (1, '1'), (2, '5'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03')",
    ('cases/data/real/osis/morphhb-Obad.xml', 'lit'):
        "720 of 1163 words astray; missing: [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03",
    ('cases/data/real/osis/morphhb-Obad.xml', 'tasvu'):
        "724 of 1163 words astray; missing: [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03",
    ('cases/data/real/osis/morphhb-Obad.xml', 'text'):
        "724 of 1163 words astray; missing: [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03",
    ('cases/data/real/osis/open-bibles-eng-us-oeb-ruth-esther.osis.xml', 'lit'):
        "notes whose words the document holds nowhere as one run: [['1', '20in', 'hebrew', 'naomi', 'means', 'pleasant', 'and', 'mara', 'means', 'bitter']]; 2764 of 10469 words astray; missing: [(0, '2021'), (1, '07'), (2, '08t15'), (3, '19'), (4, '10'), (5, 'converted'), (8, 'source'), (9, 'using'), (10, ",
    ('cases/data/real/osis/open-bibles-eng-us-oeb-ruth-esther.osis.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['1', '20in', 'hebrew', 'naomi', 'means', 'pleasant', 'and', 'mara', 'means', 'bitter']]; 2770 of 10469 words astray; missing: [(0, '2021'), (1, '07'), (2, '08t15'), (3, '19'), (4, '10'), (5, 'converted'), (8, 'source'), (9, 'using'), (10, ",
    ('cases/data/real/osis/open-bibles-eng-us-oeb-ruth-esther.osis.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['1', '20in', 'hebrew', 'naomi', 'means', 'pleasant', 'and', 'mara', 'means', 'bitter']]; 2770 of 10469 words astray; missing: [(0, '2021'), (1, '07'), (2, '08t15'), (3, '19'), (4, '10'), (5, 'converted'), (8, 'source'), (9, 'using'), (10, ",
    ('cases/data/real/rtf/rtfparserkit-test10001Encoding.rtf', 'text'):
        "4 of 4 words astray; missing: [(0, 'ç'), (1, 'ì'), (2, 'çðç3çæç1'), (3, '2ç')]; the first out of order: None",
    ('cases/data/real/rtf/rtfparserkit-testJapaneseJisEncoding.rtf', 'text'):
        "1 of 1 words astray; missing: [(0, 'š')]; the first out of order: None",
    ('cases/data/real/rtf/rtfparserkit-testJapaneseUtf8Encoding.rtf', 'text'):
        "2 of 2 words astray; missing: [(0, 'ä'), (1, 'åœ')]; the first out of order: None",
    ('cases/data/real/tei/rusdracor-balaganchik.xml', 'lit'):
        "67 of 2283 words astray; missing: [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, '",
    ('cases/data/real/tei/rusdracor-balaganchik.xml', 'tasvu'):
        "67 of 2283 words astray; missing: [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, '",
    ('cases/data/real/tei/rusdracor-balaganchik.xml', 'text'):
        "67 of 2283 words astray; missing: [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, '",
    ('cases/data/real/tei/rusdracor-kamenniy-gost.xml', 'lit'):
        "34 of 3792 words astray; missing: [(0, 'первая'), (1, 'публикация'), (2, 'трагедии'), (4, 'осуществлена'), (5, 'книгопродавцем'), (7, 'смирдиным'), (9",
    ('cases/data/real/tei/rusdracor-kamenniy-gost.xml', 'tasvu'):
        "35 of 3792 words astray; missing: [(0, 'первая'), (1, 'публикация'), (2, 'трагедии'), (4, 'осуществлена'), (5, 'книгопродавцем'), (7, 'смирдиным'), (9",
    ('cases/data/real/tei/rusdracor-kamenniy-gost.xml', 'text'):
        "35 of 3792 words astray; missing: [(0, 'первая'), (1, 'публикация'), (2, 'трагедии'), (4, 'осуществлена'), (5, 'книгопродавцем'), (7, 'смирдиным'), (9",
    ('cases/data/real/tei/rusdracor-revizor.xml', 'lit'):
        "1266 of 21228 words astray; missing: [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'),",
    ('cases/data/real/tei/rusdracor-revizor.xml', 'tasvu'):
        "1266 of 21228 words astray; missing: [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'),",
    ('cases/data/real/tei/rusdracor-revizor.xml', 'text'):
        "1266 of 21228 words astray; missing: [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'),",
    ('cases/data/real/usx/tcdocs-chinese2.xml', 'lit'):
        "8 of 795 words astray; missing: [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '",
    ('cases/data/real/usx/tcdocs-chinese2.xml', 'tasvu'):
        "8 of 795 words astray; missing: [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '",
    ('cases/data/real/usx/tcdocs-chinese2.xml', 'text'):
        "8 of 795 words astray; missing: [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '",
    ('cases/data/real/usx/tcdocs-chinese3.xml', 'lit'):
        "8 of 452 words astray; missing: [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '",
    ('cases/data/real/usx/tcdocs-chinese3.xml', 'tasvu'):
        "8 of 452 words astray; missing: [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '",
    ('cases/data/real/usx/tcdocs-chinese3.xml', 'text'):
        "8 of 452 words astray; missing: [(0, 'chinese'), (1, 'simplified'), (2, 'script'), (3, 'chinese'), (4, 'union'), (5, 'new'), (6, 'punctuation'), (7, '",
    ('cases/data/real/usx/tcdocs-doo43-4.xml', 'lit'):
        "5 of 439 words astray; missing: [(0, 'someversions'), (1, 'copyright'), (2, '2003'), (3, '2009'), (4, '2013')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-doo43-4.xml', 'tasvu'):
        "5 of 439 words astray; missing: [(0, 'someversions'), (1, 'copyright'), (2, '2003'), (3, '2009'), (4, '2013')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-doo43-4.xml', 'text'):
        "5 of 439 words astray; missing: [(0, 'someversions'), (1, 'copyright'), (2, '2003'), (3, '2009'), (4, '2013')]; the first out of order: None",
    ('cases/data/real/usx/tcdocs-t4t3.xml', 'lit'):
        "23 of 43689 words astray; missing: [(0, 'translation'), (5, '65001'), (6, 'unicode'), (7, 'utf')]; the first out of order: (14, ['acts', 'act', 'the',",
    ('cases/data/real/usx/tcdocs-t4t3.xml', 'tasvu'):
        "23 of 43689 words astray; missing: [(0, 'translation'), (5, '65001'), (6, 'unicode'), (7, 'utf')]; the first out of order: (14, ['acts', 'act', 'the',",
    ('cases/data/real/usx/tcdocs-t4t3.xml', 'text'):
        "23 of 43689 words astray; missing: [(0, 'translation'), (5, '65001'), (6, 'unicode'), (7, 'utf')]; the first out of order: (14, ['acts', 'act', 'the',",
    ('data/markup_corpora/README.md', 'bare'):
        "read more often than the document holds them: ['c', '5']",
    ('data/markup_corpora/README.md', 'tasvu'):
        "read more often than the document holds them: ['c', '5']",
    ('data/markup_corpora/README.md', 'text'):
        "read more often than the document holds them: ['c', '5']",
    ('data/markup_corpora/docx/poi-56392.docx', 'tasvu'):
        "read more often than the document holds them: ['klienti', 'livetelecom', 'cz']",
    ('data/markup_corpora/fb2/fb2-complex.fb2', 'lit'):
        "210 of 417 words astray; missing: [(0, 'body'), (1, 'padding'), (2, '1px'), (3, 'footer'), (4, 'padding'), (5, '1px'), (6, 'nonf'), (7, 'biography'), ",
    ('data/markup_corpora/fb2/fb2-complex.fb2', 'tasvu'):
        "213 of 417 words astray; missing: [(0, 'body'), (1, 'padding'), (2, '1px'), (3, 'footer'), (4, 'padding'), (5, '1px'), (6, 'nonf'), (7, 'biography'), ",
    ('data/markup_corpora/fb2/fb2-complex.fb2', 'text'):
        "213 of 417 words astray; missing: [(0, 'body'), (1, 'padding'), (2, '1px'), (3, 'footer'), (4, 'padding'), (5, '1px'), (6, 'nonf'), (7, 'biography'), ",
    ('data/markup_corpora/fb2/fb2-minimal.fb2', 'lit'):
        "126 of 490 words astray; missing: [(0, 'nonf'), (1, 'biography'), (2, 'sci'), (3, 'history'), (4, 'nonfiction'), (8, '7dc6a193'), (9, '2a83'), (10, '1",
    ('data/markup_corpora/fb2/fb2-minimal.fb2', 'tasvu'):
        "129 of 490 words astray; missing: [(0, 'nonf'), (1, 'biography'), (2, 'sci'), (3, 'history'), (4, 'nonfiction'), (8, '7dc6a193'), (9, '2a83'), (10, '1",
    ('data/markup_corpora/fb2/fb2-minimal.fb2', 'text'):
        "129 of 490 words astray; missing: [(0, 'nonf'), (1, 'biography'), (2, 'sci'), (3, 'history'), (4, 'nonfiction'), (8, '7dc6a193'), (9, '2a83'), (10, '1",
    ('data/markup_corpora/fb2/fb2-non_standard_genres.fb2', 'lit'):
        "123 of 487 words astray; missing: [(0, 'prose'), (1, 'contemporary'), (5, '7dc6a193'), (6, '2a83'), (7, '102a'), (8, '9ae1'), (9, '2dfe723fe7c7'), (19",
    ('data/markup_corpora/fb2/fb2-non_standard_genres.fb2', 'tasvu'):
        "126 of 487 words astray; missing: [(0, 'prose'), (1, 'contemporary'), (5, '7dc6a193'), (6, '2a83'), (7, '102a'), (8, '9ae1'), (9, '2dfe723fe7c7'), (19",
    ('data/markup_corpora/fb2/fb2-non_standard_genres.fb2', 'text'):
        "126 of 487 words astray; missing: [(0, 'prose'), (1, 'contemporary'), (5, '7dc6a193'), (6, '2a83'), (7, '102a'), (8, '9ae1'), (9, '2dfe723fe7c7'), (19",
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'bare'):
        "4 of 470 words astray; missing: [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'k",
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'tasvu'):
        "4 of 470 words astray; missing: [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'k",
    ('data/markup_corpora/markdown/hwpxlib-README.md', 'text'):
        "4 of 470 words astray; missing: [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'k",
    ('data/markup_corpora/markdown/readability-CHANGELOG.md', 'tasvu'):
        "read more often than the document holds them: ['to', 'readability', 'the', '1', '0', 'semantic', 'versioning', 'org', 'for', 'link', '894', '892', '89",
    ('data/markup_corpora/markdown/rust-book-ch18-03-oo-design-patterns.md', 'tasvu'):
        "read more often than the document holds them: ['implementing', 'an', 'object', 'oriented', 'pattern', 'the', 'state', 'is', 'of', 'that', 'we', 'a', '",
    ('data/markup_corpora/org/doomemacs-eww.org', 'tasvu'):
        "4 of 151 words astray; missing: [(3, 'internet'), (5, 'gross')]; the first out of order: (6, ['internet', 'is', 'gross', 'description', 'unfold', 'thi; read more often than the document holds them: ['this', 'module', 'maintainer', 'doom', 't', 'it', 'report']",
    ('data/markup_corpora/org/doomemacs-janet.org', 'tasvu'):
        "5 of 161 words astray; missing: [(2, 'fun'), (3, 'fact'), (5, 'is'), (6, 'me')]; the first out of order: (7, ['janet', 'is', 'me', 'description', 'unf; read more often than the document holds them: ['this', 'module', 'doom', 'maintainer', 't', 'report']",
    ('data/markup_corpora/org/doomemacs-vi-tilde-fringe.org', 'tasvu'):
        "4 of 199 words astray; missing: [(6, 'beyond')]; the first out of order: (8, ['tildes', 'beyond', 'eob', 'description', 'unfold', 'displays']); read more often than the document holds them: ['doom', 'maintainer', 'module', 'this', 'will', 'be', 'by', 'report']",
    ('data/markup_corpora/org/doomemacs-vterm.org', 'tasvu'):
        "8 of 713 words astray; missing: []; the first out of order: (10, ['gets', 'in', 'emacs', 'description', 'unfold', 'this']); read more often than the document holds them: ['this', 'module', 'by', 'it', 'be', 'doom', 'maintainer', 'packages', 'will', 'don', 't', 'guix', 'repo",
    ('data/markup_corpora/rst/flask-blog.rst', 'tasvu'):
        "8 of 1500 words astray; missing: []; the first out of order: (7, ['ll', 'use', 'the', 'same', 'techniques', 'you']); read more often than the document holds them: ['for', 'jinja', 'templates']",
    ('data/markup_corpora/rst/flask-cli.rst', 'tasvu'):
        "26 of 2254 words astray; missing: [(404, 'warning'), (2075, 'screenshot')]; the first out of order: (4, ['command', 'line', 'interface', 'installing',; read more often than the document holds them: ['click', 'python', 'projects', 'dotenv', 'scripts', 'entry', 'points', 'console']",
    ('data/markup_corpora/rst/flask-debugging.rst', 'tasvu'):
        "6 of 486 words astray; missing: [(153, 'screenshot'), (154, 'of'), (157, 'action'), (158, 'warning')]; the first out of order: (161, ['warning', 'the'; read more often than the document holds them: ['werkzeug', 'debug']",
    ('data/markup_corpora/rst/flask-favicon.rst', 'tasvu'):
        "1 of 344 words astray; missing: []; the first out of order: (243, ['send', 'from', 'directory', 'import', 'os', 'from']); read more often than the document holds them: ['wikipedia']",
    ('data/markup_corpora/rst/flask-fileuploads.rst', 'tasvu'):
        "12 of 1066 words astray; missing: [(64, 'datastructures'), (65, 'filestorage')]; the first out of order: (56, ['flask', 'request', 'files', 'dictionar; read more often than the document holds them: ['in', 'new', 'jquery']",
    ('data/markup_corpora/rst/flask-mongoengine.rst', 'tasvu'):
        "read more often than the document holds them: ['mongoengine', 'flask']",
    ('data/markup_corpora/rst/flask-next.rst', 'tasvu'):
        "3 of 243 words astray; missing: []; the first out of order: (41, ['the', 'example', 'project', 'example', 's', 'tutorial']); read more often than the document holds them: ['jinja', 'click', 'werkzeug', 'itsdangerous']",
    ('data/markup_corpora/rst/flask-urlprocessors.rst', 'tasvu'):
        "12 of 647 words astray; missing: [(288, 'werkzeug'), (289, 'routing')]; the first out of order: (157, ['the', 'flask', 'g', 'object', 'yourself', 'in'; read more often than the document holds them: ['in']",
    ('data/markup_corpora/rst/sphinx-5.2.rst', 'tasvu'):
        "2 of 363 words astray; missing: [(204, 'rst'), (269, 'rst')]; the first out of order: None",
    ('data/markup_corpora/rst/sphinx-markdown.rst', 'tasvu'):
        "2 of 160 words astray; missing: [(86, 'note')]; the first out of order: (89, ['note', 'myst', 'parser', 'requires', 'sphinx', '2']); read more often than the document holds them: ['markdown', 'syntax', 'it', 'myst', 'parser', 'py', 'commonmark']",
    ('data/markup_corpora/rst/sphinx-markupapi.rst', 'tasvu'):
        "19 of 944 words astray; missing: [(514, 'py'), (520, 'py'), (586, 'note'), (672, 'py'), (704, 'note')]; the first out of order: (140, ['sphinx', 'util; read more often than the document holds them: ['roles', 'directives', 'see', 'howto', 'rst']",
    ('data/markup_corpora/rst/sphinx-restructuredtext.rst', 'tasvu'):
        "read more often than the document holds them: ['1', 'name', 'rst', 'directive', 'or', 'for', 'example', 'foo', 'description', 'bar', 'baz', 'option', ",
    ('data/pandoc_sources/headings.md', 'bare'):
        "8 of 136 words astray; missing: []; the first out of order: (46, ['chart', 'of', 'the', 'outer', 'roads', 'leading'])",
    ('data/pandoc_sources/headings.md', 'tasvu'):
        "read more often than the document holds them: ['pilot', 'tide', 'tables', 'chart']",
    ('data/pandoc_sources/headings.md', 'text'):
        "8 of 136 words astray; missing: []; the first out of order: (46, ['chart', 'of', 'the', 'outer', 'roads', 'leading'])",
    ('data/pandoc_sources/notes.md', 'bare'):
        "26 of 81 words astray; missing: [(71, 'black')]; the first out of order: (17, ['again', 'each', 'spring', 'pilots', 'board', 'off'])",
    ('data/pandoc_sources/tables.md', 'bare'):
        "3 of 49 words astray; missing: []; the first out of order: (7, ['heights', 'in', 'metres', 'port', 'high', 'water'])",
    ('data/pandoc_sources/tables.md', 'tasvu'):
        "3 of 49 words astray; missing: []; the first out of order: (7, ['heights', 'in', 'metres', 'port', 'high', 'water'])",
    ('data/pandoc_sources/tables.md', 'text'):
        "3 of 49 words astray; missing: []; the first out of order: (7, ['heights', 'in', 'metres', 'port', 'high', 'water'])",
    ('data/tasvu/john.usx', 'lit'):
        "6 of 19 words astray; missing: [(1, 'written'), (2, 'for'), (4, 'nilvo'), (5, 'tests')]; the first out of order: (6, ['the', 'nilvo', 'tests', 'john',",
    ('data/tasvu/john.usx', 'tasvu'):
        "6 of 19 words astray; missing: [(1, 'written'), (2, 'for'), (4, 'nilvo'), (5, 'tests')]; the first out of order: (6, ['the', 'nilvo', 'tests', 'john',",
    ('data/tasvu/john.usx', 'text'):
        "6 of 19 words astray; missing: [(1, 'written'), (2, 'for'), (4, 'nilvo'), (5, 'tests')]; the first out of order: (6, ['the', 'nilvo', 'tests', 'john',",
    ('data/tasvu/notes.fb2', 'lit'):
        "3 of 20 words astray; missing: [(0, 'unrecognisedannauthortide'), (1, 'tablespandoctide'), (19, '1')]; the first out of order: None; read more often than the document holds them: ['harbour']",
    ('data/tasvu/notes.fb2', 'tasvu'):
        "3 of 20 words astray; missing: [(0, 'unrecognisedannauthortide'), (1, 'tablespandoctide'), (19, '1')]; the first out of order: None; read more often than the document holds them: ['harbour']",
    ('data/tasvu/notes.fb2', 'text'):
        "3 of 20 words astray; missing: [(0, 'unrecognisedannauthortide'), (1, 'tablespandoctide'), (19, '1')]; the first out of order: None; read more often than the document holds them: ['harbour']",
    ('data/tasvu/notes.html', 'tasvu'):
        "read more often than the document holds them: ['harbour']",
    ('data/tasvu/notes.md', 'bare'):
        "4 of 20 words astray; missing: []; the first out of order: (10, ['footnote', 'about', 'tides', 'see', 'the', 'harbour'])",
    ('data/tasvu/notes.md', 'tasvu'):
        "read more often than the document holds them: ['harbour']",
    ('data/tasvu/notes.org', 'tasvu'):
        "read more often than the document holds them: ['harbour']",
    ('data/tasvu/notes.rst', 'tasvu'):
        "1 of 21 words astray; missing: []; the first out of order: (3, ['tide', 'tables', 'author', 'ann', 'author', 'low']); read more often than the document holds them: ['harbour']",
    ('docbook/xsltng-book.018.xml', 'tasvu'):
        "10 of 87 words astray; missing: [(6, 'series'), (9, 'unit'), (10, 'test'), (11, 'that'), (12, 'checks')]; the first out of order: (8, ['a', 'series', ",
    ('docbook/xsltng-book.018.xml', 'text'):
        "10 of 87 words astray; missing: [(6, 'series'), (9, 'unit'), (10, 'test'), (11, 'that'), (12, 'checks')]; the first out of order: (8, ['a', 'series', ",
    ('docbook/xsltng-iso690.004.xml', 'tasvu'):
        "2 of 129 words astray; missing: [(43, 'element')]; the first out of order: (45, ['document', 'element', 'example', 'for', 'contribution', 'primary'])",
    ('docbook/xsltng-iso690.004.xml', 'text'):
        "2 of 129 words astray; missing: [(43, 'element')]; the first out of order: (45, ['document', 'element', 'example', 'for', 'contribution', 'primary'])",
    ('docbook/xsltng-l10n.001.xml', 'tasvu'):
        "6 of 42 words astray; missing: [(5, 'this'), (6, 'isn'), (7, 't'), (8, 'really'), (9, 'in'), (10, 'chinese')]; the first out of order: None; read more often than the document holds them: ['preface', 'chapter', 'title', 'appendix', 'subsection']",
    ('docbook/xsltng-l10n.001.xml', 'text'):
        "6 of 42 words astray; missing: [(5, 'this'), (6, 'isn'), (7, 't'), (8, 'really'), (9, 'in'), (10, 'chinese')]; the first out of order: None; read more often than the document holds them: ['preface', 'chapter', 'title', 'appendix', 'subsection']",
    ('docbook/xsltng-oxy-changemarkup.001.xml', 'tasvu'):
        "48 of 81 words astray; missing: [(8, 'ndw'), (9, 'nwalsh'), (10, 'com'), (11, 'this'), (12, 'is'), (13, 'the'), (14, 'abstract'), (15, 'in'), (16, 'th",
    ('docbook/xsltng-oxy-changemarkup.001.xml', 'text'):
        "48 of 81 words astray; missing: [(8, 'ndw'), (9, 'nwalsh'), (10, 'com'), (11, 'this'), (12, 'is'), (13, 'the'), (14, 'abstract'), (15, 'in'), (16, 'th",
    ('docbook/xsltng-programlisting.005.xml', 'tasvu'):
        "10 of 56 words astray; missing: [(4, 'a'), (6, 'within'), (7, 'a'), (8, 'table'), (12, 'sideshowbarker'), (13, 'net'), (14, 'lisp'), (15, 'function')]",
    ('docbook/xsltng-programlisting.005.xml', 'text'):
        "10 of 56 words astray; missing: [(4, 'a'), (6, 'within'), (7, 'a'), (8, 'table'), (12, 'sideshowbarker'), (13, 'net'), (14, 'lisp'), (15, 'function')]",
    ('docbook/xsltng-xlink.005.xml', 'tasvu'):
        "read more often than the document holds them: ['docbook', 'here']",
    ('docbook/xsltng-xlink.005.xml', 'text'):
        "read more often than the document holds them: ['docbook', 'here']",
    ('html/readability-001.html', 'tasvu'):
        "read more often than the document holds them: ['code', 'get', 'your', 'frontend', 'javascript', 'covered', '2013', 'testing', 'using', 'mocha', 'chai'",
    ('html/readability-001.html', 'text'):
        "58 of 705 words astray; missing: [(0, 'hi'), (2, 'm'), (6, 'stuff'), (8, 'take'), (9, 'photos'), (12, 'rants'), (666, 'functional'), (669, 'crawling')",
    ('html/readability-cnet-svg-classes.html', 'tasvu'):
        "6 of 599 words astray; missing: [(525, 'regístrate'), (527, 'inicia'), (528, 'sesión'), (530, 'comentar')]; the first out of order: (526, ['móviles', ; read more often than the document holds them: ['cnet', 'en', 'a', 'es', 'noticias', 'twitter', 'lite', 'latina', 'audio', 'automotriz', 'celulares',",
    ('html/readability-cnet-svg-classes.html', 'text'):
        "205 of 601 words astray; missing: [(15, 'análisis'), (16, 'audio'), (17, 'automotriz'), (18, 'celulares'), (19, 'computadoras'), (20, 'hogar'), (21, '",
    ('html/readability-mozilla-2.html', 'tasvu'):
        "95 of 437 words astray; missing: [(1, 'img'), (2, 'class'), (3, 'src'), (4, 'mozorg'), (5, 'cdn'), (7, 'net'), (8, 'media'), (9, 'img'), (11, 'firstru; read more often than the document holds them: ['mozilla', 'us', 'firefox', 'developer', 'web', 'https', 'www', 'youtube', 'com', 'webide', 'about', ",
    ('html/readability-mozilla-2.html', 'text'):
        "188 of 436 words astray; missing: [(0, 'mozilla'), (1, 'img'), (2, 'class'), (3, 'src'), (4, 'mozorg'), (5, 'cdn'), (6, 'mozilla'), (7, 'net'), (8, 'm",
    ('html/readability-table-style-attributes.html', 'tasvu'):
        "read more often than the document holds them: ['linux', 'why', 'please', 'slashdot', 'is', 'groups', '3', 'xemacs', '7', 'with', 'rpms', 'mplayer', 'g",
    ('html/readability-telegraph.html', 'tasvu'):
        "1825 of 3193 words astray; missing: [(88, 'e'), (89, 'c'), (90, 't'), (127, 'f'), (129, 'l'), (130, 'l'), (389, 'img'), (393, 'p'), (399, 'r'), (400, ; read more often than the document holds them: ['http', 'www', 'telegraph', 'co', 'uk', 'premium', 'news', 'politics', 'sport', 'business', 'money', ",
    ('html/readability-telegraph.html', 'text'):
        "2387 of 3483 words astray; missing: [(2, 'politics'), (4, 'p'), (6, 't'), (8, 'money'), (9, 'opinion'), (10, 'obituaries'), (11, 't'), (12, 'r'), (15,",
    ('html/readability-tmz-1.html', 'tasvu'):
        "163 of 1016 words astray; missing: [(8, 'expose'), (9, 'geo'), (12, 'as'), (13, 'global'), (14, 'because'), (17, 'mixed'), (20, 'amd'), (21, 'var'), (; read more often than the document holds them: ['tmz', 'http', 'www', 'com', 'tv', 'got', 'tip', 'at', 'here', 'web', 'nav', 'celebrity', 'directory'",
    ('html/readability-tmz-1.html', 'text'):
        "369 of 1108 words astray; missing: [(4, 'en'), (6, 'e'), (7, 'r'), (9, 'z'), (12, 'code'), (13, 'expose'), (14, 'geo'), (16, 'showtimes'), (17, 'as'),",
    ('html/readability-videos-1.html', 'tasvu'):
        "232 of 4276 words astray; missing: [(2, 'src'), (5, 'googletagmanager'), (7, 'n'), (9, 'html'), (11, 'gtm'), (12, 'w8jkw6'), (14, '0'), (15, 'width'),; read more often than the document holds them: ['https', 'com', 'www', 'vox', 'http', 'voxmedia', 'to', 'future', 'perfect', 'explainers', 'the', 'go",
    ('html/readability-videos-1.html', 'text'):
        "423 of 4354 words astray; missing: [(2, 'src'), (3, 'https'), (4, 'www'), (5, 'googletagmanager'), (7, 'n'), (9, 'html'), (10, 'id'), (11, 'gtm'), (12",
    ('jats/elife-tools-elife00013.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jon', 'clardy', 'hms', 'harvard', 'edu', 'jc'], ['for', 'correspo; 3086 of 12236 words astray; missing: [(8263, 'communicationscientific'), (8270, 'yorkahmediyokotaafujiwarat2007chimaereicella'), (8273, 'nov'), (831",
    ('jats/elife-tools-elife00013.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jon', 'clardy', 'hms', 'harvard', 'edu', 'jc'], ['for', 'correspo; 3086 of 12236 words astray; missing: [(8263, 'communicationscientific'), (8270, 'yorkahmediyokotaafujiwarat2007chimaereicella'), (8273, 'nov'), (831",
    ('jats/elife-tools-elife06003.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jnealon', 'uow', 'edu', 'au', 'jrh'], ['toddm', 'uow', 'edu', 'au; 751 of 4284 words astray; missing: [(182, 'digestevery'), (2571, 'calibrationretrieved'), (2572, '14th'), (2573, 'july'), (2581, 'qub'), (2584, 'uk'",
    ('jats/elife-tools-elife06003.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['for', 'correspondence', 'jnealon', 'uow', 'edu', 'au', 'jrh'], ['toddm', 'uow', 'edu', 'au; 751 of 4284 words astray; missing: [(182, 'digestevery'), (2571, 'calibrationretrieved'), (2572, '14th'), (2573, 'july'), (2581, 'qub'), (2584, 'uk'",
    ('jats/packtools-0034-8910-rsp-48-2-0216.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'lívia', 'maria', 'santiago', 'departamento', 'de', 'fonoaudiologia', 'hu; 3175 of 6824 words astray; missing: [(6, 'sintomas'), (213, 'objetivo'), (214, 'analisar'), (216, 'prevalência'), (218, 'depressão'), (230, 'do'), (",
    ('jats/packtools-0034-8910-rsp-48-2-0216.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondence', 'lívia', 'maria', 'santiago', 'departamento', 'de', 'fonoaudiologia', 'hu; 3175 of 6824 words astray; missing: [(6, 'sintomas'), (213, 'objetivo'), (214, 'analisar'), (216, 'prevalência'), (218, 'depressão'), (230, 'do'), (",
    ('jats/packtools-0034-8910-rsp-48-2-0232.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'malvina', 'thaís', 'pacheco', 'rodrigues', 'colégio', 'técnico', 'de', ; 1569 of 9418 words astray; missing: [(1509, 'sumarização'), (1975, 'estimativa'), (2667, 'elevados'), (3082, 'al'), (3714, 'intermediários'), (4044,",
    ('jats/packtools-0034-8910-rsp-48-2-0232.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'malvina', 'thaís', 'pacheco', 'rodrigues', 'colégio', 'técnico', 'de', ; 1569 of 9418 words astray; missing: [(1509, 'sumarização'), (1975, 'estimativa'), (2667, 'elevados'), (3082, 'al'), (3714, 'intermediários'), (4044,",
    ('jats/packtools-0034-8910-rsp-48-2-0296.xml', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'joão', 'aristeu', 'da', 'rosa', 'faculdade', 'de', 'ciências', 'farmacê; 2917 of 5293 words astray; missing: [(16, 'isolado'), (18, 'triatomíneos'), (19, 'coletados'), (20, 'na'), (231, 'objetivo'), (232, 'isolar'), (242,",
    ('jats/packtools-0034-8910-rsp-48-2-0296.xml', 'text'):
        "notes whose words the document holds nowhere as one run: [['correspondência', 'joão', 'aristeu', 'da', 'rosa', 'faculdade', 'de', 'ciências', 'farmacê; 2917 of 5293 words astray; missing: [(16, 'isolado'), (18, 'triatomíneos'), (19, 'coletados'), (20, 'na'), (231, 'objetivo'), (232, 'isolar'), (242,",
    ('latex/ltnews25.tex', 'text'):
        "17 of 612 words astray; missing: []; the first out of order: (1, ['luatex', 'this', 'latex', 'release']); read more often than the document holds them: ['lua']",
    ('latex/ltnews27.tex', 'text'):
        "8 of 641 words astray; missing: [(10, 'latex'), (84, 'latex'), (117, 'latex'), (151, 'latex'), (277, 'latex'), (398, 'latex'), (417, 'tex'), (572, 'la",
    ('markdown/hwpxlib-README.md', 'bare'):
        "4 of 470 words astray; missing: [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'k",
    ('markdown/hwpxlib-README.md', 'tasvu'):
        "4 of 470 words astray; missing: [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'k",
    ('markdown/hwpxlib-README.md', 'text'):
        "4 of 470 words astray; missing: [(353, '가'), (374, '가'), (390, '가')]; the first out of order: (143, ['레파지토리', '설정', 'xml', 'dependency', 'groupid', 'k",
    ('markdown/rust-book-ch18-03-oo-design-patterns.md', 'tasvu'):
        "read more often than the document holds them: ['implementing', 'an', 'object', 'oriented', 'pattern', 'the', 'state', 'is', 'of', 'that', 'we', 'a', '",
    ('odt/odfpy-Electra.odt', 'text'):
        "read more often than the document holds them: ['the', 'project', 'gutenberg', 'ebook', 'of', 'electra', 'by', 'euripides', 'angelos', 'tanagras', 'gre",
    ('org/doomemacs-vi-tilde-fringe.org', 'tasvu'):
        "4 of 199 words astray; missing: [(6, 'beyond')]; the first out of order: (8, ['tildes', 'beyond', 'eob', 'description', 'unfold', 'displays']); read more often than the document holds them: ['doom', 'maintainer', 'module', 'this', 'will', 'be', 'by', 'report']",
    ('osis/morphhb-Obad.xml', 'lit'):
        "720 of 1163 words astray; missing: [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03",
    ('osis/morphhb-Obad.xml', 'tasvu'):
        "724 of 1163 words astray; missing: [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03",
    ('osis/morphhb-Obad.xml', 'text'):
        "724 of 1163 words astray; missing: [(0, '2017'), (1, '12'), (2, '10'), (3, 'release'), (4, 'of'), (5, 'full'), (6, 'morphology'), (7, '2016'), (8, '03",
    ('rst/flask-blog.rst', 'tasvu'):
        "8 of 1500 words astray; missing: []; the first out of order: (7, ['ll', 'use', 'the', 'same', 'techniques', 'you']); read more often than the document holds them: ['for', 'jinja', 'templates']",
    ('rst/flask-debugging.rst', 'tasvu'):
        "6 of 486 words astray; missing: [(153, 'screenshot'), (154, 'of'), (157, 'action'), (158, 'warning')]; the first out of order: (161, ['warning', 'the'; read more often than the document holds them: ['werkzeug', 'debug']",
    ('rst/sphinx-5.2.rst', 'tasvu'):
        "2 of 363 words astray; missing: [(204, 'rst'), (269, 'rst')]; the first out of order: None",
    ('rst/sphinx-restructuredtext.rst', 'tasvu'):
        "read more often than the document holds them: ['1', 'name', 'rst', 'directive', 'or', 'for', 'example', 'foo', 'description', 'bar', 'baz', 'option', ",
    ('tei/rusdracor-balaganchik.xml', 'lit'):
        "67 of 2283 words astray; missing: [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, '",
    ('tei/rusdracor-balaganchik.xml', 'tasvu'):
        "67 of 2283 words astray; missing: [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, '",
    ('tei/rusdracor-balaganchik.xml', 'text'):
        "67 of 2283 words astray; missing: [(0, 'апрель'), (2, 'альманах'), (4, 'библиотека'), (5, 'всемирной'), (6, 'литературы'), (7, 'т'), (8, '138'), (9, '",
    ('tei/rusdracor-revizor.xml', 'lit'):
        "1266 of 21228 words astray; missing: [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'),",
    ('tei/rusdracor-revizor.xml', 'tasvu'):
        "1266 of 21228 words astray; missing: [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'),",
    ('tei/rusdracor-revizor.xml', 'text'):
        "1266 of 21228 words astray; missing: [(2, 'первой'), (3, 'публикации'), (4, '1836'), (5, 'wikipedia'), (12, 'первой'), (13, 'редакции'), (14, '1836'),",
    ('docbook4', 'tasvu'):
        "11 of 132 words astray; missing: [(16, 'dune12'), (17, 'cove13'), (18, 'lee14')]; the first out of order: (104, ['haven128', 'cove133', 'mole134', 'du; 11 of 138 words astray; missing: [(108, 'lee121'), (109, 'pier122'), (110, 'wharf123')]; the first out of order: (40, ['skerry35', 'lee40', 'reef41'",
    ('docbook4', 'text'):
        "11 of 132 words astray; missing: [(16, 'dune12'), (17, 'cove13'), (18, 'lee14')]; the first out of order: (104, ['haven128', 'cove133', 'mole134', 'du; 11 of 138 words astray; missing: [(108, 'lee121'), (109, 'pier122'), (110, 'wharf123')]; the first out of order: (40, ['skerry35', 'lee40', 'reef41'",
    ('docbook5', 'tasvu'):
        "14 of 135 words astray; missing: [(2, 'tide169'), (3, 'gull170'), (4, 'haven171'), (19, 'dune12'), (20, 'cove13'), (21, 'lee14')]; the first out of or; 14 of 141 words astray; missing: [(2, 'reef169'), (3, 'haven170'), (4, 'wharf171'), (111, 'lee121'), (112, 'pier122'), (113, 'wharf123')]; the first",
    ('docbook5', 'text'):
        "14 of 135 words astray; missing: [(2, 'tide169'), (3, 'gull170'), (4, 'haven171'), (19, 'dune12'), (20, 'cove13'), (21, 'lee14')]; the first out of or; 14 of 141 words astray; missing: [(2, 'reef169'), (3, 'haven170'), (4, 'wharf171'), (111, 'lee121'), (112, 'pier122'), (113, 'wharf123')]; the first",
    ('docx', 'tasvu'):
        "18 of 135 words astray; missing: [(2, 'tide169'), (3, 'gull170'), (4, 'haven171'), (20, 'dune12'), (21, 'cove13'), (22, 'lee14'), (23, 'dune12'), (24,; 18 of 135 words astray; missing: [(2, 'reef169'), (3, 'haven170'), (4, 'wharf171'), (72, 'alpha'), (73, '83'), (74, 'x'), (75, '2'), (78, 'frac'), (",
    ('docx', 'text'):
        "13 of 136 words astray; missing: [(85, 'alpha'), (86, '96'), (87, 'x'), (88, '2'), (91, 'frac'), (92, 'mole99'), (93, 'cove100')]; the first out of or; 13 of 136 words astray; missing: [(72, 'alpha'), (73, '83'), (74, 'x'), (75, '2'), (78, 'frac'), (79, 'isle86'), (80, 'ness87')]; the first out of o",
    ('epub', 'text'):
        "10 of 119 words astray; missing: [(9, 'dune12'), (10, 'cove13'), (11, 'lee14'), (68, 'alpha'), (69, '96'), (70, 'x'), (71, '2'), (74, 'frac'), (75, 'm; 10 of 119 words astray; missing: [(61, 'alpha'), (62, '83'), (63, 'x'), (64, '2'), (67, 'frac'), (68, 'isle86'), (69, 'ness87'), (89, 'lee121'), (90",
    ('html', 'tasvu'):
        "6 of 135 words astray; missing: [(2, 'tide169'), (3, 'gull170'), (4, 'haven171'), (27, 'dune12'), (28, 'cove13'), (29, 'lee14')]; the first out of ord; 6 of 141 words astray; missing: [(2, 'reef169'), (3, 'haven170'), (4, 'wharf171'), (112, 'pier122'), (113, 'wharf123')]; the first out of order: Non",
    ('html', 'text'):
        "6 of 135 words astray; missing: [(27, 'dune12'), (28, 'cove13'), (29, 'lee14')]; the first out of order: (5, ['tide169', 'gull170', 'haven171', 'gull1; 6 of 141 words astray; missing: [(112, 'pier122'), (113, 'wharf123')]; the first out of order: (5, ['reef169', 'haven170', 'wharf171', 'bar172', 'is",
    ('jats', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['qreef26', 'jetty27', 'buoy28', 'skerry29'], ['qness32', 'bar33', 'wharf34', 'quay35'], ['q; 63 of 185 words astray; missing: [(2, 'tide169'), (3, 'gull170'), (4, 'haven171'), (11, '1'), (35, 'pier253'), (37, 'cove314'), (47, 'skerry455'), (",
    ('jats', 'text'):
        "notes whose words the document holds nowhere as one run: [['qreef26', 'jetty27', 'buoy28', 'skerry29'], ['qness32', 'bar33', 'wharf34', 'quay35'], ['q; 63 of 185 words astray; missing: [(2, 'tide169'), (3, 'gull170'), (4, 'haven171'), (11, '1'), (35, 'pier253'), (37, 'cove314'), (47, 'skerry455'), (",
    ('latex', 'text'):
        "notes whose words the document holds nowhere as one run: [['qwharf129', 'tide130', 'dune131', 'ness132']]; 5 of 129 words astray; missing: [(17, 'dune12'), (18, 'cove13'), (19, 'lee14')]; the first out of order: (22, ['lee14', 'skerry8', 'wharf9', 'skerry8'; notes whose words the document holds nowh",
    ('lo-docx', 'tasvu'):
        "6 of 123 words astray; missing: [(2, 'tide169'), (3, 'gull170'), (4, 'haven171'), (20, 'dune12'), (21, 'cove13'), (22, 'lee14')]; the first out of ord; 6 of 123 words astray; missing: [(2, 'reef169'), (3, 'haven170'), (4, 'wharf171'), (93, 'lee121'), (94, 'pier122'), (95, 'wharf123')]; the first out",
    ('lo-odt', 'text'):
        "notes whose words the document holds nowhere as one run: [['qpier46', 'cove47', 'cove48', 'lee49']]; notes whose words the document holds nowhere as one run: [['qtide51', 'buoy52', 'quay53', 'isle54']]; notes whose words the document holds nowhere as one run: [['qtide93', 'isle94', 'dune95', 'reef96",
    ('markdown', 'bare'):
        "82 of 188 words astray; missing: [(10, 'bar181'), (35, 'oar19'), (41, 'pier25'), (47, 'cove31'), (61, 'skerry45'), (81, 'pier65'), (101, 'cove85'), (1; read more often than the document holds them: ['quay104']; 81 of 188 words astray; missing: [(10, 'reef187'), (25, 'isle9'), (30, 'bar14'), (39, 'is",
    ('markdown', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['qwharf129', 'tide130', 'dune131', 'ness132']]; 14 of 130 words astray; missing: [(2, 'tide169'), (3, 'gull170'), (4, 'haven171'), (5, 'jetty176'), (6, 'dune177'), (7, 'wharf178'), (8, 'pier179'), (; read more often than the document holds t",
    ('markdown', 'text'):
        "22 of 134 words astray; missing: [(2, 'tide169'), (3, 'gull170'), (4, 'haven171'), (5, 'jetty176'), (6, 'dune177'), (7, 'wharf178'), (8, 'pier179'), (; 22 of 134 words astray; missing: [(2, 'reef169'), (3, 'haven170'), (4, 'wharf171'), (5, 'skerry182'), (6, 'isle183'), (7, 'reef184'), (8, 'pier185')",
    ('odt', 'text'):
        "notes whose words the document holds nowhere as one run: [['qpier46', 'cove47', 'cove48', 'lee49']]; notes whose words the document holds nowhere as one run: [['qtide51', 'buoy52', 'quay53', 'isle54']]; notes whose words the document holds nowhere as one run: [['qtide93', 'isle94', 'dune95', 'reef96",
    ('org', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['qdune163', 'ness164', 'haven165', 'jetty166'], ['qpier46', 'cove47', 'cove48', 'lee49']]; read more often than the document holds them: ['qpier46', 'cove47', 'cove48', 'lee49']; notes whose words the document holds nowhere as one run: [['ql",
    ('rst', 'tasvu'):
        "notes whose words the document holds nowhere as one run: [['qdune163', 'ness164', 'haven165', 'jetty166']]; 6 of 132 words astray; missing: [(22, 'dune12'), (23, 'cove13'), (24, 'lee14'), (87, 'frac'), (88, 'mole99'), (89, 'cove100')]; the first out of order; notes whose words the document holds now",
    ('rtf', 'text'):
        "notes whose words the document holds nowhere as one run: [['qlee20', 'wharf21', 'haven22', 'skerry23'], ['qreef26', 'jetty27', 'buoy28', 'skerry29'], ; 1 of 121 words astray; missing: [(65, 'eef90')]; the first out of order: None; notes whose words the document holds nowhere as one run: [['qtide10',",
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
        found = losses(document_words(path, _kind(path)), reading_words(path, route))
        faults += [f"seed {seed}: {fault}" for fault in found]
    assert not faults, f"{fmt} on {route}:\n" + "\n".join(faults)


def test_a_lost_word_is_named_with_its_place():
    """The check fails a reading short by a word, out of order or doubled, and names what is wrong."""
    doc = ([], ["a", "b", "c", "d"], ["a", "b", "c", "d"], [])
    assert losses(doc, ([], ["a", "b", "c", "d"], [])) == []
    assert losses(doc, ([], ["a", "d"], [["b", "c"]])) == []
    assert "(2, 'c')" in losses(doc, ([], ["a", "b", "d"], []))[0]
    assert "out of order" in losses(doc, ([], ["b", "a", "c", "d"], []))[0]
    assert "more often" in losses(doc, ([], ["a", "b", "c", "d", "d"], []))[0]
    assert "nowhere" in losses(doc, ([], ["a", "b"], [["d", "c"]]))[0]
