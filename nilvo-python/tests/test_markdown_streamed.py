"""Markdown past the one-pass size is read in pieces; the reading equals the whole one.

A text of F + X, where F is plain paragraphs ending in a blank line, reads as
F's paragraphs followed by what X alone reads (a small text, read whole): on
`text:` (the events' two passes) and on the bare path (the rendering by
blocks). X is a block of each kind that reaches across lines or blocks, put
at offsets around the pieces of the passes past 1 MiB. The offsets are drawn
from fixed seeds (NILVO_STREAM_SEED gives another); a text a seed finds
becomes a row of FOUND.
"""

import os
import random

import pytest

import nilvo

ONE_PASS = 1 << 20
FIRST_PIECE, SECOND_PIECE = 1 << 12, 1 << 16
SEEDS = [int(os.environ["NILVO_STREAM_SEED"])] if os.environ.get("NILVO_STREAM_SEED") else [265, 1308]
LONG = "p" * 799

KINDS = {
    "table": "first line\nsecond line\nThe lamp words.\n| c | d |\n|---|---|\n| 3 | 4 |\n",
    "long table": f"{LONG}\n{LONG}\nThe lamp words.\n| c | d |\n|---|---|\n| 3 | 4 |\n",
    "list": "first line\nsecond line\n- item one\n- item two\n",
    "heading": "first line\nsecond line\n# The heading\n",
    "fence": "first line\nsecond line\n```js\ncode()\n```\n",
    "html": "first line\nsecond line\n<div>\n<b>raw</b>\n</div>\n",
    "quote": "first line\nsecond line\n> quoted\nlazy line\n",
    "setext": "first line\nsecond line\n===\n",
    "tab lines": "first line\n \t\nsecond line\n\t \nthird\n\t\n",
    "note after call": "called[^n] here\n\n[^n]: The note's body.\n",
    "note before call": "[^m]: The note's body.\n\ncalled[^m] here\n",
    "nested notes": "[^a]: [^b]: Body[^a] and[^b].\n\nx[^a] y[^b]\n",
    "note in a note": "x[^a]\n\n[^a]: outer words[^b]\n\n    [^b]: inner[^a] words\n\n    more of a\n",
    "reference": "a [link][r] before\n\n[r]: /r \"title\"\n\nafter [r]\n",
}
TAILS = ["", "\nafter the block\n\nand more\n", "more words\n"]

# (kind, offset of its start, tail) rows a seed found, kept; the first is the
# reported one: 1,308 paragraphs of one 799-character line before the table.
FOUND = [("long table", 1308 * 801, "")]


def filler(size):
    """Paragraphs of 'f' words, blank lines between, `size` bytes ending in a blank line."""
    out, left = [], size
    while left >= 3:
        take = left - 2 if left - 2 <= 900 else 799
        out.append(("fffff " * (take // 6 + 1))[:take].rstrip().ljust(take, "g") + "\n\n")
        left -= take + 2
    return "".join(out) + "\n" * left, [p.strip() for p in out]


def every_offset():
    """Each kind from ending on a first-pass piece's end to starting past it."""
    boundary = ONE_PASS + 3 * FIRST_PIECE
    for name, block in KINDS.items():
        size = len(block)
        for at in range(boundary - size - 4, boundary + 4, max(1, size // 8)):
            yield name, at, ""


def draws(seed):
    rng = random.Random(seed)
    names = sorted(KINDS)
    for _ in range(30):
        name = rng.choice(names)
        size = len(KINDS[name])
        # Around a first-pass piece just past the size, or the second pass's.
        boundary = rng.choice([ONE_PASS + FIRST_PIECE * rng.randrange(1, 12), ONE_PASS + SECOND_PIECE])
        yield name, boundary - size - 4 + rng.randrange(size + 8), rng.choice(TAILS)


ROWS = FOUND + list(every_offset()) + [row for seed in SEEDS for row in draws(seed)]


def texts(route, path, query):
    return nilvo.open(route + str(path)).values(query)


@pytest.mark.parametrize("kind, at, tail", ROWS, ids=[f"{k}@{a}{'+tail' if t else ''}" for k, a, t in ROWS])
def test_pieced_reading_equals_the_whole(tmp_path, kind, at, tail):
    block = KINDS[kind] + tail
    head, paragraphs = filler(at)
    (tmp_path / "big.md").write_text(head + block)
    (tmp_path / "small.md").write_text(block)
    assert len((head + block).encode()) > ONE_PASS
    # Every node's text in order; the bare path's body, its blocks' texts.
    for route, query, before in [("text:", "//*::", paragraphs), ("", "/html/body//*::", paragraphs)]:
        whole = texts(route, tmp_path / "small.md", query)
        pieced = texts(route, tmp_path / "big.md", query)
        assert pieced[:len(before)] == before, route
        assert pieced[len(before):] == whole, route
