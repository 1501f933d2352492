"""Markdown reference links on tasvu:, checked against pandoc's CommonMark reading.

A seeded generator writes paragraphs with reference links of the three forms (full "[text][label]",
collapsed "[label][]", shortcut "[label]"), labels varied in case and spacing, definitions before and
after their uses, in list items and quotes, some defined twice (the first holds), some never (the brackets
stay text), titles in quotes or parentheses, destinations in <...>, and a definition line inside a
paragraph (no definition there). The paragraphs' texts, each link written as its text and its target, and
the targets in order equal pandoc's; and the text: route's Markdown reader (a CommonMark parser) reads the
same brackets as links, its blocks holding each link's text alone. NILVO_MDREF_SEED adds a seed."""

import json
import os
import random
import re
import subprocess

import pytest

import nilvo
from needs import need_tool

SEEDS = [3, 17, 40, 99] + ([int(os.environ["NILVO_MDREF_SEED"])] if os.environ.get("NILVO_MDREF_SEED") else [])

LABELS = ["Tide Table", "harbour", "Ärger Quay", "north mole", "buoy seven", "Öl Pier"]
WORDS = "the boat left at dawn past quay and mole under grey sky with nets".split()


def varied(rng, label):
    """The label as a use or a definition may write it: its letters' case and its spaces changed."""
    letters = "".join(c.upper() if rng.random() < 0.3 else c.lower() if rng.random() < 0.3 else c for c in label)
    return re.sub(" ", lambda _: " " * rng.randint(1, 3), letters)


def definition(rng, label, key):
    slug = re.sub(r"\W", "-", label.lower())
    destination = rng.choice([f"/p/{slug}-{key}", f"<https://x.example/{slug}/{key}>"])
    title = rng.choice(["", ' "A title"', " 'A title'", " (A title)", '\n   "A title"'])
    return f"[{varied(rng, label)}]: {destination}{title}"


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def use(rng, label):
    form = rng.randrange(5)
    if form == 0:
        return f"[{words(rng, 2)}][{varied(rng, label)}]"
    if form == 1:
        return f"[{varied(rng, label)}][]"
    if form == 2:
        return f"[{varied(rng, label)}]"
    if form == 3:
        return f"[{words(rng, 1)}][ghost {rng.randrange(9)}]"
    return f"[ghost {rng.randrange(9)}]"


def paragraph(rng, prefix=""):
    parts = []
    for _ in range(rng.randint(2, 5)):
        parts.append(words(rng, rng.randint(1, 3)))
        parts.append(use(rng, rng.choice(LABELS)))
    lines = [" ".join(parts)]
    if rng.random() < 0.3:
        # A definition cannot interrupt a paragraph: this line is its text.
        lines.append(f"[{varied(rng, rng.choice(LABELS))}]: /late")
    lines.append(words(rng, 3) + ".")
    return "\n".join(prefix + line for line in lines)


def generate(seed):
    rng = random.Random(seed)
    defined = rng.sample(LABELS, 4)
    places = {label: [rng.choice(["before", "after", "item", "quote"]) for _ in range(rng.choice([1, 1, 2]))]
              for label in defined}
    held = {place: [] for place in ["before", "after", "item", "quote"]}
    for key, (label, where) in enumerate((label, w) for label, ws in places.items() for w in ws):
        held[where].append(definition(rng, label, key))
    rng.shuffle(held["before"])
    blocks = ["\n".join(held["before"])] if held["before"] else []
    for _ in range(rng.randint(2, 4)):
        blocks.append(paragraph(rng))
    for d in held["item"]:
        item = (d + "\n" + paragraph(rng)).replace("\n", "\n  ")
        blocks.append("- " + item)
    for d in held["quote"]:
        blocks.append("> " + (d + "\n" + paragraph(rng)).replace("\n", "\n> "))
    blocks.append(paragraph(rng))
    if held["after"]:
        blocks.append("\n".join(held["after"]))
    return "\n\n".join(b for b in blocks if b) + "\n"


def collapsed(text):
    return " ".join(text.split())


def pandoc_reading(source):
    """The paragraphs' texts (a link as its text, then its target in parentheses), the same with each link's
    text alone, and the link targets, in order."""
    pandoc = need_tool("pandoc", "pandoc")
    tree = json.loads(subprocess.run([pandoc, "-f", "commonmark", "-t", "json"], input=source.encode(),
                                     capture_output=True, check=True).stdout)
    texts, plain, targets = [], [], []

    def inlines(nodes, with_targets):
        out = ""
        for node in nodes:
            kind, content = node["t"], node.get("c")
            if kind == "Str":
                out += content
            elif kind in ("Space", "SoftBreak", "LineBreak"):
                out += " "
            elif kind == "Link":
                text, url = inlines(content[1], with_targets), content[2][0]
                if not with_targets:
                    out += text
                    continue
                targets.append(url)
                out += url if not text.strip() or text.strip() == url else f"{text} ({url})"
            else:
                raise AssertionError(f"the generator wrote no {kind}")
        return out

    def blocks(nodes):
        for node in nodes:
            kind, content = node["t"], node.get("c")
            if kind in ("Para", "Plain"):
                texts.append(collapsed(inlines(content, True)))
                plain.append(collapsed(inlines(content, False)))
            elif kind == "BlockQuote":
                blocks(content)
            elif kind == "BulletList":
                for item in content:
                    blocks(item)
            else:
                raise AssertionError(f"the generator wrote no {kind}")

    blocks(tree["blocks"])
    return texts, plain, targets


@pytest.mark.parametrize("seed", SEEDS)
def test_reference_links_read_as_pandoc_reads_them(tmp_path, seed):
    source = generate(seed)
    (tmp_path / "r.md").write_text(source, encoding="utf-8")
    expected_texts, expected_plain, expected_targets = pandoc_reading(source)
    # The generator's links resolve, and some labels stay text, or the seed checks little.
    assert expected_targets and "[ghost" in " ".join(expected_texts), source
    document = nilvo.open(f"tasvu:{tmp_path / 'r.md'}")
    texts = [collapsed(t) for t in document.values("//paragraph::")]
    assert texts == expected_texts, source
    assert list(document.values("//ref::")) == expected_targets, source
    # Its tree holds a tight item's words in the item, no paragraph: the words of all its blocks are compared.
    plain = collapsed(" ".join(nilvo.open(f"text:{tmp_path / 'r.md'}").values("/*::")))
    assert plain == " ".join(expected_plain), source
