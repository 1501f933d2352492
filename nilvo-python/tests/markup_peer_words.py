"""The words a peer reads from a markup document, and the share of them a reading holds in order.

A word is a run of lower-cased letters and digits; each CJK ideograph is a word of its own. The peers:
pandoc's document tree for rst, Org, Markdown, FictionBook and DOCX (notes at the end; math, raw passages
and image descriptions left out), its commonmark_x reader for djot (an approximation: djot-only marks stay
literal), its biblatex reader for BibTeX (every field's words, compared in any order), and a
marker-stripping pass for USFM. Used by the corpus test and bench/markup_corpora.py."""

from __future__ import annotations

import collections
import difflib
import json
import re
import subprocess
import unicodedata

PANDOC_FORMATS = {".rst": "rst", ".org": "org", ".md": "markdown", ".fb2": "fb2", ".docx": "docx",
                  ".dj": "commonmark_x"}


def _cjk(c):
    o = ord(c)
    return 0x3400 <= o <= 0x4DBF or 0x4E00 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF or 0x20000 <= o <= 0x2FFFF


def words(text):
    out = []
    word = []
    for c in unicodedata.normalize("NFC", text).lower():
        if _cjk(c):
            if word:
                out.append("".join(word))
                word = []
            out.append(c)
        elif c.isalnum() or unicodedata.category(c).startswith("M"):
            if unicodedata.category(c).startswith("M"):
                continue  # a combining mark (a stress accent) does not split a word
            word.append(c)
        elif word:
            out.append("".join(word))
            word = []
    if word:
        out.append("".join(word))
    return out


def in_order_share(peer, ours):
    """The share of the peer's words that ours hold in the same order (the longest matching run set)."""
    if not peer:
        return 1.0
    matcher = difflib.SequenceMatcher(None, peer, ours, autojunk=False)
    return sum(block.size for block in matcher.get_matching_blocks()) / len(peer)


def any_order_share(peer, ours):
    if not peer:
        return 1.0
    have = collections.Counter(ours)
    held = 0
    for word, count in collections.Counter(peer).items():
        held += min(count, have[word])
    return held / len(peer)


# ---------------------------------------------------------------- pandoc's tree

def _inline_texts(node, out, notes):
    if isinstance(node, list):
        for n in node:
            _inline_texts(n, out, notes)
        return
    if not isinstance(node, dict):
        return
    t, c = node.get("t"), node.get("c")
    if t == "Str":
        out.append(c)
    elif t in ("Space", "SoftBreak", "LineBreak"):
        out.append(" ")
    elif t == "Code":
        out.append(" " + c[1] + " ")
    elif t in ("Math", "RawInline", "RawBlock"):
        return
    elif t == "Image":
        return
    elif t == "Note":
        notes.append(c)
    elif t == "CodeBlock":
        out.append("\n" + c[1] + "\n")
    elif t == "Link":
        _inline_texts(c[1], out, notes)
    elif t in ("Span", "Div"):
        _inline_texts(c[1], out, notes)
    elif t == "Quoted" or t == "Cite":
        _inline_texts(c[1] if t == "Quoted" else c[1], out, notes)
    elif t == "Header":
        _inline_texts(c[2], out, notes)
        out.append("\n")
    elif t == "Table":
        # [attr, caption, colspecs, head, bodies, foot]
        _inline_texts(c[1], out, notes)
        _inline_texts(c[3:], out, notes)
    elif t == "Figure":
        _inline_texts(c[1:], out, notes)
    else:
        if isinstance(c, (list, dict)):
            _inline_texts(c, out, notes)
        out.append(" ")


def pandoc_text(path, source_format):
    tree = json.loads(subprocess.run(["pandoc", "-f", source_format, "-t", "json", str(path)],
                                     capture_output=True, check=True).stdout)
    out, notes = [], []
    _inline_texts(tree["blocks"], out, notes)
    while notes:
        pending, notes = notes, []
        for note in pending:
            _inline_texts(note, out, notes)
    if source_format == "fb2":
        meta = tree.get("meta", {})
        head = []
        _inline_texts(meta.get("title", {}).get("c", []), head, [])
        out = head + [" "] + out
    return "".join(out)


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


# ---------------------------------------------------------------- USFM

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


# ---------------------------------------------------------------- one document

def peer_words(path):
    """The peer's words, and whether they are compared in order."""
    suffix = str(path)[str(path).rfind("."):]
    if suffix == ".bib":
        return words(bibtex_text(path)), False
    if suffix == ".usfm":
        return words(usfm_text(path)), True
    return words(pandoc_text(path, PANDOC_FORMATS[suffix])), True


def reading_text(document):
    """The text of a text model: its title (metadata, as the peer's is) and its root's blocks."""
    parts = [t for t in document.values(".::title") + document.values("/*::text") if isinstance(t, str)]
    return "\n".join(parts)


def bibliography_text(path, document):
    """Every field of every entry: the field names the file writes, each asked of the entries."""
    names = sorted({m.lower() for m in re.findall(r"^\s*([A-Za-z][\w-]*)\s*=", open(path, encoding="utf-8").read(), re.M)})
    parts = []
    for name in names:
        parts += [v for v in document.values(f"/bib::{name}") if isinstance(v, str)]
    return "\n".join(parts)


def share(path, document):
    peer, ordered = peer_words(path)
    text = bibliography_text(path, document) if str(path).endswith(".bib") else reading_text(document)
    ours = words(text)
    return (in_order_share if ordered else any_order_share)(peer, ours)
