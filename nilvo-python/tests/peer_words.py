"""How much of a peer's reading of a document another text holds: the peer's
words, and the share of them found in the other text in the same order (or in
any order, where the document has none).

A word is a run of letters, digits and combining marks of any script, read
after NFKC and case folding; punctuation, spaces and symbols stand between
words, and invisible format characters (soft hyphens, joiners) are dropped.
Each CJK ideograph or kana is a word of its own: those scripts write no spaces.
The in-order share is the longest common subsequence of the two word lists
over the peer's length, counted exactly.

The peers: pdftotext for PDF; pandoc's document tree for the formats it reads,
DocBook and JATS too (notes at the end; math, raw passages and image
descriptions left out), HTML given to it less the page's chrome (navigation,
headers and footers, forms, embedded media), djot read as commonmark_x
(djot-only marks stay literal), BibTeX read by its biblatex reader (every
field's words, in any order); antiword for Word 97 (catdoc where antiword
gives up); the file's own text elements for HWPX, OFD, TEI (every <text>, no
<teiHeader>), OSIS (the text inside the verses) and USX (<para> and <cell>),
their notes at the end; a marker-stripping pass for USFM. Used by the
real-document tests, scripts/corpora_share.py, scripts/measure_xml_corpora.py
and bench/markup_corpora.py."""

import collections
import json
import os
import re
import subprocess
import unicodedata
import zipfile
import xml.etree.ElementTree as ET


def _class(points):
    """A regular expression character class's body for the sorted code points."""
    spans = []
    for cp in points:
        if spans and spans[-1][1] == cp - 1:
            spans[-1][1] = cp
        else:
            spans.append([cp, cp])
    return "".join(re.escape(chr(a)) + ("-" + re.escape(chr(b)) if b > a else "") for a, b in spans)


def _marks_and_formats():
    # Planes 0 and 1 hold every mark and format character but plane 14's
    # tags and variation selectors, named by hand. A zero-width space parts
    # words (Thai and Khmer text uses it so): it is not dropped.
    marks, formats = [], []
    for cp in range(0x20000):
        kind = unicodedata.category(chr(cp))
        if kind[0] == "M":
            marks.append(cp)
        elif kind == "Cf" and cp != 0x200B:
            formats.append(cp)
    return _class(marks), _class(formats)


_MARKS, _FORMATS = _marks_and_formats()
_DROPPED = re.compile(f"[{_FORMATS}\U000e0001-\U000e007f\ufe00-\ufe0f\U000e0100-\U000e01ef]")
_SINGLE = re.compile("([\u3040-\u30ff\u31f0-\u31ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\U00020000-\U000323af])")
# A word starts with a letter or digit; a mark after it stays in it (a
# Devanagari vowel sign, a stress accent with no precomposed letter).
_WORD = re.compile(f"[^\\W_](?:[^\\W_]|[{_MARKS}])*")


def words(text):
    """The words of `text`, in order."""
    text = unicodedata.normalize("NFKC", _DROPPED.sub("", text)).casefold()
    return _WORD.findall(_SINGLE.sub(r" \1 ", text))


# Columns of the bit-parallel count taken at once: bounds the masks' memory.
BLOCK = 1 << 16


def lcs_length(a, b):
    """The length of the longest common subsequence of two sequences, exactly.

    The common ends and the items only one side has are set aside; then
    Hyyrö's bit-parallel recurrence runs over `b`'s columns, BLOCK of them at
    a time, each row of `a` carrying its addition's carry into the next block.
    Work is len(a) * len(b) / 64 machine words (seconds for 300,000 words a
    side); memory stays near the inputs'."""
    limit = min(len(a), len(b))
    head = 0
    while head < limit and a[head] == b[head]:
        head += 1
    tail = 0
    while tail < limit - head and a[-1 - tail] == b[-1 - tail]:
        tail += 1
    a, b = a[head:len(a) - tail], b[head:len(b) - tail]
    ids = {item: n for n, item in enumerate(set(a) & set(b))}
    rows = [ids[item] for item in a if item in ids]
    columns = [ids[item] for item in b if item in ids]
    carry = bytearray(len(rows))
    found = 0
    for base in range(0, len(columns), BLOCK):
        block = columns[base:base + BLOCK]
        width = len(block)
        places = collections.defaultdict(list)
        for at, item in enumerate(block):
            places[item].append(at)
        masks = {}
        for item, ats in places.items():
            bits = bytearray((width + 7) >> 3)
            for at in ats:
                bits[at >> 3] |= 1 << (at & 7)
            masks[item] = int.from_bytes(bits, "little")
        full = (1 << width) - 1
        v = full  # a zero bit: a column the subsequence has taken
        mask_of = masks.get
        for row, item in enumerate(rows):
            m = mask_of(item)
            c = carry[row]
            if m is None:
                if not c:
                    continue
                s = v + 1
            else:
                u = v & m
                s = v + u + c
                v ^= u  # v & ~m
            carry[row] = s >> width
            v = (s & full) | v
        found += width - v.bit_count()
    return head + tail + found


def in_order_share(peer, ours):
    """The share of `peer`'s words that `ours` holds in the same order (1.0 for an empty peer)."""
    return lcs_length(peer, ours) / len(peer) if peer else 1.0


def any_order_share(peer, ours):
    """The share of `peer`'s words that `ours` holds, each as often as the peer has it, in any order."""
    if not peer:
        return 1.0
    have = collections.Counter(ours)
    return sum(min(n, have[w]) for w, n in collections.Counter(peer).items()) / len(peer)


def share(ours, peer, ordered=True):
    """The share of the peer's text's words that our text holds (in order, unless `ordered` is false)."""
    return (in_order_share if ordered else any_order_share)(words(peer), words(ours))


# ------------------------------------------------------------ our texts

def module_text(doc):
    """The root's blocks' text of an opened document, then the text of the notes that stand at their calls
    (out of their hosts' text), as the peers put notes after the text."""
    return "\n".join(str(v) for v in doc.values("/*::") + doc.values("/*//*<note>::") if v is not None)


def reading_text(document):
    """The text of a text model: its title (metadata, as the peer's is) and its root's blocks."""
    parts = [t for t in document.values(".::title") + document.values("/*::text") if isinstance(t, str)]
    return "\n".join(parts)


def bibliography_text(path, document):
    """Every field of every entry: the field names the file writes, each asked of the entries."""
    names = sorted({m.lower() for m in re.findall(r"^\s*([A-Za-z][\w-]*)\s*=", open(path, encoding="utf-8").read(),
                                                  re.M)})
    parts = []
    for name in names:
        parts += [v for v in document.values(f"/bib::{name}") if isinstance(v, str)]
    return "\n".join(parts)


# ------------------------------------------------------------ pandoc

PANDOC_READER = {"docx": "docx", "odt": "odt", "epub": "epub", "rtf": "rtf", "latex": "latex",
                 "markdown": "markdown", "html": "html"}
_PANDOC_BLOCKS = {"Plain", "Para", "BlockQuote", "OrderedList", "BulletList", "Header", "Table", "Figure", "Div"}


def _pandoc_walk(node, out, notes, math=False, cells=None):
    """The text of pandoc's tree into `out`, its notes' content into `notes` (read after), or in place when
    `notes` is None; given `math`, a formula's source and an image's description (a figure's caption, as
    pandoc's LaTeX reader has it) too; given `cells`, a table's caption only, its cells' text into `cells`."""
    if isinstance(node, list):
        for item in node:
            _pandoc_walk(item, out, notes, math, cells)
        return
    if not isinstance(node, dict):
        return
    kind, content = node.get("t"), node.get("c")
    if kind == "Math" and math:
        out.append(" " + content[1] + " ")
        return
    if kind == "Image" and math:
        _pandoc_walk(content[1], out, notes, math, cells)
        out.append("\n")
        return
    if kind == "Table" and cells is not None:
        _pandoc_walk(content[1], out, notes, math, cells)
        out.append("\n")
        _pandoc_walk(content[3:], cells, notes, math, cells)
        cells.append(" ")
        return
    if kind in ("Math", "RawInline", "RawBlock", "Image"):
        return
    if kind == "Str":
        out.append(content)
    elif kind in ("Space", "SoftBreak", "LineBreak"):
        out.append(" ")
    elif kind == "Code":
        out.append(" " + content[1] + " ")
    elif kind == "CodeBlock":
        out.append("\n" + content[1] + "\n")
    elif kind == "Note":
        if notes is None:
            # a note read at its call is words apart from the word it follows
            out.append(" ")
            _pandoc_walk(content, out, None, math, cells)
            out.append(" ")
        else:
            notes.append(content)
    elif kind == "Link":
        _pandoc_walk(content[1], out, notes, math, cells)
    elif kind == "LineBlock":
        for line in content:
            _pandoc_walk(line, out, notes, math, cells)
            out.append("\n")
    elif kind == "DefinitionList":
        for term, definitions in content:
            _pandoc_walk(term, out, notes, math, cells)
            out.append("\n")
            _pandoc_walk(definitions, out, notes, math, cells)
    else:
        _pandoc_walk(content, out, notes, math, cells)
        if kind in _PANDOC_BLOCKS:
            out.append("\n")


def pandoc_text(path, reader, pandoc="pandoc", source=None, notes_in_place=False):
    """pandoc's words of the file (or of `source`, the bytes given for it), its notes at the end (or where
    they are called, given `notes_in_place`); a FictionBook's title (pandoc's metadata) first."""
    args = [pandoc, "-f", reader, "-t", "json"]
    where = None
    if source is None and reader == "latex":
        # read from its folder, for what it inputs
        source, where = _latex_for_pandoc(path), os.path.dirname(os.path.abspath(path))
    run = subprocess.run(args + ([] if source is not None else [str(path)]), input=source,
                         capture_output=True, check=True, timeout=600, cwd=where)
    tree = json.loads(run.stdout)
    out, notes = [], None if notes_in_place else []
    if reader == "fb2":
        _pandoc_walk(tree.get("meta", {}).get("title", {}).get("c", []), out, [])
        out.append("\n")
    _pandoc_walk(tree["blocks"], out, notes)
    while notes:
        pending, notes = notes, []
        out.append("\n")
        _pandoc_walk(pending, out, notes)
    return "".join(out)


# The metadata pandoc's LaTeX reader fills, in the order the source writes it: the title's words, then the
# abstract's; the authors and the date are the reading's metadata, checked apart.
PANDOC_META_TEXT = ("title", "subtitle", "abstract")


def _pandoc_json(path, reader, pandoc="pandoc"):
    """pandoc's JSON reading of the file (an RTF given as pandoc reads what it means)."""
    if reader in ("rtf", "latex"):
        given = _rtf_for_pandoc(path) if reader == "rtf" else _latex_for_pandoc(path)
        done = subprocess.run([pandoc, "-f", reader, "-t", "json"], input=given,
                              capture_output=True, check=True, timeout=600,
                              cwd=os.path.dirname(os.path.abspath(path)))
    else:
        done = subprocess.run([pandoc, "-f", reader, "-t", "json", str(path)], capture_output=True, check=True,
                              timeout=600)
    return json.loads(done.stdout)


def pandoc_all_words(path, reader, pandoc="pandoc"):
    """Every word of pandoc's reading of the file, as (text, notes, metadata, cells): the text of the title,
    subtitle and abstract, then the blocks with captions and formulas' source (a table's caption only); the
    notes' words, each note's in order; {"author": [...], "date": ...} words of the metadata read apart; the
    tables' cells' words (a reading may lead each cell by its column's name: their order is its own)."""
    tree = _pandoc_json(path, reader, pandoc)
    meta = tree.get("meta", {})
    out, notes, cells = [], [], []
    for name in PANDOC_META_TEXT:
        if name in meta:
            _pandoc_walk(meta[name]["c"], out, notes, True, cells)
            out.append("\n")
    _pandoc_walk(tree["blocks"], out, notes, True, cells)
    note_words = []
    while notes:
        pending, notes = notes, []
        for note in pending:
            text = []
            _pandoc_walk(note, text, notes, True)
            note_words.append(words("".join(text)))

    def meta_words(value):
        text = []
        _pandoc_walk(value, text, [], True)
        return words("".join(text))

    authors = meta.get("author", {"t": "MetaList", "c": []})
    authors = authors["c"] if authors["t"] == "MetaList" else [authors]
    return (words("".join(out)), note_words,
            {"author": [meta_words(a["c"]) for a in authors], "date": meta_words(meta["date"]["c"]) if "date" in meta
             else []}, words("".join(cells)))


CHROME_TAGS = {"nav", "header", "footer", "aside", "form", "img", "picture", "video", "audio", "iframe", "svg",
               "canvas", "object", "embed", "script", "style", "noscript", "template", "button", "select", "textarea"}
CHROME_ROLES = {"navigation", "banner", "contentinfo", "complementary", "search"}


def page_section(data, anchor):
    """The section of a page (bytes) whose heading holds id=ANCHOR, from its <h2> to the next, under a bare
    head that names UTF-8: a part of a real page cut from the page itself."""
    starts = [m.start() for m in re.finditer(rb"<h2", data)]
    at = data.index(b'id="' + anchor.encode() + b'"')
    begin = max(start for start in starts if start < at)
    end = min((start for start in starts if start > at), default=len(data))
    return (b'<!DOCTYPE html>\n<html><head><meta charset="utf-8"></head><body>\n' + data[begin:end] +
            b"\n</body></html>\n")


def page_less_chrome(data):
    """A page's HTML (bytes) with its chrome taken out, as UTF-8 bytes for pandoc to read."""
    import lxml.html

    # pandoc reads UTF-8; a page that names another charset is decoded by it first
    named = re.search(rb"<meta[^>]*charset=[\"']?([\w-]+)", data[:4096], re.I)
    try:
        text = data.decode(named.group(1).decode() if named else "utf-8", errors="replace")
    except LookupError:
        text = data.decode("utf-8", errors="replace")
    # lxml refuses a str that still declares its encoding
    root = lxml.html.document_fromstring(re.sub(r"^\s*<\?xml[^>]*>", "", text))
    doomed = [el for el in root.iter() if isinstance(el.tag, str) and (
        _local(el.tag).lower() in CHROME_TAGS or el.get("aria-hidden") == "true"
        or (el.get("role") or "").lower() in CHROME_ROLES)]
    for el in doomed:
        if el.getparent() is not None:
            el.drop_tree()
    return lxml.html.tostring(root, encoding="utf-8")


# ------------------------------------------------------------ the other peers

def _local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""


def pdftotext_text(path, pdftotext="pdftotext"):
    return subprocess.run([pdftotext, "-enc", "UTF-8", str(path), "-"], capture_output=True, check=True,
                          text=True).stdout


def word97_text(path, antiword="antiword", catdoc="catdoc"):
    run = subprocess.run([antiword, "-m", "UTF-8.txt", "-w", "0", str(path)], capture_output=True, text=True)
    if run.returncode == 0 and run.stdout.strip():
        return run.stdout
    return subprocess.run([catdoc, "-d", "utf-8", str(path)], capture_output=True, check=True, text=True).stdout


def _texts(root, name, skip=()):
    """The text of every element called `name`, in document order, outside elements named in `skip`."""
    out = []

    def walk(el):
        tag = _local(el.tag)
        if tag in skip:
            return
        if tag == name:
            out.append("".join(el.itertext()))
            return
        for child in el:
            walk(child)

    walk(root)
    return out


def hwpx_text(path):
    """hp:t of the sections in spine order, headers and footers left out."""
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        sections = []
        if "Contents/content.hpf" in names:
            opf = ET.fromstring(z.read("Contents/content.hpf"))
            items = {i.get("id"): i.get("href") for i in opf.iter() if _local(i.tag) == "item"}
            for ref in (r for r in opf.iter() if _local(r.tag) == "itemref"):
                href = items.get(ref.get("idref"), "")
                if re.search(r"section\d+\.xml$", href) and href in names:
                    sections.append(href)
        if not sections:
            sections = sorted((n for n in names if re.fullmatch(r"Contents/section\d+\.xml", n)),
                              key=lambda n: int(re.search(r"\d+", n).group()))
        out = []
        for name in sections:
            out += _texts(ET.fromstring(z.read(name)), "t", skip=("header", "footer"))
    return "\n".join(out)


def ofd_text(path):
    """TextCode of the pages in Document.xml order."""
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        root = ET.fromstring(z.read("OFD.xml"))
        out = []
        for docroot in (e.text.strip().lstrip("/") for e in root.iter() if _local(e.tag) == "DocRoot" and e.text):
            base = docroot.rsplit("/", 1)[0] + "/" if "/" in docroot else ""
            doc = ET.fromstring(z.read(docroot))
            for page in (p for p in doc.iter() if _local(p.tag) == "Page"):
                loc = (page.get("BaseLoc") or "").lstrip("/")
                name = loc if loc in names else base + loc
                if name in names:
                    out += _texts(ET.fromstring(z.read(name)), "TextCode")
    return "\n".join(out)


def peer_text(path, fmt):
    """The peer's text of a corpus document of format `fmt`; and whether its order counts."""
    if fmt == "pdf":
        return pdftotext_text(path), True
    if fmt == "doc":
        return word97_text(path), True
    if fmt == "hwpx":
        return hwpx_text(path), True
    if fmt == "ofd":
        return ofd_text(path), False
    if fmt == "html":
        return pandoc_text(path, "html", source=page_less_chrome(open(path, "rb").read())), True
    return pandoc_text(path, PANDOC_READER[fmt]), True


def _texts_and_notes(element, out, notes, skip=("note",)):
    """The texts under `element` in order into `out`, each skipped element's into `notes`."""
    if isinstance(element.tag, str) and _local(element.tag) in skip:
        notes.append(" ".join(element.itertext()))
        return
    if isinstance(element.tag, str) and element.text:
        out.append(element.text)
    for child in element:
        _texts_and_notes(child, out, notes, skip)
        if child.tail:
            out.append(child.tail)


def tei_text(data):
    from lxml import etree

    root = etree.fromstring(data)
    out, notes = [], []
    for text in root.iter():
        if _local(text.tag) == "text" and not any(_local(a.tag) == "text" for a in text.iterancestors()):
            _texts_and_notes(text, out, notes)
    return " ".join(out + notes)


def usx_text(data):
    from lxml import etree

    root = etree.fromstring(data)
    out, notes = [], []
    for element in root.iter():
        if _local(element.tag) in ("para", "cell") and not any(
                _local(a.tag) in ("para", "cell") for a in element.iterancestors()):
            _texts_and_notes(element, out, notes)
    return " ".join(out + notes)


def osis_text(data):
    """The text inside verses: <verse> containers, or the stretch from a <verse sID/> to its eID."""
    from lxml import etree

    root = etree.fromstring(data)
    out, notes = [], []
    inside = [0]

    def walk(element, container):
        name = _local(element.tag)
        if name == "note":
            notes.append(" ".join(element.itertext()))
            return
        if name == "verse" and element.get("sID") is not None:
            inside[0] += 1
        elif name == "verse" and element.get("eID") is not None:
            inside[0] = max(0, inside[0] - 1)
        opened = name == "verse" and element.get("sID") is None and element.get("eID") is None
        counting = container or opened
        if isinstance(element.tag, str) and element.text and (counting or inside[0]):
            out.append(element.text)
        for child in element:
            walk(child, counting)
            if child.tail and (counting or inside[0]):
                out.append(child.tail)

    walk(root, False)
    return " ".join(out + notes)


def bibtex_text(path):
    records = json.loads(subprocess.run(["pandoc", "-f", "biblatex", "-t", "csljson", str(path)],
                                        capture_output=True, check=True).stdout)
    out = []

    def walk(value):
        if isinstance(value, dict):
            for k, v in value.items():
                if k not in ("id", "type"):
                    walk(v)
        elif isinstance(value, list):
            for v in value:
                walk(v)
        else:
            out.append(str(value))

    walk(records)
    return " ".join(out)


# ------------------------------------------------------------ USFM

_NOTE = re.compile(r"\\(f|fe|x|ef|ex)\s.*?\\\1\*", re.S)


def usfm_text(path):
    text = open(path, encoding="utf-8-sig").read()
    text = re.sub(r"^\\id\b[^\n]*", "", text, flags=re.M)
    notes = [m.group(0) for m in _NOTE.finditer(text)]
    text = _NOTE.sub(" ", text) + "\n" + "\n".join(notes)
    text = re.sub(r"\\(f|fe|x|ef|ex)\s+\S+", " ", text)  # a note's caller
    text = re.sub(r"\\(fr|xo)\s+[^\\]*", " ", text)  # a note's origin reference
    text = re.sub(r"\\c\s+\d+\S*", " ", text)
    text = re.sub(r"\\v\s+\S+", " ", text)
    text = re.sub(r"\|[^\\]*(?=\\)", "", text)  # word and figure attributes
    text = re.sub(r"\\\+?[A-Za-z0-9]+\*?", " ", text)
    return text


PLACEHOLDER = re.compile(r"\b[a-z]+_title\b")


def xml_peer_text(kind, data, pandoc="pandoc"):
    """The peer's text of an XML document of `kind` (html, docbook, jats, tei, osis, usx) given as bytes."""
    if kind in ("html", "docbook", "jats"):
        source = page_less_chrome(data) if kind == "html" else data.decode("utf-8", "replace").encode("utf-8")
        # pandoc writes "step_title" for a reference to an untitled element: no text of the document.
        return PLACEHOLDER.sub(" ", pandoc_text(None, kind, pandoc, source=source))
    return {"tei": tei_text, "osis": osis_text, "usx": usx_text}[kind](data)


MARKUP_PANDOC_READER = {".rst": "rst", ".org": "org", ".md": "markdown", ".fb2": "fb2", ".docx": "docx",
                        ".dj": "commonmark_x"}


def markup_peer_text(path):
    """The peer's text of a line-markup document, and whether its order counts."""
    suffix = str(path)[str(path).rfind("."):]
    if suffix == ".bib":
        return bibtex_text(path), False
    if suffix == ".usfm":
        return usfm_text(path), True
    return pandoc_text(path, MARKUP_PANDOC_READER[suffix]), True


def markup_share(path, document):
    """The share of the peer's words that an opened line-markup document's reading holds."""
    peer, ordered = markup_peer_text(path)
    ours = bibliography_text(path, document) if str(path).endswith(".bib") else reading_text(document)
    return share(ours, peer, ordered)


# ------------------------------------------------------------ every word a document holds

# What a reading leaves out of a document's words, each with its reason: the elements of a raw XML or HTML
# tree, by local name (a note call only where it holds a number alone; a web page's as each route's HTML
# reading passes them over, _PAGE_LEFT_OUT; a FictionBook's as its import skips them), what pandoc's rst and
# EPUB trees hold that the file does not show, and pandoc's metadata beyond the title, subtitle, abstract,
# authors and date. Used by raw_tree_words and pandoc_reading_words; the one table of them.
LEFT_OUT = {
    "script": "a script is program text, no text of the document",
    "style": "a style sheet is presentation, no text of the document",
    "head": "an HTML page's head is its metadata; its title is the reading's ::title, checked apart",
    "template": "a template's content is inert until a script clones it",
    "embedded": "a web page's frames, objects, canvases, media, image maps and noscript content (the page again "
                "for a browser without scripts) are passed over by both HTML readings",
    "form controls": "a form control's text (a button's, a select's options, a text area's) is the page's "
                     "interface, which both HTML readings pass over",
    "page chrome": "text:'s HTML reading drops a page's navigation, headers, footers (but a quotation's), forms, "
                   "labels, images and drawings, and every element hidden by aria-hidden or a navigation, menu, "
                   "banner, search or presentation role: the page's chrome, not its text",
    "embedded parts": "tasvu's HTML import passes over embeds, frames and a dialog, and a media element's sources",
    "drawing labels": "tasvu's HTML import and the EPUB reading read a drawing's text elements; its title, "
                      "description and metadata label the drawing for a tool and are passed over",
    "book description": "a FictionBook's description beyond its title, authors' names and annotation (genres, "
                        "keywords, dates, languages, translators, sequences, the cover, the document's and the "
                        "publisher's information, an author's e-mail, home page and id), its style sheets and its "
                        "binaries, a notes body's titles (the notes' numbers) and its notes without an id (which "
                        "nothing can call), and the main body's title where the description names the book's: the "
                        "FictionBook import skips them",
    "rst admonition title": "pandoc's rst reader heads a note or warning with its kind's name (a 'Warning' "
                            "paragraph) the file does not write; the rst import gives it as a note or warning block, "
                            "its kind the block's (other admonitions' titles both give)",
    "rst silent directive": "a directive that shows nothing (.. currentmodule:: flask, .. highlight::, .. index::): "
                            "its argument names what it acts on; pandoc's rst reader gives it as a paragraph",
    "rst image description": "an rst image's :alt: option describes the image for one who cannot see it; the rst "
                             "import reads the image and not its options (a figure's caption is read)",
    "rst role target": "an rst role shows its title, not the target of its `title <target>` form, and of "
                       "`~a.b.c` only its last component; a domain (`:py:` of `:py:func:`) is the role's name. "
                       "pandoc's rst reader gives the role's whole text (and the domain as text before it)",
    "formula": "a web page's MathML formula holds its tokens and its annotations (TeX, other encodings): one "
               "formula written two or more ways, of which the HTML readings give one (the TeX, else the alt text, "
               "else the tokens)",
    "teiHeader": "a TEI header is the file's description (its title is the reading's ::title)",
    "journal-meta": "a JATS journal's identity (names, ISSNs, publisher) stands in no reading",
    "article-meta-ids": "a JATS article's identifiers, dates and permissions are metadata the reading leaves out, "
                        "and so are its affiliations and translated titles and abstracts, which its reader skips",
    "note call": "a note's call number (<sup>1</sup>, a link to its note holding only its number) is the call's "
                 "mark, which the reading gives as the note's place",
    "pandoc metadata": "an identifier, language, rights or generator pandoc reads from a package's metadata is "
                       "no text of the document; the readings keep the title, subtitle, abstract, authors and date",
    "standOff": "a TEI document's stand-off markup (events, relations, annotations) is data about the text, "
                "placed apart from it; the TEI reading skips it whole",
    "osis header": "an OSIS header (revisions, the works cited, their rights and identifiers) is the file's "
                   "description; the OSIS reading skips it whole",
    "usx book": "a USX <book> element's content is the book's identification line (the USFM \\id line), no "
                "text of the book; the reading keeps its code",
    "usx dropped para": "a USX paragraph of style rem, ide, sts or usfm is a remark, the encoding, a status or "
                        "the USFM version: file housekeeping the reading drops with its content",
    "docbook info": "a DocBook info element's revisions, publication date, copyright, legal notice and the "
                    "like, and an author's address, e-mail and affiliation, are the document's description; "
                    "the reading keeps its title, subtitle, abstract, authors' names and date, and skips the rest",
}
# Where LEFT_OUT's rows of one vocabulary stand in the bare path's tree: the query, and the row.
_LEFT_OUT_AT = {"/TEI/standOff": "standOff", "/osis/osisText/header": "osis header", "/usx/book": "usx book"}
_USX_DROPPED_STYLES = {"rem", "ide", "sts", "usfm"}
_DOCBOOK_ROOTS = {"book", "article", "chapter", "set", "part", "preface", "appendix", "section", "refentry",
                  "reference", "glossary", "bibliography", "colophon", "dedication"}
_DOCBOOK_INFO_KEPT = {"title", "subtitle", "titleabbrev", "abstract", "author", "authorgroup", "date"}
_DOCBOOK_NAME_PARTS = {"personname", "honorific", "firstname", "givenname", "othername", "surname", "lineage",
                       "orgname"}


def _docbook_info_runs(doc):
    """The words of what a DocBook info holds beside its title, abstract, authors' names and date."""
    roots = doc.nodes("/*")
    if not roots or roots[0].lstrip("/") not in _DOCBOOK_ROOTS:
        return []
    runs = []
    for info in ("info", "bookinfo", "articleinfo", "chapterinfo", "sectioninfo", "setinfo", "partinfo",
                 "prefaceinfo", "appendixinfo"):
        for node in doc.nodes(f"//{info}/*") + doc.nodes(f"//{info}/author/*") \
                + doc.nodes(f"//{info}/authorgroup/author/*"):
            kept = _DOCBOOK_NAME_PARTS if node.rsplit("/", 2)[-2].startswith("author") else _DOCBOOK_INFO_KEPT
            if re.sub(r"\[\d+\]$", "", node.rsplit("/", 1)[-1]) not in kept:
                runs += [words(str(v)) for v in doc.values(node + "::") if v is not None]
    return runs
PANDOC_META_KEPT = ("author", "date")
# The JATS article-meta children that hold identifiers and history, not text.
_JATS_META = ("article-id", "article-categories", "pub-date", "volume", "issue", "fpage", "lpage", "elocation-id",
              "history", "permissions", "self-uri", "counts", "custom-meta-group", "funding-group", "kwd-group",
              "related-article", "issue-title", "supplementary-material", "contrib-group", "aff",
              "trans-abstract", "title-group/trans-title-group")
_NOTE_MARK = re.compile(r"\W*\[?\(?[0-9ivxlcdm*†‡§]{1,4}\)?\]?\W*", re.I)


def _cut(sequence, run, start):
    """Where `run` stands in `sequence` as a contiguous run, from `start` (else from 0); -1 when nowhere."""
    if not run:
        return start
    first = run[0]
    for origin in (start, 0):
        at = origin
        while True:
            try:
                at = sequence.index(first, at)
            except ValueError:
                break
            if sequence[at:at + len(run)] == run:
                return at
            at += 1
    return -1


def cut_runs(sequence, runs):
    """`sequence` less each run of words (in order, each where it stands next); and the runs not found."""
    sequence, lost, at = list(sequence), [], 0
    for run in runs:
        place = _cut(sequence, run, at)
        if place < 0:
            lost.append(run)
            continue
        del sequence[place:place + len(run)]
        at = place
    return sequence, lost


def raw_tree_words(doc, route=None):
    """The words of an opened raw XML or HTML tree (the bare path's), and the runs of them LEFT_OUT has out,
    each in document order by its kind (a web page's, as the route's reader leaves them out). Elements' texts
    abut in the tree, so a word may hold a note's mark or run into the next element's: split_glued parts them
    by a reading's words."""
    every = words("\n".join(str(v) for v in doc.values("/*::") if v is not None))
    page = (_page_left_out(doc, route) if route in ("text", "tasvu") and doc.nodes("/html")
            else _fb2_left_out(doc) if doc.nodes("/FictionBook") else [])
    cut, elements = set(page), list(page)
    for name in ("head", "script", "style", "template", "teiHeader", "journal-meta"):
        # A script in the head (or in a page's footer) is cut with it: a second cut would take its words
        # elsewhere.
        for node in doc.nodes(f"//{name}"):
            if not (_ancestors(node) | {node}) & cut:
                cut.add(node)
                elements.append(node)
    if page:
        # In document order, so that each run is cut where it stands and not at a like run before it.
        order = {node: at for at, node in enumerate(doc.nodes("//*"))}
        elements.sort(key=order.__getitem__)
    runs = [words(str(v)) for node in elements for v in doc.values(node + "::") if v is not None]
    for name in _JATS_META:
        runs += [words(str(v)) for v in doc.values(f"//article-meta/{name}::") if v is not None]
    for query in _LEFT_OUT_AT:
        runs += [words(str(v)) for v in doc.values(query + "::") if v is not None]
    runs += _docbook_info_runs(doc)
    for node in doc.nodes("/usx/para"):
        if set(doc.values(node + "::style")) & _USX_DROPPED_STYLES:
            runs += [words(str(v)) for v in doc.values(node + "::") if v is not None]
    # A call is a link or a superscript holding only its mark, often both (<a><sup>1</sup></a>), or JATS's
    # cross reference to a note; a note's own label repeats its call's mark: each mark once, or a second cut
    # would take a number of the text.
    marks = []
    for name in ("a", "sup", "xref", "fn/label"):
        for node in doc.nodes(f"//{name}"):
            if name == "xref" and not set(doc.values(node + "::ref-type")) & {"fn", "table-fn"}:
                continue
            value = doc.values(node + "::")
            value = value[0] if value else None
            if isinstance(value, str) and value.strip() and _NOTE_MARK.fullmatch(value):
                marks.append((node, words(value)))
    held = {node for node, _ in marks}
    runs += [run for node, run in marks if not _ancestors(node) & held]
    return every, [r for r in runs if r]


# The elements of a web page an HTML reading passes over with their subtrees: name -> (LEFT_OUT's row, the
# routes whose reader does). text: hides more (_HIDING_ROLES, aria-hidden).
_PAGE_LEFT_OUT = {
    **{name: ("embedded", ("text", "tasvu")) for name in ("noscript", "iframe", "object", "canvas", "audio", "video",
                                                         "map")},
    **{name: ("form controls", ("text", "tasvu")) for name in ("select", "option", "optgroup", "datalist", "input",
                                                              "textarea", "button")},
    **{name: ("page chrome", ("text",)) for name in ("nav", "header", "footer", "form", "label", "img", "picture",
                                                    "svg", "col", "colgroup")},
    "math": ("formula", ("text", "tasvu")),
    **{name: ("drawing labels", ("tasvu",)) for name in ("title", "desc", "metadata")},
    **{name: ("embedded parts", ("tasvu",)) for name in ("embed", "frameset", "frame", "noframes", "dialog", "param",
                                                        "source", "track")},
}
_HIDING_ROLES = {"none", "menu", "banner", "search", "menubar", "toolbar", "navigation", "contentinfo", "presentation",
                 "complementary"}


def _page_left_out(doc, route):
    """The elements of a web page the route's HTML reading passes over, outermost ones only, in document order
    (what stands in the head, a script or a style is cut with it)."""
    held = {n for name in ("head", "script", "style", "template") for n in doc.nodes(f"//{name}")}
    chosen = []
    for node in doc.nodes("/html//*"):
        name = node.rsplit("/", 1)[-1].split("[")[0]
        _, routes = _PAGE_LEFT_OUT.get(name, (None, ()))
        left = route in routes
        if left and name == "header":
            left = doc.values(node + "::id") != ["title-block-header"]
        if left and name in ("title", "desc", "metadata"):
            left = "/svg" in node
        if left and name == "footer":
            left = node.rsplit("/", 2)[-2].split("[")[0] != "blockquote"
        if not left and route == "text":
            left = (doc.values(node + "::aria-hidden") == ["true"] and name != "figcaption"
                    or bool(set(doc.values(node + "::role")) & _HIDING_ROLES))
        if left and not (_ancestors(node) | {node}) & held:
            held.add(node)
            chosen.append(node)
    return chosen


_FB2_NAME_PARTS = ("first-name", "middle-name", "last-name", "nickname")


def _fb2_left_out(doc):
    """The elements of a FictionBook the import skips whole, in document order."""
    chosen = []
    for node in doc.nodes("/FictionBook/*"):
        name = node.rsplit("/", 1)[-1].split("[")[0]
        if name in ("stylesheet", "binary"):
            chosen.append(node)
        elif name == "description":
            for part in doc.nodes(node + "/*"):
                if not part.endswith("/title-info"):
                    chosen.append(part)
                    continue
                for item in doc.nodes(part + "/*"):
                    kind = item.rsplit("/", 1)[-1].split("[")[0]
                    if kind == "author":
                        chosen += [n for n in doc.nodes(item + "/*")
                                   if n.rsplit("/", 1)[-1].split("[")[0] not in _FB2_NAME_PARTS]
                    elif kind not in ("book-title", "annotation"):
                        chosen.append(item)
        elif name == "body" and doc.values(node + "::name") != ["notes"]:
            # The main body's title is the book's title only where the description names none.
            if any(str(v).strip() for v in doc.values("/FictionBook/description/title-info/book-title::")):
                chosen += doc.nodes(node + "/title")
        elif name == "body":
            chosen += doc.nodes(node + "/title")
            # A note without an id is one nothing can call: dropped whole.
            for section in doc.nodes(node + "/section"):
                called = doc.values(section + "::id") not in ([None], [])
                chosen += doc.nodes(section + "/title") if called else [section]
    return chosen


def _ancestors(path):
    parts = path.split("/")
    return {"/".join(parts[:k]) for k in range(2, len(parts))}


def _captions_after_rows(node):
    """pandoc's tree with each table's caption after its rows: a Markdown file writes it there (the ': ' line
    under the table), and a reading keeps it where the file has it, where pandoc's JSON leads the table with it."""
    if isinstance(node, list):
        return [_captions_after_rows(item) for item in node]
    if not isinstance(node, dict):
        return node
    if node.get("t") != "Table":
        return {k: _captions_after_rows(v) for k, v in node.items()}
    attr, caption, *rest = node["c"]
    return {"t": "Div", "c": [["", [], []], [{"t": "Table", "c": [attr, [None, []]] + _captions_after_rows(rest)}]
                              + _captions_after_rows(caption[1])]}


def pandoc_reading_words(path, reader, pandoc="pandoc", raw=None):
    """pandoc's reading of the file, all of it: the metadata's words (any order: a reading may keep them as
    metadata), then the blocks' words with captions, formulas' source and each note's words at its call;
    and the notes' words, each note's. Given `raw`, a list, the words of the raw passages pandoc keeps apart
    (HTML or TeX a reading may keep as text) go into it."""
    tree = _pandoc_json(path, reader, pandoc)
    if reader.split("-")[0] == "markdown":
        tree["blocks"] = _captions_after_rows(tree["blocks"])
    if reader == "rst":
        _rst_peer_marks_out(tree["blocks"])
    if reader == "epub":
        tree["blocks"] = _without_drawing_labels(tree["blocks"])
    meta = []
    for name in PANDOC_META_KEPT:
        value = tree.get("meta", {}).get(name)
        for item in (value["c"] if value and value["t"] == "MetaList" else [value] if value else []):
            _pandoc_walk(item, meta, None, True)
            meta.append("\n")
    out, notes = [], []
    for name in PANDOC_META_TEXT:
        if name in tree.get("meta", {}):
            _pandoc_walk(tree["meta"][name]["c"], out, None, True)
            out.append("\n")

    def walk(node):
        if isinstance(node, list):
            for item in node:
                walk(item)
        elif isinstance(node, dict):
            if node.get("t") == "Note":
                text = []
                _pandoc_walk(node["c"], text, None, True)
                notes.append(words("".join(text)))
            if node.get("t") in ("RawInline", "RawBlock") and raw is not None:
                raw.extend(words(node["c"][1]))
            walk(node.get("c"))

    walk(tree["blocks"])
    _pandoc_walk(tree["blocks"], out, None, True)
    return words("".join(meta)), words("".join(out)), notes


def _without_drawing_labels(blocks):
    """pandoc's EPUB blocks less what stands between a raw <title>, <desc> or <metadata> tag and its end tag
    inside a raw <svg>: a drawing's labels, which LEFT_OUT has out."""
    kept, in_svg, label = [], 0, None
    for block in blocks:
        raw = block["c"][1].strip() if block.get("t") == "RawBlock" and block["c"][0] == "html" else ""
        if raw.startswith("<svg"):
            in_svg += 1
        elif raw.startswith("</svg"):
            in_svg = max(0, in_svg - 1)
        elif in_svg and label is None and re.match(r"<(title|desc|metadata)[\s>]", raw):
            label = re.match(r"<(\w+)", raw).group(1)
            continue
        elif label is not None:
            if raw.startswith(f"</{label}"):
                label = None
            continue
        kept.append(block)
    return kept


_RST_ADMONITIONS = {"note", "warning"}
# Directives whose argument names what they act on (a module, a language) and shows nothing.
_RST_SILENT = {"currentmodule", "module", "py:currentmodule", "py:module", "highlight", "default-role",
               "default-domain", "sectionauthor", "moduleauthor", "codeauthor", "program", "index"}
_RST_VERSION_LABELS = {"versionadded": "New in version", "versionchanged": "Changed in version",
                       "deprecated": "Deprecated since version", "versionremoved": "Removed in version",
                       "seealso": "See also"}


_RST_ROLE_TARGET = re.compile(r"(.*?\S)\s*<[^<>]*>", re.S)


def _is_role(node):
    return isinstance(node, dict) and node.get("t") == "Code" and any(k == "role" for k, _ in node["c"][0][2])


def _rst_peer_marks_out(node):
    """pandoc's rst tree less what LEFT_OUT has out of it: a note's or warning's title of its kind's name, the
    arguments of directives that show nothing, images' descriptions but a figure's caption (pandoc gives a
    figure as an image titled "fig:"), and of a role's text
    what a role does not show: the target of its `title <target>` form, what precedes the last component of
    `~a.b.c`, and a domain (`:py:` of `:py:func:`) pandoc leaves as text before it. A version directive's
    version, and a "see also", are led by the label they read with ("New in version 0.7"), which the readings
    write."""
    if isinstance(node, list):
        for at, item in enumerate(node):
            if (_is_role(item) and at and isinstance(node[at - 1], dict) and node[at - 1].get("t") == "Str"
                    and re.search(r":[\w-]+$", node[at - 1]["c"]) and node[at - 1]["c"].startswith(":")):
                node[at - 1]["c"] = re.sub(r":[\w-]+$", "", node[at - 1]["c"])
            _rst_peer_marks_out(item)
        return
    if not isinstance(node, dict):
        return
    kind, content = node.get("t"), node.get("c")
    if _is_role(node):
        shown = _RST_ROLE_TARGET.fullmatch(content[1])
        text = shown.group(1) if shown else content[1]
        if text.startswith("~"):
            text = text[1:].rsplit(".", 1)[-1]
        content[1] = text.lstrip("!")
        return
    if kind == "Image" and content[2][1] != "fig:":
        content[1] = []
    elif kind == "Div" and set(content[0][1]) & _RST_ADMONITIONS:
        content[1] = [b for b in content[1] if not (b.get("t") == "Div" and "title" in b["c"][0][1])]
    elif kind == "Div" and set(content[0][1]) & _RST_SILENT:
        content[1] = []
    elif kind == "Div" and set(content[0][1]) & set(_RST_VERSION_LABELS) and content[1]:
        label = _RST_VERSION_LABELS[sorted(set(content[0][1]) & set(_RST_VERSION_LABELS))[0]]
        content[1].insert(0, {"t": "Para", "c": [{"t": "Str", "c": label}]})
    _rst_peer_marks_out(content)


# pandoc's RTF reader passes over any {\* group, its own {\*\footnote} among them, and after a \uN written
# with no delimiter drops the character that follows the fallback. The same RTF written so it reads them: a
# footnote needs no \* (a reader knows the destination), and a space is the control word's own delimiter.
_RTF_STARRED_NOTE = re.compile(rb"\{\\\*\\footnote(?![a-z])")
_RTF_UNICODE = re.compile(rb"(?<!\\)((?:\\\\)*\\u-?[0-9]+)(?=[^0-9 ])")


def _rtf_for_pandoc(path):
    with open(path, "rb") as f:
        text = f.read()
    return _RTF_UNICODE.sub(rb"\1 ", _RTF_STARRED_NOTE.sub(rb"{\\footnote", text))


# pandoc's LaTeX reader prints nothing for \LaTeXe, which prints its name.
_LATEXE = re.compile(rb"\\LaTeXe(?![A-Za-z@])")


def _latex_for_pandoc(path):
    with open(path, "rb") as f:
        return _LATEXE.sub(rb"LaTeX2e", f.read())


def split_glued(sequence, known):
    """`sequence` with each word that `known` lacks parted into the fewest words it holds, where it can be."""
    out = []
    for word in sequence:
        if word in known or len(word) > 80:
            out.append(word)
            continue
        # best[i]: the fewest known pieces that make word[:i]; of as few, the one with the shortest last piece
        # (a note's mark trails the word it is glued to: 'tide1811' is 'tide181' '1', not 'tide18' '11')
        best = [None] * (len(word) + 1)
        best[0] = []
        for i in range(1, len(word) + 1):
            for j in reversed(range(i)):
                if best[j] is not None and word[j:i] in known and (best[i] is None or len(best[j]) + 1 < len(best[i])):
                    best[i] = best[j] + [word[j:i]]
        out += best[-1] if best[-1] else [word]
    return out
