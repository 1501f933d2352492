"""The words a peer reads in a document, and the share of them another text holds in order.

A word is a lower-cased run of letters and digits; each CJK ideograph is a word of its own.
The peers: pandoc's plain text for HTML (less the page's chrome), DocBook and JATS; the file's
own text elements read by lxml for TEI (every <text>, no <teiHeader>), OSIS (the text inside
the verses) and USX (<para> and <cell>), their notes at the end. The share is the longest common
subsequence of the two word lists over the peer's length (for very long texts, an in-order walk
that takes a word where the words after it follow)."""

import bisect
import re
import subprocess
from collections import defaultdict

WORD = re.compile(r"[^\W_]+")
PLACEHOLDER = re.compile(r"\b[a-z]+_title\b")
WINDOW = 2000


def _cjk(ch):
    code = ord(ch)
    return 0x3400 <= code <= 0x9FFF or 0xF900 <= code <= 0xFAFF or 0x20000 <= code <= 0x3134F


def words(text):
    out = []
    for run in WORD.findall(text.lower()):
        piece = ""
        for ch in run:
            if _cjk(ch):
                if piece:
                    out.append(piece)
                    piece = ""
                out.append(ch)
            else:
                piece += ch
        if piece:
            out.append(piece)
    return out


def _lcs_length(peer, ours):
    """The length of the longest common subsequence, bit-parallel over `ours` (Hyyrö's recurrence)."""
    masks = {}
    for at, word in enumerate(ours):
        masks[word] = masks.get(word, 0) | (1 << at)
    full = (1 << len(ours)) - 1
    v = full
    for word in peer:
        u = v & masks.get(word, 0)
        v = ((v + u) | (v - u)) & full
    return len(ours) - bin(v).count("1")


def _greedy_length(peer, ours):
    """An in-order count for texts too long for the exact one: a peer word is taken at its next
    place in `ours` when the two words after it follow close behind."""
    positions = defaultdict(list)
    for at, word in enumerate(ours):
        positions[word].append(at)

    def after(word, cursor):
        places = positions.get(word)
        if not places:
            return None
        k = bisect.bisect_right(places, cursor)
        return places[k] if k < len(places) else None

    cursor, found = -1, 0
    for i, word in enumerate(peer):
        place = after(word, cursor)
        if place is None:
            continue
        near = place - cursor <= WINDOW
        if not near:
            probe, confirmed = place, True
            for follower in peer[i + 1:i + 3]:
                probe = after(follower, probe)
                if probe is None or probe - place > 50:
                    confirmed = False
                    break
            near = confirmed
        if near:
            cursor = place
            found += 1
    return found


def in_order_share(peer, ours):
    """The share of `peer`'s words that `ours` holds in the same order (1.0 for an empty peer)."""
    if not peer:
        return 1.0
    exact = len(peer) * len(ours) <= 4_000_000_000
    return (_lcs_length(peer, ours) if exact else _greedy_length(peer, ours)) / len(peer)


# ------------------------------------------------------------------ the peers

PANDOC_READERS = {"html": "html", "docbook": "docbook", "jats": "jats"}
CHROME = ("nav", "header", "footer", "aside", "form", "script", "style", "noscript", "iframe", "svg", "video",
          "audio", "img", "picture", "template", "button", "select", "textarea")
LANDMARKS = ("navigation", "banner", "contentinfo", "complementary", "search")


def _local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""


def _page_less_chrome(data):
    import lxml.html

    root = lxml.html.document_fromstring(data)
    doomed = [e for e in root.iter() if isinstance(e.tag, str) and (
        _local(e.tag).lower() in CHROME or e.get("aria-hidden") == "true" or e.get("role") in LANDMARKS)]
    for element in doomed:
        if element.getparent() is not None:
            element.drop_tree()
    return lxml.html.tostring(root, encoding="unicode")


def pandoc_text(pandoc, reader, data):
    source = _page_less_chrome(data) if reader == "html" else data.decode("utf-8", "replace")
    done = subprocess.run([pandoc, "-f", reader, "-t", "plain", "--wrap=none"], input=source.encode("utf-8"),
                          capture_output=True, check=True, timeout=600)
    # pandoc writes "step_title" for a reference to an untitled element: no text of the document.
    return PLACEHOLDER.sub(" ", done.stdout.decode("utf-8", "replace"))


def _texts(element, out, notes, skip=("note",)):
    """The texts under `element` in order into `out`, each skipped element's into `notes`."""
    if isinstance(element.tag, str) and _local(element.tag) in skip:
        notes.append(" ".join(element.itertext()))
        return
    if isinstance(element.tag, str) and element.text:
        out.append(element.text)
    for child in element:
        _texts(child, out, notes, skip)
        if child.tail:
            out.append(child.tail)


def tei_text(data):
    from lxml import etree

    root = etree.fromstring(data)
    out, notes = [], []
    for text in root.iter():
        if _local(text.tag) == "text" and not any(_local(a.tag) == "text" for a in text.iterancestors()):
            _texts(text, out, notes)
    return " ".join(out + notes)


def usx_text(data):
    from lxml import etree

    root = etree.fromstring(data)
    out, notes = [], []
    for element in root.iter():
        if _local(element.tag) in ("para", "cell") and not any(
                _local(a.tag) in ("para", "cell") for a in element.iterancestors()):
            _texts(element, out, notes)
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


def peer_words(kind, data, pandoc=None):
    """The peer's words of a document of `kind` (html, docbook, jats, tei, osis, usx) given as bytes."""
    if kind in PANDOC_READERS:
        return words(pandoc_text(pandoc, PANDOC_READERS[kind], data))
    return words({"tei": tei_text, "osis": osis_text, "usx": usx_text}[kind](data))


def document_words(document):
    """The words of an opened document: the text of its root's blocks."""
    return words(" ".join(v for v in document.values("/*::") if isinstance(v, str)))
