"""Seeded Markdown sources that put each construct inside each container that can hold it.

A construct is a note (one paragraph, several, or holding a list, a quote or code), a list nested three
deep (markers "-", "*", "+", "1.", "3)"; two-, three- and four-space indents), a table with a header row
(a note in a header cell and in a body cell), a quote holding a list, a definition list, code, or a
heading (ATX or setext, with a note, emphasis or code in it). A container is a paragraph, emphasis, a
link, a heading, a list item, a quote, a table cell, a definition term or description, or a note. Every
source opens with a title block (a title, two authors, a date). Every word is a fresh one, so a word out
of place shows in the reading's order. The same seed gives the same source."""

import random

# Which containers hold which construct: the inline ones (a note's call) go anywhere text goes; blocks
# go where blocks go; a heading stands at the top or in a quote.
INLINE = ("paragraph", "emphasis", "link", "heading", "list item", "quote", "table cell", "definition term",
          "definition description")
BLOCK = ("list item", "quote", "definition description", "note")
CONSTRUCTS = {
    "note": INLINE,
    "note of paragraphs": INLINE,
    "note holding a list": INLINE,
    "note holding a quote": INLINE,
    "note holding code": INLINE,
    "nested list": ("top",) + BLOCK,
    "table": ("top", "quote", "note"),
    "quote holding a list": ("top",) + BLOCK,
    "definition list": ("top", "quote", "note"),
    "code": ("top",) + BLOCK,
    "heading": ("top",),
}
PAIRS = [(construct, container) for construct, containers in CONSTRUCTS.items() for container in containers]
STEMS = ("bar", "buoy", "cove", "dune", "fen", "gull", "haven", "isle", "jetty", "kelp", "lee", "mole", "ness",
         "oar", "pier", "quay", "reef", "skerry", "tide", "wharf")


class Source:
    """One source being written: fresh words, numbered notes, the blocks and the note bodies."""

    def __init__(self, rng):
        self.rng = rng
        self.count = 0
        self.notes = []  # (label, body lines)
        self.blocks = []
        self.in_note = False  # a note's body calls no note

    def word(self):
        self.count += 1
        return f"{self.rng.choice(STEMS)}{self.count}"

    def words(self, n=3):
        return " ".join(self.word() for _ in range(n))

    def note(self, kind="note"):
        """A note of that kind; answers its call (none inside a note)."""
        if self.in_note:
            return ""
        label = f"n{len(self.notes) + 1}"
        body = [f"Q{self.words(4)}."]
        if kind == "note of paragraphs":
            body += ["", f"Q{self.words(4)}."]
        elif kind == "note holding a list":
            body += ["", f"- {self.words(2)}", f"- {self.words(2)}"]
        elif kind == "note holding a quote":
            body += ["", f"> {self.words(3)}", ">", f"> {self.words(3)}"]
        elif kind == "note holding code":
            body += ["", "```", f"code {self.words(2)}", "```"]
        self.notes.append((label, body))
        return f"[^{label}]"

    # ------------------------------------------------------------ block constructs, as lines

    def nested_list(self):
        markers = self.rng.sample(["-", "*", "+", "1.", "3)"], 3)
        indent = self.rng.choice([2, 3, 4])
        lines = []
        pad = ""
        for depth, marker in enumerate(markers):
            lines += [f"{pad}{marker} {self.words(2)}", f"{pad}{marker} {self.words(2)}"]
            # The next level stands under the item's text, however wide its marker.
            pad += " " * max(indent, len(marker) + 1)
        return lines

    def table(self):
        head = f"| {self.word()} | {self.word()}{self.note()} |"
        return [head, "|------|------|", f"| {self.word()} | {self.word()}{self.note()} |",
                f"| {self.word()} | {self.word()} |"]

    def quote_holding_list(self):
        return [f"> {self.words(3)}", ">", f"> - {self.words(2)}", f"> - {self.words(2)}"]

    def definition_list(self):
        return [self.words(2), f":   {self.words(3)}", "", self.words(2), f":   {self.words(3)}"]

    def code(self):
        return ["```", f"code {self.words(3)}", "```"]

    def heading(self, level):
        inner = self.rng.choice(["note", "emphasis", "code"])
        text = self.words(2)
        text += {"note": self.note(), "emphasis": f" *{self.word()}*", "code": f" `{self.word()}`"}[inner]
        if self.rng.random() < 0.5 and level <= 2:
            return [text, ("=" if level == 1 else "-") * 6]
        return ["#" * level + " " + text]

    def block(self, construct):
        return {"nested list": self.nested_list, "table": self.table, "quote holding a list": self.quote_holding_list,
                "definition list": self.definition_list, "code": self.code}[construct]()

    # ------------------------------------------------------------ containers

    def inline_in(self, construct, container):
        """Lines that hold a note of that kind in the container."""
        call = self.note(construct)
        if container == "paragraph":
            return [f"{self.words()}{call} {self.words()}."]
        if container == "emphasis":
            return [f"{self.words()} *{self.word()}{call}* {self.words()}."]
        if container == "link":
            return [f"{self.words()} [{self.word()}{call}](https://example.org/{self.count}) {self.words()}."]
        if container == "heading":
            return [f"## {self.words(2)}{call}"]
        if container == "list item":
            return [f"- {self.words()}{call}", f"- {self.words()}"]
        if container == "quote":
            return [f"> {self.words()}{call} {self.words()}."]
        if container == "table cell":
            return [f"| {self.word()} | {self.word()} |", "|------|------|", f"| {self.word()} | {self.word()}{call} |"]
        if container == "definition term":
            return [f"{self.words(2)}{call}", f":   {self.words(3)}"]
        return [self.words(2), f":   {self.words(3)}{call}"]  # definition description

    def block_in(self, construct, container):
        self.in_note = container == "note"
        lines = self.block(construct)
        self.in_note = False
        if container == "top":
            return lines
        if container == "list item":
            return [f"- {self.words(2)}", ""] + ["    " + line if line else "" for line in lines]
        if container == "quote":
            return [f"> {self.words(2)}", ">"] + ["> " + line if line else ">" for line in lines]
        if container == "definition description":
            return [self.words(2), f":   {self.words(2)}", ""] + ["    " + line if line else "" for line in lines]
        # note
        label = f"n{len(self.notes) + 1}"
        self.notes.append((label, [f"Q{self.words(3)}.", ""] + lines))
        return [f"{self.words()}[^{label}] {self.words()}."]

    def text(self, title, date):
        out = ["---", f"title: {title}", "author:", f"- {self.words(2).title()}", f"- {self.words(2).title()}",
               f"date: {date}", "---", ""]
        for block in self.blocks:
            out += block + [""]
        for label, body in self.notes:
            out.append(f"[^{label}]: {body[0]}")
            out += ["    " + line if line else "" for line in body[1:]]
            out.append("")
        return "\n".join(out)


def generate(seed, per_source=8):
    """The Markdown text of the seed's source: `per_source` (construct, container) pairs under headings."""
    rng = random.Random(seed)
    pairs = list(PAIRS)
    random.Random(0).shuffle(pairs)  # every seed takes its turn through all the pairs
    start = (seed * per_source) % len(pairs)
    chosen = [pairs[(start + k) % len(pairs)] for k in range(per_source)]
    src = Source(rng)
    src.blocks.append(src.heading(1))
    src.blocks.append([f"{src.words(5)}."])
    for construct, container in chosen:
        if construct == "heading":
            src.blocks.append(src.heading(rng.choice([2, 3])))
            src.blocks.append([f"{src.words(4)}."])
        elif container == "top" or construct in ("nested list", "table", "quote holding a list", "definition list",
                                                  "code"):
            src.blocks.append(src.block_in(construct, container))
        else:
            src.blocks.append(src.inline_in(construct, container))
        # A paragraph between constructs, so two lists or quotes never run into one.
        src.blocks.append([f"{src.words(3)}."])
    title = src.words(2).title()
    date = f"20{10 + seed % 15:02d}-{1 + seed % 12:02d}-{1 + seed % 28:02d}"
    return src.text(title, date), chosen


# ------------------------------------------------------------ shapes a writer emits around the text

# What the pandoc writers make of a source beyond its plain blocks: the title block's subtitle, authors and
# abstract (with a note), a figure (an image alone in a paragraph) whose caption calls a note, a table with a
# caption, a line block, inline and display math, an internal link to a heading, a hard break, a note
# called from a heading and from a list item, a table inside a list item, notes at each depth of a list nested
# three deep, a note holding a quote, a note called twice. Every seed holds every shape, in its own order.
SHAPES = ("figure", "captioned table", "line block", "math", "internal link", "hard break", "list", "note in heading",
          "table in list item", "notes in nested list", "quote in note", "note called twice")


def generate_shapes(seed):
    """The Markdown text of the seed's source of SHAPES, and the shapes in the order it holds them."""
    rng = random.Random(seed)
    src = Source(rng)
    order = list(SHAPES)
    rng.shuffle(order)
    anchor = f"harbour-{seed}"
    blocks = [[f"# {src.words(2).title()} {{#{anchor}}}"], [f"{src.words(5)}."]]
    for shape in order:
        if shape == "figure":
            blocks.append([f"![{src.words(2)}{src.note()} {src.words(2)}](lamp{src.count}.png)"])
        elif shape == "captioned table":
            blocks.append([f"| {src.word()} | {src.word()} |", "|------|------|", f"| {src.word()} | {src.word()} |", "",
                           f": {src.words(3)}"])
        elif shape == "line block":
            blocks.append([f"| {src.words(3)}", f"| {src.words(2)}{src.note()}", f"|    {src.words(2)}"])
        elif shape == "math":
            blocks.append([f"{src.words(2)} $\\alpha_{{{src.count}}} + x^2$ {src.words(2)}.", "",
                           f"$$\\frac{{{src.word()}}}{{{src.word()}}}$$"])
        elif shape == "internal link":
            blocks.append([f"{src.words(2)} [{src.words(2)}](#{anchor}) {src.words(2)}."])
        elif shape == "hard break":
            blocks.append([f"{src.words(3)}\\", f"{src.words(3)}."])
        elif shape == "list":
            blocks.append([f"- {src.words(2)}{src.note()}", f"- {src.words(2)}", f"    1. {src.words(2)}"])
        elif shape == "table in list item":
            blocks.append([f"- {src.words(2)}", "", f"    | {src.word()} | {src.word()} |", "    |------|------|",
                           f"    | {src.word()} | {src.word()}{src.note()} |", f"- {src.words(2)}"])
        elif shape == "notes in nested list":
            blocks.append([f"- {src.words(2)}{src.note()}", f"    - {src.words(2)}{src.note()}",
                           f"        - {src.words(2)}{src.note()} {src.word()}"])
        elif shape == "quote in note":
            blocks.append([f"{src.words(2)}{src.note('note holding a quote')} {src.words(2)}."])
        elif shape == "note called twice":
            call = src.note()
            blocks.append([f"{src.words(2)}{call} {src.words(2)}{call} {src.word()}."])
        else:  # a heading calling two notes
            blocks.append([f"## {src.words(2)}{src.note()} {src.word()}{src.note()}"])
        blocks.append([f"{src.words(3)}."])
    src.blocks = blocks
    abstract_note = src.note()
    front = ["---", f"title: {src.words(2).title()}", f"subtitle: {src.words(3)}", "author:"]
    front += [f"- {src.words(2).title()}" for _ in range(rng.randint(2, 5))]
    front += [f"date: 20{10 + seed % 15:02d}-0{1 + seed % 9}-1{seed % 9}", "abstract: |",
              f"  {src.words(6)}{abstract_note} {src.words(2)}.", "---", ""]
    text = src.text("", "")
    return "\n".join(front) + text[text.index("---\n\n", 4) + 5:], order
