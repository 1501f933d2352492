"""DocBook CALS tables made from a seed: random colspecs, spans by namest/nameend and by spanname, morerows,
header, foot and body rows. Every cell's words read once, in row order, on text: and on tasvu:; each header
cell names the body cells of the columns it heads, a spanning cell named by every header it covers, so a
header over a column only a span covers keeps its words. The bare path's raw tree holds every word, the
check that the table made is the table meant."""
import os
import random

import pytest

import nilvo

from peer_words import words

SEEDS = ([int(os.environ["NILVO_CALS_SEED"])] if os.environ.get("NILVO_CALS_SEED") else list(range(1, 25)))
COMMON = ["ash", "birch", "cedar", "elm", "fir", "oak"]


def _section(rng, tag, rows, columns, spans, section):
    """A <thead>/<tfoot>/<tbody> of `rows` full rows over `columns` columns, and its cells' texts by row.
    A morerows span stays inside its section, as CALS has it."""
    below = {}  # column -> the rows a span from above still covers
    out, texts = [f"<{tag}>"], []
    for r in range(rows):
        entries, row = [], []
        c = 0
        while c < columns:
            if below.get(c, 0) > 0:
                c += 1
                continue
            free = 1
            while c + free < columns and below.get(c + free, 0) == 0:
                free += 1
            width = rng.choice([1, 1, 1, 2, 3]) if free > 1 else 1
            width = min(width, free)
            down = rng.choice([0, 0, 0, 1, 2]) if r + 1 < rows else 0
            down = min(down, rows - r - 1)
            text = f"{section}{r}x{c} {rng.choice(COMMON)}"
            attrs = ""
            if width > 1:
                first, last = f"c{c + 1}", f"c{c + width}"
                if rng.random() < 0.5:
                    name = spans.setdefault((first, last), f"s{c + 1}_{c + width}")
                    attrs += f' spanname="{name}"'
                else:
                    attrs += f' namest="{first}" nameend="{last}"'
            if down:
                attrs += f' morerows="{down}"'
                for k in range(width):
                    below[c + k] = down + 1
            entries.append(f"<entry{attrs}>{text}</entry>")
            row.append(text)
            c += width
        for k in list(below):
            below[k] -= 1
        out.append("<row>" + "\n".join(entries) + "</row>")
        texts.append(row)
    out.append(f"</{tag}>")
    # Elements apart: the raw tree runs text of elements written with nothing between them into one word.
    return "\n".join(out), texts


def cals_table(seed):
    """(the document, the header's cells, the other rows' cells by row, all cells' texts in document order)."""
    rng = random.Random(seed)
    columns = rng.randint(2, 6)
    spans = {}
    head_rows = rng.choice([0, 1, 1, 2])
    head, head_texts = _section(rng, "thead", head_rows, columns, spans, "h") if head_rows else ("", [])
    foot_rows = rng.choice([0, 1])
    foot, foot_texts = _section(rng, "tfoot", foot_rows, columns, spans, "f") if foot_rows else ("", [])
    body, body_texts = _section(rng, "tbody", rng.randint(1, 5), columns, spans, "b")
    colspecs = "\n".join(f'<colspec colname="c{c + 1}"' + (f' colnum="{c + 1}"' if rng.random() < 0.5 else "")
                       + "/>" for c in range(columns))
    spanspecs = "\n".join(f'<spanspec spanname="{name}" namest="{first}" nameend="{last}"/>'
                        for (first, last), name in spans.items())
    doc = ('<?xml version="1.0" encoding="utf-8"?>\n'
           '<article xmlns="http://docbook.org/ns/docbook" version="5.0">\n<title>Groves</title>\n'
           f'<table><title>Stand {seed}</title>\n<tgroup cols="{columns}">\n{colspecs}\n{spanspecs}\n'
           f"{head}\n{foot}\n{body}\n</tgroup></table>\n</article>\n")
    # The model holds one header: a head's later rows are rows, as they stand.
    header = head_texts[0] if head_texts else []
    rows = head_texts[1:] + foot_texts + body_texts
    every = [t for row in head_texts + foot_texts + body_texts for t in row]
    return doc, header, rows, every


def _texts(doc, query):
    return [str(v) for v in doc.values(query) if v is not None]


@pytest.mark.parametrize("seed", SEEDS)
def test_every_cell_of_a_generated_cals_table_reads_once(tmp_path, seed):
    text, header, rows, every = cals_table(seed)
    path = tmp_path / "t.xml"
    path.write_text(text, encoding="utf-8")
    raw = words("\n".join(_texts(nilvo.open(str(path)), "/*::")))
    assert raw == words(" ".join(["Groves", f"Stand {seed}"] + every)), text
    for route in ("text", "tasvu"):
        doc = nilvo.open(f"{route}:{path}")
        tables = doc.nodes("//*<tabula>")
        assert len(tables) == 1, (route, text)
        cells = [[(doc.values(c + "::title")[0], doc.values(c + "::body")[0])
                  for c in doc.nodes(row + "/unordered-list/unordered-item")]
                 for row in doc.nodes(tables[0] + "/ordered-item")]
        # Each row's cells, as the file writes them: none lost, none twice, none moved.
        assert [[body for _, body in row] for row in cells] == rows, (route, text)
        names = [part for row in cells for title, _ in row if title for part in title.split(" / ")]
        # Every header cell names a cell; no name is other than a header cell's.
        assert set(names) == set(header), (route, text)
        for row in cells:
            order = [header.index(part) for title, _ in row if title for part in title.split(" / ")]
            assert order == sorted(order), (route, row, text)
