"""Peak resident memory over the file's size, per document format, on real
documents: the corpora's HTML, EPUB, DOCX, ODT, TEI, JATS and Markdown files
and a JSON file, each read whole in a child process through `text:` (and HTML,
TEI, JATS and Markdown through `tasvu:` as well), and a page of about 20 MB
written at bench time as sites write them (wrapper `div`s, unclosed
paragraphs, note calls, code as one `span` per token, inline SVG icons; see
nilvo-python/tests/peak_documents.py) on `text:`, `tasvu:` and the bare path,
once as written and once with an `<i>` left open in one paragraph of 50.

Small files say little about a ratio (the reading's fixed cost dominates), so
each document is also written larger where that keeps it real: an HTML page's
body and a Markdown text repeated to about 20 MB, the first paragraph (or
speech, or section) of a TEI, JATS, EPUB chapter, Word or OpenDocument body
written again after itself likewise, the package otherwise as it was. Prints, per file, its size, the wall time, the
growth of VmHWM over the interpreter with nilvo imported, and that growth
over the size (and, for a package, over its members' inflated size).

    python3 bench/peak_per_size.py [corpora folder] [--large MB,MB,...]

With --dsl (default card counts 400000,1000000) it reads instead DSL
dictionaries of that many four-line cards and as many one-line cards, on
tasvu: and text:.

With --shapes it reads instead the shapes whose readings once stood far from
their file, each built here: an EPUB of a few KB whose spine names one 100 KB
chapter 10,000 times and an HWPX whose manifest lists one section under 10,000
ids (on text:, under the default budget and under memory=256MiB), a PDF of
this machine's manual pages (groff's PostScript through ghostscript, about
20 MB; text: and the bare path) and an HTML page of about 20 MB in a zip and
in a zip in a zip (the bare path and text:).

With --large (default sizes 20,61,109) it reads instead real documents
joined to those sizes on text:, tasvu: and the bare path: every Markdown file
of /usr/share/doc, Debian's HTML manuals (their bodies in one page), TEI,
DocBook and JATS that pandoc writes from the Node.js manuals, an ELTeC
novel's body, each written again after itself, and the page as sites write
them at each size.

Runs the nilvo installed in the interpreter (the wheel); it asserts nothing.
Run it on a quiet machine.
"""

from __future__ import annotations

import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

from import_per_mib import CHILD, dsl_four_lines, dsl_one_line

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "nilvo-python" / "tests"))
from peak_documents import site_page  # noqa: E402

TARGET_BYTES = 20_000_000


def grown_html(page: str) -> str:
    head, body = page.split("<body", 1)
    open_end = body.index(">") + 1
    inner = body[open_end:].rsplit("</body>", 1)[0]
    return head + "<body" + body[:open_end] + inner * max(1, TARGET_BYTES // max(1, len(inner))) + "</body></html>"


def grown_xml_body(text: str, tags: tuple[str, ...], body: str = "<body") -> str | None:
    """The first of `tags` in the body, written again after itself to about 20 MB."""
    start = text.find(body)
    if start < 0:
        return None
    found = None
    for tag in tags:
        match = re.compile(rf"<{tag}[ >].*?</{tag}>", re.S).search(text, start)
        if match and (found is None or match.start() < found.start()):
            found = match
    if found is None:
        return None
    inner = found.group(0)
    return text[: found.end()] + inner * max(1, TARGET_BYTES // len(inner)) + text[found.end() :]


def grown_package(source: Path, target: Path, member_of, grow) -> bool:
    """A copy of the package with one member (the first `member_of` picks) grown by `grow`."""
    with zipfile.ZipFile(source) as src:
        names = [n for n in src.namelist() if member_of(n)]
        if not names:
            return False
        with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
            for info in src.infolist():
                data = src.read(info.filename)
                if info.filename == names[0]:
                    grown = grow(data.decode("utf-8"))
                    if grown is None:
                        return False
                    data = grown.encode("utf-8")
                method = zipfile.ZIP_STORED if info.filename == "mimetype" else zipfile.ZIP_DEFLATED
                out.writestr(info, data, method)
    return True


def inputs(corpora: Path, scratch: Path):
    site = scratch / "site.html"
    site.write_text(site_page(TARGET_BYTES), encoding="utf-8")
    yield "HTML, sites", str(site), ("text:", "tasvu:", "")
    italic = scratch / "site-italic.html"
    italic.write_text(site_page(TARGET_BYTES, italic_left_open=True), encoding="utf-8")
    yield "HTML, sites, <i> open", str(italic), ("text:", "tasvu:", "")
    for html in sorted((corpora / "html").glob("*.html"))[-4:]:
        yield "HTML", str(html), ("text:", "tasvu:")
        grown = scratch / ("grown-" + html.name)
        grown.write_text(grown_html(html.read_text(encoding="utf-8", errors="replace")), encoding="utf-8")
        yield "HTML, grown", str(grown), ("text:", "tasvu:")
    for epub in sorted((corpora / "epub").glob("*.epub")):
        yield "EPUB", str(epub), ("text:",)
        grown = scratch / ("grown-" + epub.name)
        chapter = lambda n: n.endswith(".xhtml") and "nav" not in n and "toc" not in n  # noqa: E731
        if grown_package(epub, grown, chapter, lambda t: grown_xml_body(t, ("p", "div", "section"))):
            yield "EPUB, grown", str(grown), ("text:",)
    for docx in sorted((corpora / "docx").glob("*.docx")):
        yield "DOCX", str(docx), ("text:", "tasvu:")
        grown = scratch / ("grown-" + docx.name)
        if grown_package(docx, grown, lambda n: n == "word/document.xml",
                         lambda t: grown_xml_body(t, ("w:p",), "<w:body")):
            yield "DOCX, grown", str(grown), ("text:", "tasvu:")
    for odt in sorted((corpora / "odt").glob("*.odt")):
        yield "ODT", str(odt), ("text:",)
        grown = scratch / ("grown-" + odt.name)
        if grown_package(odt, grown, lambda n: n == "content.xml",
                         lambda t: grown_xml_body(t, ("text:p", "text:h"), "<office:text")):
            yield "ODT, grown", str(grown), ("text:",)
    for label, folder, tags in (("TEI", "tei", ("p", "sp", "l")), ("JATS", "jats", ("p", "sec"))):
        for xml in sorted((corpora / folder).glob("*.xml"))[:2]:
            yield label, str(xml), ("text:", "tasvu:")
            grown = grown_xml_body(xml.read_text(encoding="utf-8", errors="replace"), tags)
            if grown is not None:
                path = scratch / ("grown-" + xml.name)
                path.write_text(grown, encoding="utf-8")
                yield label + ", grown", str(path), ("text:", "tasvu:")
    for md in sorted((corpora / "markdown").glob("*.md"))[:2]:
        yield "Markdown", str(md), ("text:", "tasvu:")
        text = md.read_text(encoding="utf-8")
        path = scratch / ("grown-" + md.name)
        path.write_text((text + "\n\n") * max(1, TARGET_BYTES // len(text)), encoding="utf-8")
        yield "Markdown, grown", str(path), ("text:", "tasvu:")
    json_path = scratch / "rows.json"
    json_path.write_text(
        "[" + ",".join(f'{{"id": {k}, "name": "row {k}", "tags": ["a", "b"]}}' for k in range(400_000)) + "]"
    )
    yield "JSON", str(json_path), ("",)


def repeated_to(head: str, inner: str, tail: str, size: int, cut: str | None = None) -> str:
    """`inner` written again after itself to about `size` bytes; with `cut`, ended at its last
    occurrence before the size (a block's start), else at a whole copy."""
    room = size - len(head.encode()) - len(tail.encode())
    grown = inner * max(1, -(-room // max(1, len(inner.encode()))))
    if cut is not None and len(grown) > room:
        end = grown.rfind(cut, 0, room)
        if end > 0:
            grown = grown[:end]
    return head + grown + tail


def split_body(text: str, open_tag: str, close_tag: str) -> tuple[str, str, str]:
    start = text.index(">", text.index(open_tag)) + 1
    end = text.rindex(close_tag)
    return text[:start], text[start:end], text[end:]


def well_formed(xml: str) -> str:
    """The text, or its repair where pandoc left a tag unclosed (its DocBook writes the manuals'
    "Array<string>" as a tag)."""
    from lxml import etree

    try:
        etree.fromstring(xml.encode())
        return xml
    except etree.XMLSyntaxError:
        root = etree.fromstring(xml.encode(), etree.XMLParser(recover=True, huge_tree=True))
        return '<?xml version="1.0" encoding="utf-8"?>\n' + etree.tostring(root, encoding="unicode")


def large_inputs(corpora: Path, scratch: Path, sizes: list[int]):
    """Real documents joined to each size, written into `scratch` one at a time."""
    docs = Path("/usr/share/doc")
    markdown = "\n\n".join(p.read_text(encoding="utf-8", errors="replace") for p in sorted(docs.rglob("*.md"))
                            if p.is_file())
    bodies = []
    for page in sorted(docs.rglob("*.html")):
        if page.is_file():
            found = re.search(r"<body[^>]*>(.*)</body>", page.read_text(encoding="utf-8", errors="replace"), re.S | re.I)
            if found:
                bodies.append(found.group(1))
    html = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>manuals</title></head><body>",
            "\n".join(bodies), "</body></html>")
    node = "".join(p.read_text(encoding="utf-8") for p in sorted((docs / "nodejs" / "api").glob("*.md")))
    source = scratch / "node.md"
    source.write_text(node, encoding="utf-8")
    written = {}
    for to, tags in (("tei", ("<body", "</body>")), ("docbook", ("<article", "</article>")),
                     ("jats", ("<body", "</body>"))):
        out = scratch / f"node.{to}.xml"
        subprocess.run(["pandoc", "-f", "gfm-raw_html", "-t", to, "-s", str(source), "-o", str(out)], check=True)
        written[to] = split_body(well_formed(out.read_text(encoding="utf-8")), *tags)
    novel = sorted((corpora / "tei").glob("eltec-*.xml"))
    shapes = [("Markdown, docs", "md", ("", markdown + "\n\n", "")), ("HTML, manuals", "html", html),
              ("TEI, pandoc", "xml", written["tei"]), ("DocBook, pandoc", "xml", written["docbook"]),
              ("JATS, pandoc", "xml", written["jats"])]
    if novel:
        shapes.append(("TEI, novel", "xml", split_body(novel[0].read_text(encoding="utf-8"), "<body", "</body>")))
    for label, extension, (head, inner, tail) in shapes:
        for mb in sizes:
            path = scratch / f"large.{extension}"
            cut = "\n\n#" if extension == "md" else None
            path.write_text(repeated_to(head, inner, tail, mb * 10**6, cut), encoding="utf-8")
            yield f"{label} {mb}", str(path), ("text:", "tasvu:", "")
            path.unlink()
    for mb in sizes:
        path = scratch / "site.html"
        path.write_text(site_page(mb * 10**6), encoding="utf-8")
        yield f"HTML, sites {mb}", str(path), ("text:", "tasvu:", "")
        path.unlink()


PROSE = "A long paragraph of a chapter that the package names again and again, read each time it is named. " * 5


def repeated_packages(scratch: Path):
    """An EPUB spine naming one chapter, an HWPX manifest listing one section, 10,000 times."""
    body = "".join(f"<p>{k}. {PROSE}</p>\n" for k in range(200))
    epub = scratch / "again.epub"
    with zipfile.ZipFile(epub, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        out.writestr("mimetype", "application/epub+zip", zipfile.ZIP_STORED)
        out.writestr("META-INF/container.xml", "<container><rootfiles><rootfile full-path='p.opf'/></rootfiles>"
                     "</container>")
        out.writestr("p.opf", "<package><manifest><item id='c' href='c.xhtml' media-type='application/xhtml+xml'/>"
                     "</manifest><spine>" + "<itemref idref='c'/>" * 10_000 + "</spine></package>")
        out.writestr("c.xhtml", f"<html xmlns='http://www.w3.org/1999/xhtml'><body>{body}</body></html>")
    hwpx = scratch / "again.hwpx"
    section = ('<hs:sec xmlns:hs="s" xmlns:hp="p">' +
               "".join(f'<hp:p paraPrIDRef="0"><hp:run><hp:t>{k}. {PROSE}</hp:t></hp:run></hp:p>' for k in range(200)) +
               "</hs:sec>")
    with zipfile.ZipFile(hwpx, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        out.writestr("mimetype", "application/hwp+zip", zipfile.ZIP_STORED)
        out.writestr("META-INF/container.xml", '<ocf:container xmlns:ocf="c"><ocf:rootfiles><ocf:rootfile '
                     'full-path="Contents/content.hpf"/></ocf:rootfiles></ocf:container>')
        out.writestr("Contents/content.hpf", '<opf:package xmlns:opf="o"><opf:manifest>' +
                     "".join(f'<opf:item id="s{i}" href="Contents/section0.xml"/>' for i in range(10_000)) +
                     "</opf:manifest></opf:package>")
        out.writestr("Contents/section0.xml", section)
    for label, path in (("EPUB, spine x10k", epub), ("HWPX, ids x10k", hwpx)):
        yield label, str(path), ("text:",), "", "//paragraph @| count"
        yield label, str(path), ("text:",), "?memory=256MiB", "//paragraph @| count"


def manual_pages_pdf(scratch: Path, megabytes: int = 20) -> Path | None:
    """This machine's manual pages, set by groff in batches, joined by ghostscript to about `megabytes`."""
    pages = sorted(Path("/usr/share/man/man1").glob("*.1.gz"))
    parts = []
    for start in range(0, len(pages), 300):
        source = b"".join(subprocess.run(["zcat", str(p)], capture_output=True).stdout for p in pages[start:start + 300])
        part = scratch / f"man{start}.ps"
        part.write_bytes(subprocess.run(["groff", "-man", "-Tps"], input=source, capture_output=True).stdout)
        parts.append(part)
        if sum(p.stat().st_size for p in parts) > megabytes * 10**6 * 1.6:
            break
    if not parts:
        return None
    pdf = scratch / "man.pdf"
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", str(pdf), *map(str, parts)],
                   check=True)
    for part in parts:
        part.unlink()
    return pdf


def shapes(corpora: Path, scratch: Path):
    yield from repeated_packages(scratch)
    pdf = manual_pages_pdf(scratch)
    if pdf is not None:
        yield "PDF, man pages", str(pdf), ("text:", ""), "", "//* @| count"
    page = sorted((corpora / "html").glob("*.html"))[-1]
    grown = scratch / "page.html"
    grown.write_text(grown_html(page.read_text(encoding="utf-8", errors="replace")), encoding="utf-8")
    flat, nested = scratch / "flat.zip", scratch / "nested.zip"
    with zipfile.ZipFile(flat, "w", zipfile.ZIP_DEFLATED) as out:
        out.write(grown, "page.html")
    with zipfile.ZipFile(nested, "w", zipfile.ZIP_DEFLATED) as out:
        out.write(flat, "inner.zip")
    yield "HTML, page", str(grown), ("", "text:"), "", "//* @| count"
    yield "HTML, in a zip", str(flat), ("", "text:"), "", "//* @| count"
    yield "HTML, zip in zip", str(nested), ("", "text:"), "", "//* @| count"


def dictionaries(scratch: Path, counts: list[int]):
    """DSL dictionaries of four-line and of one-line cards, written one at a time."""
    for label, make in (("DSL, 4-line", dsl_four_lines), ("DSL, 1-line", dsl_one_line)):
        for cards in counts:
            path = scratch / "cards.dsl"
            path.write_text(make(cards), encoding="utf-8")
            yield f"{label} {cards // 1000}k", str(path), ("tasvu:", "text:")
            path.unlink()


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("corpora", nargs="?", type=Path)
    parser.add_argument("--large", nargs="?", const="20,61,109", default=None)
    parser.add_argument("--dsl", nargs="?", const="400000,1000000", default=None)
    parser.add_argument("--shapes", action="store_true")
    args = parser.parse_args()
    sizes = [int(mb) for mb in args.large.split(",")] if args.large else None
    corpora = args.corpora or Path(__file__).resolve().parents[1] / "shared" / "corpora"
    if not corpora.is_dir():
        corpora = Path("/work/shared/corpora")
    with tempfile.TemporaryDirectory() as tmp:
        print(f"{'format':16} {'route':6} {'file':36} {'MiB':>6} {'inflated':>8} {'s':>6} {'peak MiB':>8} "
              f"{'/size':>7} {'/inflated':>9}  result")
        if args.shapes:
            found = shapes(corpora, Path(tmp))
        elif args.dsl:
            found = dictionaries(Path(tmp), [int(n) for n in args.dsl.split(",")])
        elif sizes is None:
            found = inputs(corpora, Path(tmp))
        else:
            found = large_inputs(corpora, Path(tmp), sizes)
        for label, path, routes, *given in found:
            # A shape may give the target's options and its query.
            suffix, asked = given if given else ("", None)
            mib = os.path.getsize(path) / 2**20
            inflated = mib
            if zipfile.is_zipfile(path):
                with zipfile.ZipFile(path) as package:
                    inflated = sum(info.file_size for info in package.infolist()) / 2**20
            for route in routes:
                query = asked or ("/* @| count" if route == "" else "//entry @| count" if args.dsl else "//* @| count")
                done = subprocess.run([sys.executable, "-c", CHILD, route + path + suffix, query], capture_output=True,
                                      text=True, timeout=900)
                if done.returncode != 0:
                    print(f"{label:16} {route:6} {Path(path).name[:36]:36} {mib:6.2f}  failed: {done.stderr[-200:]}")
                    continue
                took, peak, got = done.stdout.strip().split("\n", 2)
                peak_mib = int(peak) / 2**20
                print(f"{label:16} {route or 'bare':6} {(Path(path).name + suffix)[:36]:36} {mib:6.2f} {inflated:8.2f} "
                      f"{float(took):6.2f} {peak_mib:8.1f} {peak_mib / mib:7.1f} {peak_mib / inflated:9.1f}  "
                      f"{got[:40]}", flush=True)


if __name__ == "__main__":
    main()
