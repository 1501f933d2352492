"""How much of a peer's reading of a document the module's text holds: the
peer's words (lower-cased runs of letters and digits, each CJK ideograph a
word of its own) and the share of them found in the module's text in the
same order. The peers: pdftotext for PDF, pandoc's document tree for the
formats it reads (notes at the end; math, raw passages and image
descriptions left out), antiword for Word 97 (catdoc where antiword gives
up), and the package's own text elements for HWPX and OFD."""

import collections
import difflib
import json
import re
import subprocess
import unicodedata
import zipfile
import xml.etree.ElementTree as ET

IDEOGRAPH = re.compile("([\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\U00020000-\U0003134f])")
WORD = re.compile(r"[^\W_]+")


def words(text):
    text = unicodedata.normalize("NFKC", text).lower()
    return WORD.findall(IDEOGRAPH.sub(r" \1 ", text))


def share(ours, peer, ordered=True):
    """The share of the peer's words that our words hold (in order, unless
    `ordered` is false); 1.0 when the peer has none."""
    a, b = words(peer), words(ours)
    if not a:
        return 1.0
    if not ordered:
        found = collections.Counter(b)
        return sum(min(n, found[w]) for w, n in collections.Counter(a).items()) / len(a)
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    return sum(block.size for block in matcher.get_matching_blocks()) / len(a)


def module_text(doc):
    """The root's blocks' text of an opened document."""
    return "\n".join(str(v) for v in doc.values("/*::") if v is not None)


# pandoc's document tree: the words of each block in order, notes kept to the end.
PANDOC_READER = {"docx": "docx", "odt": "odt", "epub": "epub", "rtf": "rtf", "latex": "latex",
                 "markdown": "markdown", "html": "html"}


def _pandoc_walk(node, out, notes):
    if isinstance(node, list):
        for item in node:
            _pandoc_walk(item, out, notes)
        return
    if not isinstance(node, dict):
        return
    kind, content = node.get("t"), node.get("c")
    if kind in ("Math", "RawInline", "RawBlock"):
        return
    if kind == "Str":
        out.append(content)
    elif kind in ("Space", "SoftBreak", "LineBreak"):
        out.append(" ")
    elif kind == "Code":
        out.append(" " + content[1] + " ")
    elif kind == "CodeBlock":
        out.append("\n" + content[1] + "\n")
    elif kind == "Image":
        return
    elif kind == "Note":
        inner = []
        _pandoc_walk(content, inner, notes)
        notes.append("".join(inner))
    elif kind in ("Link",):
        _pandoc_walk(content[1], out, notes)
    else:
        _pandoc_walk(content, out, notes)
        if kind in ("Para", "Plain", "Header", "Div"):
            out.append("\n")


def pandoc_text(path, reader, pandoc="pandoc", source=None):
    """pandoc's words of the file (or of `source`, the bytes given for it)."""
    args = [pandoc, "-f", reader, "-t", "json"]
    run = subprocess.run(args + ([] if source is not None else [str(path)]), input=source,
                         capture_output=True, check=True)
    tree = json.loads(run.stdout)
    out, notes = [], []
    _pandoc_walk(tree["blocks"], out, notes)
    return "".join(out) + "\n" + "\n".join(notes)


CHROME_TAGS = {"nav", "header", "footer", "aside", "form", "img", "picture", "video", "audio", "iframe", "svg",
               "canvas", "object", "embed", "script", "style", "noscript", "template"}
CHROME_ROLES = {"navigation", "banner", "contentinfo", "complementary", "search"}


def page_less_chrome(path):
    """The page's HTML with its chrome taken out, for pandoc to read."""
    import lxml.html

    data = open(path, "rb").read()
    # pandoc reads UTF-8; a page that names another charset is decoded by it first
    named = re.search(rb"<meta[^>]*charset=[\"']?([\w-]+)", data[:4096], re.I)
    try:
        text = data.decode(named.group(1).decode() if named else "utf-8", errors="replace")
    except LookupError:
        text = data.decode("utf-8", errors="replace")
    root = lxml.html.fromstring(text)
    for el in list(root.iter()):
        if not isinstance(el.tag, str):
            continue
        tag = el.tag.lower()
        if (tag in CHROME_TAGS or el.get("aria-hidden") == "true" or (el.get("role") or "").lower() in CHROME_ROLES) \
                and el.getparent() is not None:
            el.drop_tree()
    return lxml.html.tostring(root, encoding="utf-8")


def pdftotext_text(path, pdftotext="pdftotext"):
    return subprocess.run([pdftotext, "-enc", "UTF-8", str(path), "-"], capture_output=True, check=True,
                          text=True).stdout


def word97_text(path, antiword="antiword", catdoc="catdoc"):
    run = subprocess.run([antiword, "-m", "UTF-8.txt", "-w", "0", str(path)], capture_output=True, text=True)
    if run.returncode == 0 and run.stdout.strip():
        return run.stdout
    return subprocess.run([catdoc, "-d", "utf-8", str(path)], capture_output=True, check=True, text=True).stdout


def _local(tag):
    return tag.rsplit("}", 1)[-1]


def _texts(root, name, skip=()):
    """The text of every element called `name`, in document order, outside elements named in `skip`."""
    out = []

    def walk(el):
        tag = _local(el.tag)
        if tag in skip:
            return
        if tag == name:
            out.append("".join(el.itertext()))
            return
        for child in el:
            walk(child)

    walk(root)
    return out


def hwpx_text(path):
    """hp:t of the sections in spine order, headers and footers left out."""
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        sections = []
        if "Contents/content.hpf" in names:
            opf = ET.fromstring(z.read("Contents/content.hpf"))
            items = {i.get("id"): i.get("href") for i in opf.iter() if _local(i.tag) == "item"}
            for ref in (r for r in opf.iter() if _local(r.tag) == "itemref"):
                href = items.get(ref.get("idref"), "")
                if re.search(r"section\d+\.xml$", href) and href in names:
                    sections.append(href)
        if not sections:
            sections = sorted((n for n in names if re.fullmatch(r"Contents/section\d+\.xml", n)),
                              key=lambda n: int(re.search(r"\d+", n).group()))
        out = []
        for name in sections:
            out += _texts(ET.fromstring(z.read(name)), "t", skip=("header", "footer"))
    return "\n".join(out)


def ofd_text(path):
    """TextCode of the pages in Document.xml order."""
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        root = ET.fromstring(z.read("OFD.xml"))
        out = []
        for docroot in (e.text.strip().lstrip("/") for e in root.iter() if _local(e.tag) == "DocRoot" and e.text):
            base = docroot.rsplit("/", 1)[0] + "/" if "/" in docroot else ""
            doc = ET.fromstring(z.read(docroot))
            for page in (p for p in doc.iter() if _local(p.tag) == "Page"):
                loc = (page.get("BaseLoc") or "").lstrip("/")
                name = loc if loc in names else base + loc
                if name in names:
                    out += _texts(ET.fromstring(z.read(name)), "TextCode")
    return "\n".join(out)


def peer_text(path, fmt):
    """The peer's text of a corpus document of format `fmt`; and whether its order counts."""
    if fmt == "pdf":
        return pdftotext_text(path), True
    if fmt == "doc":
        return word97_text(path), True
    if fmt == "hwpx":
        return hwpx_text(path), True
    if fmt == "ofd":
        return ofd_text(path), False
    if fmt == "html":
        return pandoc_text(path, "html", source=page_less_chrome(path)), True
    return pandoc_text(path, PANDOC_READER[fmt]), True
