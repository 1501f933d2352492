"""Notes, header rows and dates through the gemsu imports, against pandoc's own reading.

A seeded generator writes Markdown sources that put a note (one paragraph, several, holding a list or
code) in each container that can call one — a paragraph, a heading, a table's header cell and body cell,
a list item, a quote, a definition — under a title block with a date. pandoc writes each to every format
a gemsu import reads (JATS, TEI, DocBook 4 and 5, FictionBook, Org, reStructuredText, HTML and Markdown);
each is read on tasvu: and compared with pandoc's JSON of the source: every note body once, in the
container that calls it (a heading's in its section, a cell's in its cell, a header cell's in its column),
the tables' header and body cells, and the date as the record's.

A departure stands in DEPARTURES only where the written file itself lacks the structure."""

import concurrent.futures
import gc
import json
import random
import subprocess

import pytest

import nilvo
from needs import need_tool
from peer_words import _pandoc_walk, words

# What pandoc writes: format name -> (pandoc writer, file suffix).
WRITES = {
    "jats": ("jats", ".jats"),
    "tei": ("tei", ".tei"),
    "docbook4": ("docbook4", ".dbk"),
    "docbook5": ("docbook5", ".dbk"),
    "fb2": ("fb2", ".fb2"),
    "org": ("org", ".org"),
    "rst": ("rst", ".rst"),
    "html": ("html5", ".html"),
    "markdown": ("markdown", ".md"),
}
SEEDS = range(24)
CONTAINERS = ("paragraph", "emphasis", "link", "heading", "header-cell", "body-cell", "item", "nested-item", "quote",
              "term", "definition")
# (format, check) -> why the reading departs: "writer:" where the written file lacks what pandoc's JSON
# has, "design:" where the reader is meant to read so.
TWICE = "writer: pandoc's Org writes a table cell's note twice, one of them never called"
MARKDOWN_TABLES = ("design: the gemsu Markdown reading keeps a table's lines as paragraph text, so a cell's note "
                   "stands in that paragraph")
DEPARTURES = {
    ("org", "notes"): TWICE,
    ("org", "cell-places"): TWICE,
    ("fb2", "lists"): "writer: FictionBook has no lists: pandoc writes each item as a paragraph led by bullets",
    ("source", "tables"): MARKDOWN_TABLES,
    ("source", "cell-places"): MARKDOWN_TABLES,
    ("markdown", "tables"): MARKDOWN_TABLES,
    ("markdown", "cell-places"): MARKDOWN_TABLES,
}
WORDS = ("amber", "basalt", "cinder", "dune", "ember", "fjord", "granite", "harbour", "inlet", "jetty", "kelp",
         "lagoon", "marsh", "nacre", "oyster", "pebble", "quay", "reef", "shoal", "tide", "undertow", "vane",
         "wrack", "yawl", "zephyr")


class Source:
    """One generated Markdown source and what each note's body says, by the container calling it."""

    def __init__(self, seed):
        rng = random.Random(seed)
        self.seed = seed
        self.notes = {}  # container -> the note's first words, unique to it
        self.lines = [
            "---",
            f"title: Survey {rng.choice(WORDS)}",
            "author:",
            "- Ann One",
            "- Bob Two",
            f"date: {2000 + seed}-0{1 + seed % 9}-1{seed % 10}",
            "---",
            "",
        ]
        defs = []
        chosen = [c for c in CONTAINERS if rng.random() < 0.7] or ["paragraph"]
        for k, container in enumerate(chosen):
            label = f"n{k}"
            body_words = f"Q{container.replace('-', '')} {' '.join(rng.sample(WORDS, 3))}"
            self.notes[container] = body_words
            defs.append(self._definition(label, body_words, rng))
            self.lines += self._container(container, f"[^{label}]", rng) + [""]
        self.lines += self._blocks(rng) + [""]
        self.lines += defs

    @staticmethod
    def _definition(label, body_words, rng):
        shape = rng.choice(("one", "several", "list", "code", "quote"))
        out = [f"[^{label}]: {body_words}."]
        if shape == "several":
            out += ["", f"    Second {rng.choice(WORDS)} paragraph."]
        elif shape == "list":
            out += ["", f"    - first {rng.choice(WORDS)}", f"    - second {rng.choice(WORDS)}"]
        elif shape == "code":
            out += ["", "    ```", f"    code {rng.choice(WORDS)}", "    ```"]
        elif shape == "quote":
            out += ["", f"    > Quoted {rng.choice(WORDS)} words."]
        return "\n".join(out) + "\n"

    @staticmethod
    def _blocks(rng):
        """A setext or ATX heading over a list nested three deep, CommonMark's markers and indents."""
        word = rng.choice(WORDS)
        if rng.random() < 0.5:
            out = [f"Setext {word}", rng.choice(("=====", "-----")), ""]
        else:
            out = [f"## Atx {word}", ""]
        marker = rng.choice(("-", "*", "+", "1.", "3)"))
        inner = rng.choice(("-", "*", "+", "1.", "2)"))
        indent = " " * (len(marker) + 1)
        deeper = indent + " " * (len(inner) + 1)
        out += [f"{marker} outer {word}", f"{indent}{inner} inner {word}", f"{deeper}- deepest {word}",
                f"{marker[:-1] + str(int(marker[:-1]) + 1) + marker[-1] if marker[0].isdigit() else marker} "
                f"second {word}"]
        return out

    @staticmethod
    def _container(container, call, rng):
        word = rng.choice(WORDS)
        if container == "paragraph":
            return [f"A {word} paragraph.{call} And more."]
        if container == "emphasis":
            return [f"An *emphasised {word}{call}* word."]
        if container == "link":
            return [f"A [linked {word}{call}](https://x.example/{word}) word."]
        if container == "nested-item":
            return [f"- top {word}", f"  - nested {word}{call}", "- last item"]
        if container == "heading":
            return [f"# Heading {word}{call}", "", f"Under the {word} heading."]
        if container == "header-cell":
            return [f"| Light | Character{call} |", "|-------|-----------|", f"| {word} | Fl 15s |"]
        if container == "body-cell":
            return ["| Light | Character |", "|-------|-----------|", f"| {word} | Cotton{call} |"]
        if container == "item":
            return [f"- first {word} item{call}", "- second item"]
        if container == "quote":
            return [f"> A quoted {word}.{call}", ">", f"> - quoted item {word}"]
        if container == "term":
            return [f"Term {word}{call}", f":   The {word} description."]
        return [f"Term {word}", f":   The {word} definition.{call}"]

    def text(self):
        return "\n".join(self.lines)


def _joined(nodes):
    out = []
    _pandoc_walk(nodes, out, [])
    return " ".join(words("".join(out)))


def pandoc_reading(path):
    """pandoc's notes (their words), tables (header and body cells) and date of a Markdown source."""
    tree = json.loads(subprocess.run(["pandoc", "-f", "markdown", "-t", "json", str(path)], capture_output=True,
                                     check=True).stdout)
    found = {"notes": [], "tables": []}

    def cells(rows):
        return [_joined(cell[4]) for row in rows for cell in row[1]]

    def walk(node):
        if isinstance(node, list):
            for item in node:
                walk(item)
        elif isinstance(node, dict):
            if node.get("t") == "Note":
                found["notes"].append(_joined(node["c"]))
            if node.get("t") == "Table":
                _, _, _, head, bodies, _ = node["c"]
                found["tables"].append((cells(head[1]), [c for b in bodies for c in cells(b[3])]))
            walk(node.get("c"))

    walk(tree["blocks"])
    found["date"] = _joined(tree["meta"]["date"]["c"])
    found["headings"] = []
    found["lists"] = []

    def blocks(node, depth):
        if isinstance(node, list):
            for item in node:
                blocks(item, depth)
        elif isinstance(node, dict):
            kind, content = node.get("t"), node.get("c")
            if kind == "Header":
                found["headings"].append((content[0], _joined(content[2])))
            elif kind in ("BulletList", "OrderedList"):
                for item in content if kind == "BulletList" else content[1]:
                    found["lists"].append((depth + 1, " ".join(_joined(item).split()[:2])))
                    blocks(item, depth + 1)
                return
            elif kind in ("Note", "Table", "DefinitionList"):
                return
            blocks(content, depth)

    blocks(tree["blocks"], 0)
    return found


def _texts(document, query):
    return [str(v) for v in document.values(query) if v is not None]


def _note_words(document):
    return sorted(" ".join(words(t)) for t in _texts(document, "//*<note>::"))


def our_reading(document):
    tables = []
    for table in document.nodes("//*<tabula>"):
        rows = document.nodes(table + "/ordered-item")
        header = _texts(document, rows[0] + "/unordered-list/unordered-item::title") if rows else []
        body = _texts(document, table + "//unordered-item<cell>::body")
        tables.append(([" ".join(words(h)) for h in header], [" ".join(words(b)) for b in body]))
    headings = [(path.count("/section"), " ".join(words(" ".join(_texts(document, path + "::title")))))
                for path in document.nodes("//section")]
    lists = []
    in_notes = set(document.nodes("//*<note>//*"))  # pandoc's list items leave the notes' out
    for path in document.nodes("//*<block>"):
        segments = [s.split("[")[0] for s in path.strip("/").split("/")]
        if segments[-1] not in ("unordered-item", "ordered-item") or path in in_notes:
            continue
        depth = sum(1 for s in segments if s in ("unordered-list", "ordered-list"))
        lists.append((depth, " ".join(words(" ".join(_texts(document, path + "::")))[:2])))
    return {"notes": _note_words(document), "tables": tables, "date": _texts(document, ".::::date"),
            "headings": headings, "lists": lists}


def note_places(document, source):
    """Where each generated note stands: the path of the block holding it, by the container calling it."""
    found = {}
    for path in document.nodes("//*<note>"):
        body = " ".join(words(" ".join(_texts(document, path + "::"))))
        for container, lead in source.notes.items():
            if body.startswith(" ".join(words(lead))):
                found.setdefault(container, []).append(path.rsplit("/", 1)[0])
    return found


def _holder_kind(path):
    return path.rsplit("/", 1)[-1].split("[")[0]


def ranked(headings):
    """Headings with their levels as ranks (1 for the highest level met): a reader nests them, pandoc numbers them."""
    ranks = {level: k + 1 for k, level in enumerate(sorted({level for level, _ in headings}))}
    return [(ranks[level], text) for level, text in headings]


# The list items the generator writes, told by their first word (a definition or a cell read as an item is none).
ITEM_WORDS = ("outer", "inner", "deepest", "second", "first", "top", "nested", "last")


def generated_items(items):
    return [(depth, lead) for depth, lead in items if lead.split()[:1] and lead.split()[0] in ITEM_WORDS]


# Where a note called from each container must stand: the kind of block holding it.
PLACES = {
    "paragraph": {"paragraph"},
    "emphasis": {"paragraph"},
    "link": {"paragraph"},
    "nested-item": {"unordered-item", "paragraph"},
    "heading": {"section"},
    "header-cell": {"ordered-list"},  # its table: a header is no row
    "body-cell": {"unordered-item"},
    "item": {"unordered-item", "paragraph"},  # in the item, or in the item's paragraph
    "quote": {"paragraph"},
    "term": {"paragraph", "unordered-item"},  # in the entry, or in its first paragraph
    "definition": {"paragraph", "unordered-item"},
}


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    """(format, seed) -> the written file; seed -> (source, its Markdown path)."""
    pandoc = need_tool("pandoc", "pandoc")
    folder = tmp_path_factory.mktemp("import-structure")
    sources, files = {}, {}
    for seed in SEEDS:
        source = Source(seed)
        path = folder / f"s{seed}.md"
        path.write_text(source.text(), encoding="utf-8")
        sources[seed] = (source, path)
    for fmt in WRITES:
        (folder / fmt).mkdir()

    def write(fmt, seed):
        writer, suffix = WRITES[fmt]
        out = folder / fmt / f"s{seed}{suffix}"
        subprocess.run([pandoc, "-s", "-f", "markdown", "-t", writer, "-o", str(out), str(sources[seed][1])],
                       capture_output=True, check=True, timeout=120)
        return (fmt, seed), out

    # A document is its thread's own: one left in a cycle by an earlier test is
    # collected here, not by a collection a writer's thread happens to run.
    gc.collect()
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        files.update(pool.map(lambda job: write(*job), [(f, s) for f in WRITES for s in SEEDS]))
    return sources, files


@pytest.fixture(scope="module")
def readings(written):
    """(format, seed) -> (the opened document, our reading), read on first use; seed -> pandoc's."""
    sources, files = written
    cache = {}
    peers = {seed: pandoc_reading(path) for seed, (_, path) in sources.items()}

    def read(fmt, seed):
        if (fmt, seed) not in cache:
            document = nilvo.open(f"tasvu:{sources[seed][1] if fmt == 'source' else files[fmt, seed]}")
            cache[fmt, seed] = (document, our_reading(document))
        return cache[fmt, seed]

    return read, peers


def _param(fmt, check):
    reason = DEPARTURES.get((fmt, check))
    marks = [pytest.mark.xfail(reason=reason, strict=True)] if reason else []
    return pytest.param(fmt, check, marks=marks, id=f"{fmt}-{check}")


# "places" for the notes called outside tables, "cell-places" for those a cell calls.
CHECKS = ("notes", "places", "cell-places", "tables", "date", "headings", "lists")
CELLS = ("header-cell", "body-cell")


@pytest.mark.parametrize("fmt, check", [_param(f, c) for f in ("source",) + tuple(WRITES) for c in CHECKS])
def test_the_import_agrees_with_pandoc(fmt, check, written, readings):
    sources, _ = written
    read, peers = readings
    faults = []
    for seed in SEEDS:
        source, _ = sources[seed]
        document, ours = read(fmt, seed)
        peer = peers[seed]
        if check == "notes":
            want = sorted(peer["notes"])
            if ours["notes"] != want:
                faults.append(f"s{seed}: notes ours {ours['notes']!r}\npandoc's {want!r}")
        elif check == "tables":
            if ours["tables"] != peer["tables"]:
                faults.append(f"s{seed}: tables ours {ours['tables']!r}\npandoc's {peer['tables']!r}")
        elif check in ("headings", "lists"):
            got = ranked(ours["headings"]) if check == "headings" else generated_items(ours["lists"])
            want = ranked(peer["headings"]) if check == "headings" else generated_items(peer["lists"])
            if got != want:
                faults.append(f"s{seed}: {check} ours {got!r}\npandoc's {want!r}")
        elif check == "date":
            got = " ".join(words(" ".join(ours["date"])))
            if got != peer["date"]:
                faults.append(f"s{seed}: date ours {ours['date']!r}, pandoc's {peer['date']!r}")
        else:
            places = note_places(document, source)
            for container in [c for c in source.notes if (c in CELLS) == (check == "cell-places")]:
                held = places.get(container, [])
                if len(held) != 1 or _holder_kind(held[0]) not in PLACES[container]:
                    faults.append(f"s{seed}: a note called from a {container} stands at {held!r}")
    assert not faults, "\n".join(faults)


def test_a_header_cells_note_is_its_tables_and_the_header_stays(written):
    """The header row stays the header (its names the cells' titles); its cell's note is the table's, once."""
    sources, files = written
    seen = 0
    for seed in SEEDS:
        source, _ = sources[seed]
        if "header-cell" not in source.notes:
            continue
        for fmt in ("html", "jats", "docbook5", "tei", "org"):
            document = nilvo.open(f"tasvu:{files[fmt, seed]}")
            lead = " ".join(words(source.notes["header-cell"]))
            notes = [p for p in document.nodes("//*<note>") if any(
                " ".join(words(t)).startswith(lead) for t in _texts(document, p + "::"))]
            assert len(notes) == 1, (fmt, seed, notes)
            table = notes[0].rsplit("/", 1)[0]
            assert _holder_kind(table) == "ordered-list", (fmt, seed, notes)
            assert "Character" in _texts(document, table + "//*<cell>::title"), (fmt, seed)
            seen += 1
    assert seen > 0
