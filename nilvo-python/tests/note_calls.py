"""Where a document calls each note: pandoc's reading of a Markdown source, and ours of what a writer made of
it, compared block by block. A note's block is the innermost block whose text holds its call (a paragraph, a
cell's or an item's text, a heading, a caption, a verse line); ours is a call-out's block or the block a note's
body stands in at its call."""

import collections

from needs import need_tool
from peer_words import _pandoc_json, _pandoc_walk, cut_runs, lcs_length, words


def _texts(doc, query):
    out = []
    for value in doc.values(query):
        for v in value if isinstance(value, list) else [value]:
            if v is not None:
                out.append(str(v))
    return out


def pandoc_calls(path, reader):
    """pandoc's notes of a file and where it calls them: (the note's words, the words of the innermost block
    whose text holds the call: a paragraph, a cell's or an item's text, a heading, a caption, a line block), one per
    call, the notes' words left out of the block's; and (None, the words) of every block, calling or not."""
    found = []

    def block_words(content):
        out = []
        _pandoc_walk(content, out, [], True)
        return words("".join(out))

    lines = []  # the blocks that are line blocks

    def walk(node, block):
        if isinstance(node, list):
            for item in node:
                walk(item, block)
        elif isinstance(node, dict):
            kind, content = node.get("t"), node.get("c")
            if kind == "Note":
                found.append((block_words(content), block, any(block is b for b in lines)))
                return walk(content, block)
            if kind in ("Para", "Plain"):
                block = block_words(content)
                found.append((None, block))
            elif kind == "Header":
                block = block_words(content[2])
                found.append((None, block))
            elif kind == "LineBlock":
                # one block of lines: a reading may hold each line apart (a verse's) or all in one paragraph
                block = [w for line in content for w in block_words(line)]
                lines.append(block)
                found.append((None, block))
            walk(content, block)

    tree = _pandoc_json(path, reader, need_tool("pandoc", "pandoc"))
    walk([list(tree.get("meta", {}).values()), tree["blocks"]], [])
    return found


def _parent(node):
    return node[:node.rindex("/")] or "/"


def our_calls(doc):
    """Our reading's notes and where it calls them: (the note's words, the words of the block that calls it,
    whether that block stands for several of pandoc's),
    one per call: a call-out's block, or the block a note stands in at its call; a note called nowhere, once
    with no block."""
    notes = doc.nodes("//*<note>")
    callers = collections.defaultdict(list)
    for callout in doc.nodes("//*<deixis>"):
        for target in doc.nodes(callout + "->*"):
            callers[target].append(_parent(callout))
    cells = set(doc.nodes("//*<cell>"))
    tables = set(doc.nodes("//*<tabula>"))
    found = []
    for note in notes:
        at = callers[note] + ([_parent(note)] if _parent(note) != "/" else [])
        body = words(" ".join(_texts(doc, note + "::")))
        found += [(body, *_own_words(doc, block, cells, tables)) for block in at] or [(body, None)]
    return found


def _own_words(doc, block, cells, tables):
    """A calling block's own words: a cell's body, a section's title, a table's caption and column names (a
    header cell is no node: the notes it calls are the table's), else its text less its child blocks'; and
    whether the block stands for several of pandoc's (a table's header row)."""
    if block in cells:
        return words(" ".join(_texts(doc, block + "::body"))), False
    if block in tables:
        rows = doc.nodes(block + "/ordered-item")
        names = _texts(doc, rows[0] + "/unordered-list/unordered-item::title") if rows else []
        return words(" ".join(names)), True
    if block.rsplit("/", 1)[-1].split("[")[0] == "section":
        return words(" ".join(_texts(doc, block + "::title"))), False
    own = words(" ".join(_texts(doc, block + "::")))
    notes = set(doc.nodes(block + "/*<note>"))
    kids = [words(" ".join(_texts(doc, kid + "::"))) for kid in doc.nodes(block + "/*<block>") if kid not in notes]
    rest, _ = cut_runs(own, [k for k in kids if k])
    return rest, False


def misplaced_notes(peer, ours):
    """Each call of pandoc's that our reading does not make from the same block: the note, pandoc's block and
    where ours calls it. A block is the same when it holds all of pandoc's block's words, in order, and no word
    of another block pandoc has (but for one that stands for several, a table's header row)."""
    elsewhere = {w for _, block, *_ in peer for w in block}
    by_note = collections.defaultdict(list)
    for note, block, *wide in ours:
        by_note[tuple(note[:1])].append((block, bool(wide and wide[0])))
    faults = []
    for note, block, *lines in peer:
        if note is None or not block:
            continue  # a call from no block (a note in metadata pandoc keeps no block for)
        mine = by_note.get(tuple(note[:1]), [])
        fits = [(b, wide) for b, wide in mine if b is not None
                and (lcs_length(block, b) == len(block) and (wide or not [w for w in b if w in elsewhere and w not in block])
                     or lines and lines[0] and b and lcs_length(block, b) == len(b))]
        if fits:
            mine.remove(fits[0])
        else:
            faults.append(f"note {' '.join(note[:4])!r}: pandoc calls it from {' '.join(block)!r}, ours from "
                          f"{[' '.join(b) if b is not None else None for b, _ in mine] or 'no note of ours'}")
    return faults
