"""Notes as pandoc and LibreOffice write them. Four Markdown sources call notes from paragraphs, list
items, quotations, table cells and the text of nested sections; pandoc writes each to every format a
route reads, and LibreOffice converts pandoc's Word file to ODT, RTF, Word 97 and Word. On every route
that reads the format, every note's text is in the model once, as a note's body, and in no other text;
no call's number and no back-link glyph stands in the words; a note called from a table cell has its
call in the cell (a call-out, or its body standing there); `corpus:` reads each cell's words once."""

import re
import subprocess

import pytest

import nilvo
from needs import need_tool

SOURCES = {
    "harbour": """# The Harbour

The boats rest on the pier.[^a] Gulls circle above.

- A rope is coiled.[^b]
- A net is drying.

> The keeper said the tide would turn.[^c]

## The Boats

| Boat | Crew |
|------|------|
| Skiff[^d] | two |
| Ketch | five |

The last boat came in late.[^e]

[^a]: Note alpha marks the pier.
[^b]: Note bravo names the rope.
[^c]: Note charlie quotes the keeper.
[^d]: Note delta describes the skiff.
[^e]: Note echo tells the hour.
""",
    "orchard": """# The Orchard

Apples ripen in autumn.[^f]

1. Pick the fruit.[^g]
2. Store it cool.

## The Trees

> Old trees bear the sweetest fruit.[^h]

| Tree | Age |
|------|-----|
| Pear | ten[^i] |
| Plum | six |

[^f]: Note foxtrot speaks of autumn.
[^g]: Note golf explains the picking.
[^h]: Note hotel praises old trees.
[^i]: Note india counts the years.
""",
    "mill": """# The Mill

The wheel turns slowly.[^j] Water runs beneath it.

## The Miller

The miller grinds the grain.[^k]

- Wheat is ground first.
- Barley follows.[^l]

### The Stones

> The stones are older than the mill.[^m]

| Stone | Weight |
|-------|--------|
| Upper | heavy[^n] |
| Lower | heavier |

A final word on flour.[^o]

[^j]: Note juliet explains the wheel.
[^k]: Note kilo describes the grain.
[^l]: Note lima follows the barley.
[^m]: Note mike dates the stones.
[^n]: Note november weighs the stone.
[^o]: Note oscar mentions flour.
""",
    "lighthouse": """# The Lighthouse

The lamp burns all night.[^p]

## The Keeper

The keeper climbs the stairs.[^q]

> Ships must see the light.[^r]

1. Trim the wick.
2. Polish the lens.[^s]

| Part | Material |
|------|----------|
| Lens[^t] | glass |
| Tower | stone |

[^p]: Note papa watches the lamp.
[^q]: Note quebec counts the stairs.
[^r]: Note romeo warns the ships.
[^s]: Note sierra shines the lens.
[^t]: Note tango names the glass.
""",
}

# Each written form: its file's ending, who writes it (pandoc's format, or LibreOffice's target from
# pandoc's Word file), and the routes that read it.
FORMATS = [
    ("md", None, "tasvu text corpus"),
    ("docx", "pandoc docx", "tasvu text corpus"),
    ("odt", "pandoc odt", "text corpus"),
    ("html", "pandoc html", "tasvu text corpus"),
    ("html4.html", "pandoc html4", "tasvu text corpus"),  # the class-only notes of the older writers
    ("epub", "pandoc epub", "text corpus"),
    ("jats", "pandoc jats", "tasvu text corpus"),
    ("tei.xml", "pandoc tei", "tasvu text lit corpus"),
    ("dbk", "pandoc docbook", "tasvu text corpus"),
    ("tex", "pandoc latex", "text corpus"),
    ("lo.odt", "soffice odt", "text corpus"),
    ("lo.rtf", "soffice rtf", "text corpus"),
    ("lo.doc", "soffice doc", "text corpus"),
    ("lo.docx", "soffice docx", "tasvu text corpus"),
]
# What a route cannot show yet, by form and route: the checks it still passes run.
SHORT = {
    ("md", "tasvu"): "gemsu's Markdown reads no pipe tables: the table is a paragraph, the cell's note at its call there",
}


def _run(args, folder):
    done = subprocess.run(args, cwd=folder, capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, f"{args[0]} failed: {done.stderr[-2000:]}"


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    pandoc = need_tool("pandoc", "pandoc")
    soffice = need_tool("soffice", "libreoffice-writer-nogui")
    folder = tmp_path_factory.mktemp("notes")
    for name, text in SOURCES.items():
        (folder / f"{name}.md").write_text(text)
        for ending, writer, _ in FORMATS:
            if writer and writer.startswith("pandoc "):
                _run([pandoc, "-s", "--metadata", f"title={name}", f"{name}.md", "-t", writer.split()[1], "-o",
                      f"{name}.{ending}"], folder)
    # LibreOffice opens pandoc's Word file and saves it as ODT, and that as the others; a profile of its own.
    profile = "-env:UserInstallation=file://" + str(folder / "lo-profile")
    (folder / "lo").mkdir()
    _run([soffice, profile, "--headless", "--convert-to", "odt", "--outdir", "lo"] + [f"{n}.docx" for n in SOURCES],
         folder)
    for target in ("rtf", "doc", "docx"):
        _run([soffice, profile, "--headless", "--convert-to", target, "--outdir", "lo"]
             + [f"lo/{n}.odt" for n in SOURCES], folder)
    for name in SOURCES:
        for target in ("odt", "rtf", "doc", "docx"):
            (folder / "lo" / f"{name}.{target}").rename(folder / f"{name}.lo.{target}")
    return folder


def _notes(text):
    """The source's notes' texts by label, and the texts of the notes its table cells call."""
    bodies = dict(re.findall(r"^\[\^(\w+)\]: (.+)$", text, re.M))
    called = [bodies[label] for line in text.splitlines() if line.startswith("|")
              for label in re.findall(r"\[\^(\w+)\]", line)]
    return bodies, called


def _faults(document, route, text):
    """What the model of one source gets wrong: each an entry naming the note or the check."""
    bodies, called = _notes(text)
    notes = [v for v in document.values("//*<note>::") if isinstance(v, str)]
    tops = [v for v in document.values("/*::") if isinstance(v, str)]
    top_notes = [v for v in document.values("/*<note>::") if isinstance(v, str)]
    faults = []
    for label, body in bodies.items():
        held = sum(n.count(body) for n in notes)
        glued = sum(t.count(body) for t in tops) - sum(t.count(body) for t in top_notes)
        if held != 1 or glued:
            faults.append(f"{label}: {held} bodies, {glued} in the text")
    in_cells = [v for v in document.values("//*<cell>//*<note>::") if isinstance(v, str)]
    calls = len(document.values("//*<cell>//*<deixis>")) + sum(any(b in n for n in in_cells) for b in called)
    if calls < len(called):
        faults.append(f"cells: {calls} of {len(called)} calls")
    words = "\n".join(tops + notes)
    if "\u21a9" in words:
        faults.append("a back-link glyph")
    if re.search(r"[a-z][.,]\d", words):
        faults.append("a call's number")
    if route == "corpus":
        last = re.findall(r"^\| (\w+) \|", text, re.M)[-1]
        if (seen := sum(s.count(last) for s in document.values("//sentence::") if isinstance(s, str))) != 1:
            faults.append(f"cell sentences: {last!r} {seen} times")
    return faults


@pytest.mark.parametrize("ending,routes", [(ending, routes) for ending, _, routes in FORMATS])
def test_every_note_once_on_every_route(written, ending, routes):
    faults = []
    for route in routes.split():
        short = SHORT.get((ending, route))
        for name, text in SOURCES.items():
            found = _faults(nilvo.open(f"{route}:{written / f'{name}.{ending}'}"), route, text)
            if short:
                found = [f for f in found if not f.startswith("cells:")]
            faults += [f"{route}:{name}.{ending} {f}" for f in found]
    assert not faults, "\n".join(faults)
