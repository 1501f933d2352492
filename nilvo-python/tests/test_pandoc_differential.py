"""Structure as real tools write it, checked against pandoc's own reading.

The Markdown sources of data/pandoc_sources (headings to four levels, lists nested three deep at two-,
three- and four-space indents, numbered lists starting past one, tables with header rows, quotes holding
lists, notes in lists, quotes and tables, definition lists, code, links and images, a title, two authors
and a date) are written by pandoc, at test time, to every format the project reads, and LibreOffice
converts pandoc's DOCX to Word 97, RTF, ODT and HTML. Each document is read through every route that takes
its format and compared with pandoc's JSON reading of its source: the words in order, the headings and
their depth, the list items and their depth, the tables' header and body cells, the notes' bodies (each
once) and the block each is called from (note_calls), the title and the authors.

Beside those fixed sources, markdown_generator writes seeded ones that put each construct inside each
container that holds it (a note of every shape in a paragraph, emphasis, a link, a heading, a list item, a
quote, a table cell, a definition's term or description; lists, tables, quotes, definition lists and code
in the containers that hold blocks), checked the same way and for the date too, the headings by their
level relative to the first, the notes and list items in any order.

A departure that a writer causes, or that a reader is known to make, stands in DEPARTURES as one row of
(format, route, check) with its reason: the test is then an expected failure, and a strict one, so a row
that starts passing fails the run until it is taken out."""

import concurrent.futures
import gc
import json
import shutil
import subprocess
from pathlib import Path

import pytest

import nilvo
from needs import need_tool
from note_calls import misplaced_notes, our_calls, pandoc_calls
from peer_words import _pandoc_walk, pandoc_text, reading_text, share, words

SOURCES = Path(__file__).parent / "data" / "pandoc_sources"
NAMES = sorted(p.stem for p in SOURCES.glob("*.md"))

# What pandoc writes: format name -> (pandoc writer, file suffix).
PANDOC_WRITES = {
    "html": ("html5", ".html"),
    "docx": ("docx", ".docx"),
    "odt": ("odt", ".odt"),
    "epub": ("epub3", ".epub"),
    "jats": ("jats", ".jats"),
    "tei": ("tei", ".tei"),
    "docbook4": ("docbook4", ".docbook"),
    "docbook5": ("docbook5", ".docbook"),
    "latex": ("latex", ".tex"),
    "rst": ("rst", ".rst"),
    "org": ("org", ".org"),
    "fb2": ("fb2", ".fb2"),
    "rtf": ("rtf", ".rtf"),
    "markdown": ("markdown", ".md"),
}
# What LibreOffice makes of pandoc's DOCX: format name -> (its filter, file suffix).
LIBREOFFICE_WRITES = {
    "lo-doc": ("doc", ".doc"),
    "lo-rtf": ("rtf", ".rtf"),
    "lo-odt": ("odt", ".odt"),
    "lo-html": ("html", ".html"),
}
# The routes that read each format; "source" is the Markdown file as written, with its own indents.
# (text: reads reStructuredText and Org as plain text: no route of structure.)
ROUTES = {
    "source": ("tasvu", "text"),
    "markdown": ("tasvu", "text"),
    "html": ("tasvu", "text"),
    "lo-html": ("tasvu", "text"),
    "docx": ("tasvu", "text"),
    "odt": ("text",),
    "lo-odt": ("text",),
    "epub": ("text",),
    "jats": ("tasvu", "text"),
    "tei": ("tasvu", "text"),
    "docbook4": ("tasvu", "text"),
    "docbook5": ("tasvu", "text"),
    "latex": ("text",),
    "rst": ("tasvu",),
    "org": ("tasvu",),
    "fb2": ("tasvu", "text"),
    "rtf": ("text",),
    "lo-rtf": ("text",),
    "lo-doc": ("text",),
}
# "calls": each note's call stands in the block that calls it in the source (its paragraph, cell, item, term,
# heading, caption), not only its body somewhere.
CHECKS = ("words", "headings", "lists", "tables", "notes", "metadata", "calls")
WORDS_HELD = 0.99

# (format, route, check) -> why the reading departs from pandoc's. A reason starting "pending:" is a known
# fault being mended elsewhere; "writer:" is what the writer leaves out or changes; "part:" is what the
# reader is meant to do; "tasvu:" or "text:" is a fault of that route's reader, not mended yet.
YAML = "pending: the YAML metadata block is read as text and list items, no title or authors (meta)"
NO_HEADER_ROW = "writer: pandoc's and LibreOffice's RTF mark no header row (no \\trhdr)"
MARKDOWN_TABLES = "part: the gemsu Markdown reading keeps a table's lines as paragraph text"
TABLE_AS_TEXT_CALLS = " (its lines a paragraph), so a cell's note is called from that paragraph, which holds every cell"
DEPARTURES = {
    ("source", "tasvu", "tables"): MARKDOWN_TABLES,
    ("source", "tasvu", "calls"): MARKDOWN_TABLES + TABLE_AS_TEXT_CALLS,
    ("markdown", "tasvu", "calls"): MARKDOWN_TABLES + TABLE_AS_TEXT_CALLS,
    ("markdown", "text", "calls"): "writer: pandoc writes its own simple table form, which text: Markdown reads as "
                                   "paragraph text" + TABLE_AS_TEXT_CALLS,
    ("source", "text", "tables"): "text: Markdown reads GFM pipe tables only, not pandoc's grid and simple tables",
    ("markdown", "tasvu", "tables"): MARKDOWN_TABLES,
    ("markdown", "text", "headings"): "writer: pandoc writes its own multiline table form, whose last row over "
                                      "its closing rule CommonMark reads as a setext heading",
    ("markdown", "text", "tables"): "writer: pandoc writes its own simple and multiline table forms, not GFM pipe "
                                    "tables, and text: Markdown reads pipe tables only",
    ("epub", "text", "headings"): "writer: pandoc's EPUB opens with a title page whose <h1> is a heading of the "
                                  "book",
    ("tei", "tasvu", "words"): "writer: pandoc's TEI leaves a table's caption out",
    ("tei", "text", "words"): "writer: pandoc's TEI leaves a table's caption out",
    ("latex", "text", "headings"): "part: \\paragraph is a run-in heading, read as its paragraph's first words, "
                                   "so a fourth-level heading is no section",
    ("org", "tasvu", "words"): "writer: pandoc's Org puts #+caption after its table, where Org gives it to the "
                               "next element",
    ("org", "tasvu", "notes"): "writer: pandoc's Org writes a table cell's note twice, '[fn:5]' never called "
                               "and '[fn:6]' called from the cell; the uncalled one is kept as a note",
    ("fb2", "tasvu", "lists"): "writer: FictionBook has no lists: pandoc writes each item as a paragraph led "
                               "by bullets",
    ("fb2", "text", "lists"): "writer: FictionBook has no lists: pandoc writes each item as a paragraph led "
                              "by bullets",
    ("rtf", "text", "lists"): "writer: pandoc's RTF writes list items as indented paragraphs led by \\bullet "
                              "or a number, no RTF list",
    ("rtf", "text", "tables"): NO_HEADER_ROW,
    ("rtf", "text", "metadata"): "writer: pandoc's RTF writes the title and authors as centred paragraphs, no "
                                 "\\info group",
    ("lo-rtf", "text", "tables"): NO_HEADER_ROW,
}


# ------------------------------------------------------------ pandoc's reading of a source

def joined(nodes):
    """The words of pandoc's nodes, notes and images left out."""
    out = []
    _pandoc_walk(nodes, out, [])
    return " ".join(words("".join(out)))


def _cells(rows):
    return [joined(cell[4]) for row in rows for cell in row[1]]


def reference(source):
    """pandoc's structure of a Markdown source."""
    tree = json.loads(subprocess.run(["pandoc", "-f", "markdown", "-t", "json", str(source)], capture_output=True,
                                     check=True).stdout)
    found = {"headings": [], "lists": [], "tables": [], "notes": [], "note_words": []}

    def walk(node, depth):
        if isinstance(node, list):
            for item in node:
                walk(item, depth)
            return
        if not isinstance(node, dict):
            return
        kind, content = node.get("t"), node.get("c")
        if kind == "Header":
            found["headings"].append((content[0], joined(content[2])))
        elif kind in ("BulletList", "OrderedList"):
            for item in content if kind == "BulletList" else content[1]:
                if not item or item[0].get("t") not in ("BulletList", "OrderedList"):  # as reading() has it
                    found["lists"].append((depth + 1, lead(joined(item))))
                walk(item, depth + 1)
            return
        elif kind == "Table":
            _, _, _, head, bodies, _ = content
            body = [cell for b in bodies for cell in _cells(b[3])]
            found["tables"].append({"header": _cells(head[1]), "body": body})
        elif kind == "Note":
            found["notes"].append(joined(content))
            found["note_words"].append(joined(untabled({"blocks": content})["blocks"]))
            walk(content, 0)  # a note's lists are the note's, however deep its call stands
            return
        walk(content, depth)

    walk(tree["blocks"], 0)
    meta = tree["meta"]
    found["title"] = joined(meta["title"]["c"])
    found["authors"] = [joined(a["c"]) for a in meta["author"]["c"]]
    found["date"] = " ".join(words(pandoc_text(None, "json", source=json.dumps(
        {**tree, "blocks": [{"t": "Plain", "c": meta["date"]["c"]}]}).encode()))) if "date" in meta else None
    found["definitions"] = definitions(tree["blocks"])
    found["calls"] = pandoc_calls(source, "markdown")
    # The words outside the tables (whose cells the tables check reads; a cell's text is led by its
    # column's name), with the notes at the end or in place: a reading may give either order.
    source = json.dumps(untabled(tree)).encode()
    found["text"] = [pandoc_text(None, "json", source=source, notes_in_place=in_place) for in_place in (False, True)]
    return found


def untabled(tree):
    """The tree with every table left out but its caption: the tables check reads the cells."""
    def walk(node):
        if isinstance(node, list):
            return [walk(item) for item in node]
        if not isinstance(node, dict):
            return node
        if node.get("t") != "Table":
            return {k: walk(v) for k, v in node.items()}
        return {"t": "Div", "c": [["", [], []], walk(node["c"][1][1])]}

    return {**tree, "blocks": walk(tree["blocks"])}


def definitions(blocks):
    """The leads a definition list's entry may have as a list item: its term's, its definition's, both's."""
    out = set()

    def walk(node):
        if isinstance(node, list):
            for item in node:
                walk(item)
        elif isinstance(node, dict):
            if node.get("t") == "DefinitionList":
                for term, bodies in node["c"]:
                    out.update({lead(joined(term)), lead(joined(bodies)), lead(joined(term) + " " + joined(bodies))})
            walk(node.get("c"))

    walk(blocks)
    return out


def lead(text):
    """An item's first words: what tells it from its neighbours, its sublists left out."""
    return " ".join(text.split()[:2])


# ------------------------------------------------------------ our reading of a document

LIST_ITEMS = ("unordered-item", "ordered-item")
LISTS = ("unordered-list", "ordered-list")


def _texts(document, query):
    """The texts a query finds, a list of them (several authors) taken one by one."""
    out = []
    for value in document.values(query):
        out += [str(v) for v in value if v is not None] if isinstance(value, list) else [] if value is None else [
            str(value)]
    return out


def _words(texts):
    return " ".join(words(" ".join(texts)))


def _segments(path):
    return [s.split("[")[0] for s in path.strip("/").split("/") if s]


def list_depth(document, path, known, notes=frozenset()):
    """The lists an item stands in, a definition list (whose items are titled by their terms) not counted; a
    note's lists count from the note, as the reference has them, wherever its call stands."""
    depth, at = 0, ""
    for segment in path.strip("/").split("/")[:-1]:
        at += "/" + segment
        if at in notes:
            depth = 0
            continue
        if _segments(at)[-1] not in LISTS:
            continue
        if at not in known:
            known[at] = bool(_texts(document, at + "/*[1]::title"))
        depth += 0 if known[at] else 1
    return depth


def note_words(document, note):
    """A note's words, a table in it left out (the tables check reads its cells, each led by its column)."""
    tables = set(document.nodes(note + "/*<tabula>"))
    kids = [kid for kid in document.nodes(note + "/*") if kid not in tables]
    return _words([t for kid in kids for t in _texts(document, kid + "::")] if kids else _texts(document, note + "::"))


def reading(document):
    """Our structure of an opened document, in the reference's terms."""
    found = {}
    sections = document.nodes("//section")
    found["headings"] = [(len([s for s in _segments(p) if s == "section"]),
                          _words(_texts(document, p + "::title"))) for p in sections]
    tables = document.nodes("//*<tabula>")
    cells = set(document.nodes("//*<cell>")) | set(document.nodes("//*<row>"))
    notes = set(document.nodes("//*<note>"))
    items = []
    definition_lists = {}
    for path in document.nodes("//*<block>"):
        segments = _segments(path)
        # A table's rows are no list items; a note called from a cell holds lists of its own.
        table = max((t for t in tables if path.startswith(t + "/")), key=len, default="")
        note = max((n for n in notes if path.startswith(n + "/")), key=len, default="")
        if segments[-1] not in LIST_ITEMS or path in cells or len(table) > len(note):
            continue
        text = _words(_texts(document, path + "::"))
        # An item with no text of its own, only a nested list, is the nesting's wrapper (LibreOffice writes
        # <ul><ul> and an ODT list item of a list alone): no item of the document.
        children = document.nodes(path + "/*")
        if children and _segments(children[0])[-1] in LISTS and text == _words(_texts(document, children[0] + "::")):
            continue
        items.append((list_depth(document, path, definition_lists, notes), lead(text)))
    found["lists"] = items
    found["tables"] = []
    for table in tables:
        rows = document.nodes(table + "/ordered-item")
        header = _texts(document, rows[0] + "/unordered-list/unordered-item::title") if rows else []
        body = [_words([v]) for v in _texts(document, table + "//unordered-item<cell>::body")]
        found["tables"].append({"header": [_words([h]) for h in header], "body": body})
    found["notes"] = [_words([v]) for v in _texts(document, "//*<note>::")]
    found["note_words"] = [note_words(document, note) for note in document.nodes("//*<note>")]
    found["calls"] = our_calls(document)
    found["title"] = _words(_texts(document, ".::title"))
    found["authors"] = [_words([a]) for a in _texts(document, ".::author")]
    published = document.values(".::published")
    found["date"] = _words([published[0].date().isoformat()]) if published and published[0] is not None else None
    # The notes' bodies after the text, where pandoc's words have them (or in place, the other way round).
    found["text"] = "\n".join([reading_text(document)] + _texts(document, "//*<note>::"))
    return found


# ------------------------------------------------------------ the documents, written once a session

def _convert(folder, sources, target, soffice):
    """LibreOffice's conversion of every source to `target`, in one run with a profile of its own."""
    out = folder / ("lo-" + target)
    out.mkdir()
    subprocess.run([soffice, "-env:UserInstallation=file://" + str(folder / "lo-profile"), "--headless",
                    "--convert-to", target, "--outdir", str(out)] + [str(s) for s in sources],
                   capture_output=True, check=True, timeout=600)
    return out


@pytest.fixture(scope="session")
def documents(tmp_path_factory):
    """(format, source name) -> the document's path."""
    folder = tmp_path_factory.mktemp("pandoc-differential")
    for item in SOURCES.iterdir():
        shutil.copy(item, folder / item.name)
    return write_documents(folder, NAMES)


def write_documents(folder, names):
    """(format, source name) -> the path of the source `folder/name.md` as pandoc, then LibreOffice, write it."""
    pandoc = need_tool("pandoc", "pandoc")
    soffice = need_tool("soffice", "libreoffice-writer-nogui")
    paths = {("source", name): folder / f"{name}.md" for name in names}

    def write(fmt, name):
        writer, suffix = PANDOC_WRITES[fmt]
        out = folder / fmt / (name + suffix)
        subprocess.run([pandoc, "-s", "-f", "markdown", "-t", writer, "-o", str(out), f"{name}.md"], cwd=folder,
                       capture_output=True, check=True, timeout=120)
        return (fmt, name), out

    for fmt in PANDOC_WRITES:
        (folder / fmt).mkdir()
    # A document is its thread's own: one left in a cycle by an earlier test is
    # collected here, not by a collection a writer's thread happens to run.
    gc.collect()
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        paths.update(pool.map(lambda job: write(*job), [(f, n) for f in PANDOC_WRITES for n in names]))
    docx = [paths["docx", name] for name in names]
    for fmt, (target, suffix) in LIBREOFFICE_WRITES.items():
        out = _convert(folder, docx, target, soffice)
        for name in names:
            paths[fmt, name] = out / (name + suffix)
    return paths


@pytest.fixture(scope="session")
def references():
    return {name: reference(SOURCES / f"{name}.md") for name in NAMES}


@pytest.fixture(scope="session")
def readings(documents):
    """(format, route) -> {source name: our structure}, read on first use."""
    cache = {}

    def read(fmt, route):
        if (fmt, route) not in cache:
            cache[fmt, route] = {name: reading(nilvo.open(f"{route}:{documents[fmt, name]}")) for name in NAMES}
        return cache[fmt, route]

    return read


# ------------------------------------------------------------ the checks

def compare(check, ours, peer):
    """What differs between our structure of a document and pandoc's, for one check; None when they agree."""
    if check == "calls":
        return "\n".join(misplaced_notes(peer["calls"], ours["calls"])) or None
    if check == "words":
        held = max(share(ours["text"], text) for text in peer["text"])
        return None if held >= WORDS_HELD else f"{held:.3f} of pandoc's words in order"
    if check == "metadata":
        got, want = (ours["title"], ours["authors"]), (peer["title"], peer["authors"])
    elif check == "tables":
        got, want = ours["tables"], peer["tables"]
    elif check == "lists":
        # A definition list is no bullet or numbered list; a reader may give its entries as items or not.
        got, want = [item for item in ours["lists"] if item[1] not in peer["definitions"]], peer["lists"]
    else:
        got, want = ours[check], peer[check]
    return None if got == want else f"ours {got!r}\npandoc's {want!r}"


def _cases():
    for fmt, routes in ROUTES.items():
        for route in routes:
            for check in CHECKS:
                reason = DEPARTURES.get((fmt, route, check))
                marks = [pytest.mark.xfail(reason=reason, strict=True)] if reason else []
                yield pytest.param(fmt, route, check, marks=marks, id=f"{fmt}-{route}-{check}")


@pytest.mark.parametrize("fmt, route, check", list(_cases()))
def test_the_reading_agrees_with_pandoc(fmt, route, check, readings, references):
    ours = readings(fmt, route)
    faults = [f"{name}: {fault}" for name in NAMES
              if (fault := compare(check, ours[name], references[name])) is not None]
    assert not faults, "\n".join(faults)


def test_every_departure_names_a_case():
    cases = {(f, r, c) for f, routes in ROUTES.items() for r in routes for c in CHECKS}
    assert set(DEPARTURES) <= cases
    assert set(ROUTES) == {"source"} | set(PANDOC_WRITES) | set(LIBREOFFICE_WRITES)


def test_a_route_left_out_does_not_take_the_format(documents):
    """The routes table is the readers': tasvu: refuses what no gemsu import reads, and text: reads
    reStructuredText and Org as plain text, no heading in them."""
    for fmt, routes in ROUTES.items():
        path = documents[fmt, "headings"]
        if "tasvu" not in routes:
            with pytest.raises(ValueError, match="no gemsu import for this format"):
                nilvo.open(f"tasvu:{path}")
        if "text" not in routes:
            assert nilvo.open(f"text:{path}").nodes("//section") == [], fmt


# ------------------------------------------------------------ the generated sources

# Sources of markdown_generator: each construct (notes of every shape, lists nested three deep with every
# marker and indent, tables with notes in header and body cells, quotes holding lists, definition lists,
# code, headings of both forms) inside each container that holds it, a title block on each. CI runs these
# seeds; bench/pandoc_generated.py runs any number.
GENERATED_SEEDS = tuple(range(24))
GENERATED_CHECKS = CHECKS + ("date",)

# (format, route, check) -> why the generated sources' reading departs from pandoc's: the fixed sources'
# departures, which the writers cause, and those below.
# The shapes of the departures below, each as the failing seeds show it. "part:" is what a reader is meant to
# do, "writer:" what the written file itself lacks (checked on the file), "text:" or "tasvu:" a reader's fault
# not mended yet.
# A definition list and a list numbered past 1 under an item's line, as CommonMark reads them.
COMMONMARK_LISTS = ("part: text: reads Markdown as CommonMark with pipe tables, notes, strikethrough, task lists and "
                    "heading attributes, no definition lists: a definition's list is no list of the document (seed0), "
                    "and a list numbered past 1 interrupts no paragraph, so '3) kelp51 jetty52' under an item's line "
                    "is that line's text and the list under it one level less deep (seed4, seed8, seed21)")
COMMONMARK_NOTES = ("part: text: reads Markdown as CommonMark: a list numbered past 1 interrupts no paragraph, so in "
                    "a note its numbers are words of the note ('3 tide41 fen42', seed8)")
LO_BLOCK_IN_ITEM = ("writer: LibreOffice writes a quote or code inside a list item as the item of a list of its own "
                    "with a blank marker, not inside the item (seed4's WWNum1000 list)")
LO_HTML_NOTE_TABLE = "writer: LibreOffice's HTML leaves a table inside a note out (seed0's file has no 'isle48')"
RTF_NOTE_NUMBERS = ("writer: pandoc's RTF writes a note's list numbers as the items' text ('3.\\tab'), no RTF list "
                    "(seed8, seed16)")
RTF_NO_INFO = "writer: pandoc's RTF writes no \\info group and no user properties, so no date"
GEMSU_MD_DEFINITIONS = ("part: gemsu's Markdown keeps a definition list as paragraph text: 'Term\\n:   Desc' is the "
                        "paragraph 'Term : Desc', and a list or quote indented under the description paragraph text "
                        "with its markers (seed0's '- wharf14 fen15 - kelp16 dune17 …', seed4's quote)")
GEMSU_MD_TABLES_IN_NOTES = ("part: gemsu's Markdown keeps a table's lines as paragraph text, so a table in a note is "
                            "words of the note (seed0's [^n3], seed8, seed17)")
GEMSU_MD_NOTES = (GEMSU_MD_TABLES_IN_NOTES + "; and a note defined and never called is kept, its words being the "
                  "document's, where pandoc drops it (seed5's [^n1], which the generator's heading defines)")
FB2_NOTE_LISTS = ("writer: FictionBook has no lists: pandoc writes a note's list items as paragraphs led by their "
                  "markers ('<p>• 4) wharf43 cove44</p>'), whose numbers are words of the note then (seed8)")
RTF_NOTE_LISTS = ("writer: LibreOffice's RTF writes a note's list marks (\\listtext, \\ls, \\ilvl) before the body "
                  "paragraph that calls the note, none inside the note's group")
# The generated sources write pipe tables and no fourth-level heading: the fixed sources' rows of those hold not.
NOT_GENERATED = {("source", "text", "tables"), ("markdown", "text", "headings"), ("latex", "text", "headings"), ('tei', 'tasvu', 'words'), ('tei', 'text', 'words'), ('org', 'tasvu', 'words')}
GENERATED_DEPARTURES = {
    **{case: reason for case, reason in DEPARTURES.items() if case not in NOT_GENERATED},
    ('source', 'text', 'lists'): COMMONMARK_LISTS,
    ('source', 'text', 'notes'): COMMONMARK_NOTES,
    ('markdown', 'text', 'lists'): COMMONMARK_LISTS,
    ('markdown', 'text', 'notes'): ("writer: pandoc writes a note's table in its own simple and multiline forms, "
                                    "which text: Markdown reads as the note's text, pipe tables only being tables "
                                    "(seed0, seed8, seed17); " + COMMONMARK_NOTES),
    ('lo-html', 'tasvu', 'lists'): LO_BLOCK_IN_ITEM,
    ('lo-html', 'tasvu', 'tables'): LO_HTML_NOTE_TABLE,
    ('lo-html', 'text', 'lists'): LO_BLOCK_IN_ITEM,
    ('lo-html', 'text', 'tables'): LO_HTML_NOTE_TABLE,
    ('lo-odt', 'text', 'lists'): LO_BLOCK_IN_ITEM,
    ('rtf', 'text', 'notes'): RTF_NOTE_NUMBERS,
    ('rtf', 'text', 'date'): RTF_NO_INFO,
    ('lo-rtf', 'text', 'lists'): RTF_NOTE_LISTS,
    ('lo-doc', 'text', 'lists'): LO_BLOCK_IN_ITEM,
    ('lo-doc', 'text', 'tables'): "writer: LibreOffice's Word 97 leaves a table inside a note out (seed0's file holds no "
                                  "'isle48')",
    ('source', 'tasvu', 'lists'): GEMSU_MD_DEFINITIONS,
    ('source', 'tasvu', 'notes'): GEMSU_MD_NOTES,
    ('markdown', 'tasvu', 'lists'): GEMSU_MD_DEFINITIONS,
    ('markdown', 'tasvu', 'notes'): GEMSU_MD_TABLES_IN_NOTES,
    ('org', 'tasvu', 'lists'): ("writer: pandoc's Org writes a table cell's note twice, one never called; the lists "
                                "of that one are kept with it (seed0's [fn:6], seed9's, seed17's)"),
    ('fb2', 'tasvu', 'notes'): FB2_NOTE_LISTS,
    ('fb2', 'text', 'notes'): FB2_NOTE_LISTS,
}

def generated_compare(check, ours, peer):
    """As compare(), but headings by their level relative to the first, notes and list items in any order, and
    the date."""
    if check == "date":
        return None if ours["date"] == peer["date"] else f"ours {ours['date']!r}\npandoc's {peer['date']!r}"
    if check == "headings":
        def relative(headings):
            return [(level - headings[0][0], text) for level, text in headings] if headings else []
        got, want = relative(ours["headings"]), relative(peer["headings"])
        return None if got == want else f"ours {got!r}\npandoc's {want!r}"
    if check == "notes":
        got, want = sorted(ours["note_words"]), sorted(peer["note_words"])
        return None if got == want else f"ours {[n for n in got if n not in want]!r} more\n" \
                                        f"pandoc's {[n for n in want if n not in got]!r} more"
    if check == "tables":
        got, want = sorted(map(repr, ours["tables"])), sorted(map(repr, peer["tables"]))
        return None if got == want else f"ours {got!r}\npandoc's {want!r}"
    if check == "lists":
        # A note's lists stand in the note, which a reading may give at its call or at the end.
        got = sorted(item for item in ours["lists"] if item[1] not in peer["definitions"])
        want = sorted(peer["lists"])
        return None if got == want else f"ours {[i for i in got if i not in want]!r} more\n" \
                                        f"pandoc's {[i for i in want if i not in got]!r} more"
    return compare(check, ours, peer)


@pytest.fixture(scope="session")
def generated_documents(tmp_path_factory):
    from markdown_generator import generate
    folder = tmp_path_factory.mktemp("pandoc-generated")
    names = [f"seed{seed}" for seed in GENERATED_SEEDS]
    for seed, name in zip(GENERATED_SEEDS, names):
        (folder / f"{name}.md").write_text(generate(seed)[0], encoding="utf-8")
    return names, write_documents(folder, names)


@pytest.fixture(scope="session")
def generated_readings(generated_documents):
    names, paths = generated_documents
    references = {name: reference(paths["source", name]) for name in names}
    cache = {}

    def read(fmt, route):
        if (fmt, route) not in cache:
            cache[fmt, route] = {name: reading(nilvo.open(f"{route}:{paths[fmt, name]}")) for name in names}
        return cache[fmt, route]

    return names, references, read


def _generated_cases():
    for fmt, routes in ROUTES.items():
        for route in routes:
            for check in GENERATED_CHECKS:
                reason = GENERATED_DEPARTURES.get((fmt, route, check))
                marks = [pytest.mark.xfail(reason=reason, strict=True)] if reason else []
                yield pytest.param(fmt, route, check, marks=marks, id=f"{fmt}-{route}-{check}")


@pytest.mark.parametrize("fmt, route, check", list(_generated_cases()))
def test_a_generated_source_reads_as_pandoc_reads_it(fmt, route, check, generated_readings):
    names, references, read = generated_readings
    ours = read(fmt, route)
    faults = [f"{name}: {fault}" for name in names
              if (fault := generated_compare(check, ours[name], references[name])) is not None]
    assert not faults, "\n".join(faults)


def test_the_generated_sources_hold_every_pair():
    """The seeds CI runs put every construct in every container that holds it, and a seed's source is the
    same each time."""
    from markdown_generator import PAIRS, generate
    held = {pair for seed in GENERATED_SEEDS for pair in generate(seed)[1]}
    assert held == set(PAIRS)
    assert generate(5) == generate(5)
    cases = {(f, r, c) for f, routes in ROUTES.items() for r in routes for c in GENERATED_CHECKS}
    assert set(GENERATED_DEPARTURES) <= cases
