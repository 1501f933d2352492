"""Readings whose memory input controls, each run in a fresh interpreter that
reports its own peak: what was read past its bound is refused near it, by
name, and real documents the bounds once refused read."""

import pathlib
import re
import subprocess
import sys
import zipfile
import zlib

import pytest

from needs import missing, need_tool

NODE_MANUALS = pathlib.Path("/usr/share/doc/nodejs/api")

# The peak is the child's own high-water mark: ru_maxrss would start from its
# parent's, carried over the fork.
CHILD = """
import nilvo, sys
try:
    values = nilvo.open(sys.argv[1]).values(sys.argv[2])
    print("read", len(values), max((len(str(v)) for v in values), default=0))
except ValueError as e:
    print(e)
print(next(int(l.split()[1]) >> 10 for l in open("/proc/self/status") if l.startswith("VmHWM:")))
"""

# The first value a query gives, and the peak in MiB.
COUNT_CHILD = """
import nilvo, sys
print(nilvo.open(sys.argv[1]).values(sys.argv[2])[0])
print(next(int(l.split()[1]) >> 10 for l in open("/proc/self/status") if l.startswith("VmHWM:")))
"""


def read_in_child(directory, target, query="/*"):
    """What a fresh interpreter prints reading `target` in `directory`, and its peak in MiB."""
    ran = subprocess.run([sys.executable, "-c", CHILD, target, query], cwd=directory, capture_output=True, text=True,
                         timeout=600)
    assert ran.returncode == 0, (ran.returncode, ran.stderr[-2000:])
    said, peak = ran.stdout.splitlines()
    return said, int(peak)


def write_pdf(path, objects):
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    start = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, start)
    path.write_bytes(out)


def fonts_in_place(path, encoding):
    """500 fonts written in the page's resources, each naming one embedded
    Type 1 program whose encoding gives every code a ligature of 16,384 a's
    (50 KB compressed, 4 MiB of texts)."""
    name = b"_".join([b"a"] * 16384)
    clear = (b"%!PS-AdobeFont-1.0: P 001.000\n/FontName /P def\n/Encoding 256 array\n" +
             b"".join(b"dup %d /" % code + name + b" put\n" for code in range(256)) + b"readonly def\ncurrentfile eexec\n")
    program = zlib.compress(clear, 9)
    content = b"BT /F499 12 Tf 72 720 Td <41> Tj ET"
    fonts = b" ".join(b"/F%d << /Type /Font /Subtype /Type1 /BaseFont /P /FontDescriptor 6 0 R%s >>" % (i, encoding)
                      for i in range(500))
    write_pdf(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fonts +
        b" >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Filter /FlateDecode /Length1 %d /Length %d >>\nstream\n" % (len(clear), len(program)) + program +
        b"\nendstream",
        b"<< /Type /FontDescriptor /FontName /P /Flags 4 /FontFile 5 0 R >>"])


def test_fonts_written_in_place_share_their_programs_encoding_or_are_refused_at_the_font_bound(tmp_path):
    # Once 2 GB resident: neither cached nor charged, each a copy of the 4 MiB.
    fonts_in_place(tmp_path / "shared.pdf", b"")
    said, peak = read_in_child(tmp_path, "text:shared.pdf", "//line::")
    assert said == "read 1 16384"
    assert peak < 300
    # Each changing the encoding holds a copy of its own, charged as it is made.
    fonts_in_place(tmp_path / "changed.pdf", b" /Encoding << /Differences [1 /b] >>")
    said, peak = read_in_child(tmp_path, "text:changed.pdf", "//line::")
    assert said == "reading changed.pdf as PDF: the document's fonts hold more than 268435456 bytes"
    assert peak < 700


def test_one_line_of_list_markers_is_refused_at_the_depth_bound(tmp_path):
    # 19 KB once took 3 GB on //*, 39 KB ran out at 6 GiB.
    for markers in (9728, 19968):
        (tmp_path / "deep.md").write_text("- " * markers + "x\n")
        said, peak = read_in_child(tmp_path, "text:deep.md", "//*")
        assert said == ("reading deep.md as Markdown: document too deep: blocks nest at most 512 levels; "
                        "the block at line 1, column 513 opens one deeper")
        assert peak < 200


@pytest.mark.parametrize("name, text", [
    ("many.bib", lambda: "".join("@a{k%d,f=v}\n" % i for i in range(700_000))),  # 9 MiB of one-field entries
    ("lines.md", lambda: "\n" * (100 << 20)),
    ("lines.rst", lambda: "\n" * (100 << 20)),
    ("lines.usfm", lambda: "\\id GEN\n" + "\n" * (100 << 20)),
    ("body.xml", lambda: '<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body>' + "<p/>" * (25 << 20) +
     "</body></text></TEI>"),
], ids=["bibtex entries", "markdown lines", "rst lines", "usfm lines", "tei events"])
def test_what_an_import_makes_is_charged_as_it_is_made(tmp_path, name, text):
    # Once 730 MB, 1.7 GB, 1.7 GB, 3.8 GB and 611 MB resident under this budget.
    written = text()
    (tmp_path / name).write_text(written)
    said, peak = read_in_child(tmp_path, "tasvu:" + name + "?memory=64MiB")
    assert said == "importing " + name + " through gemsu: the document needs more than 67108864 bytes of memory"
    # The text itself is held beside the budget: about twice the budget on top.
    assert peak < (len(written) >> 20) + 200


def node_manuals():
    manuals = sorted(NODE_MANUALS.glob("*.md"))
    if not manuals:
        missing("the Node.js API manuals (/usr/share/doc/nodejs/api)", "the Debian package nodejs (scripts/deps.sh)")
    return "".join(path.read_text(encoding="utf-8") for path in manuals)


@pytest.mark.parametrize("megabytes", [28, 100])
def test_real_markdown_the_prescan_once_refused_reads_by_both_roads(tmp_path, megabytes):
    # The manuals joined to 28 MB were refused ("its parse needs more than
    # 2 GiB"); their parse holds about 10 bytes a byte.
    manuals = node_manuals()
    text = manuals * -(-(megabytes << 20) // len(manuals.encode()))
    (tmp_path / "manuals.md").write_text(text, encoding="utf-8")
    sections, _ = read_in_child(tmp_path, "text:manuals.md", "/section::title")
    headings, _ = read_in_child(tmp_path, "manuals.md", "//h1::")
    assert sections.startswith("read ") and int(sections.split()[1]) > 100
    assert sections.split()[1] == headings.split()[1]


def test_reference_links_with_their_definitions_at_the_end_read(tmp_path):
    # 1.9 MB: every "]" was charged a whole block of definitions.
    text = "".join("Paragraph %d mentions [item %d][r%d] and also [`fn%d()`][] in passing.\n\n" % (n, n, n % 6000, n % 6000)
                   for n in range(20000))
    text += "".join("[r%d]: https://example.com/items/%d\n[`fn%d()`]: https://example.com/api#fn%d\n" % (k, k, k, k)
                    for k in range(6000))
    (tmp_path / "refs.md").write_text(text)
    said, peak = read_in_child(tmp_path, "text:refs.md", "//ref::target")
    assert said.startswith("read 40000 ")
    assert peak < 300


@pytest.mark.parametrize("suffix, member, paragraph, routes", [
    ("docx", "word/document.xml", "w:p", ["text:", "tasvu:"]),
    ("odt", "content.xml", "text:p", ["text:"]),
])
def test_a_package_of_a_hundred_megabytes_reads_within_eight_times_its_text(tmp_path, suffix, member, paragraph,
                                                                            routes):
    # Their text and events once passed a fixed total of 256 MiB, far under
    # the memory budget, and were refused on text: past about 60 MB.
    pandoc = need_tool("pandoc", "pandoc")
    (tmp_path / "s.md").write_text("".join(f"Paragraph {k}.\n\n" for k in range(200)))
    subprocess.run([pandoc, "s.md", "-o", "s." + suffix], cwd=tmp_path, check=True)
    with zipfile.ZipFile(tmp_path / ("s." + suffix)) as source, \
         zipfile.ZipFile(tmp_path / ("big." + suffix), "w", zipfile.ZIP_DEFLATED) as out:
        for info in source.infolist():
            data = source.read(info.filename)
            if info.filename == member:
                text = data.decode()
                first = re.search(rf"<{paragraph}[ >].*?</{paragraph}>", text, re.S)
                copies = (100 << 20) // len(first.group(0))
                text = text[:first.end()] + first.group(0) * copies + text[first.end():]
                paragraphs = len(re.findall(rf"<{paragraph}[ >]", text))
                data = text.encode()
                inflated = len(data) >> 20
            out.writestr(info, data, zipfile.ZIP_STORED if info.filename == "mimetype" else zipfile.ZIP_DEFLATED)
    for route in routes:
        ran = subprocess.run([sys.executable, "-c", COUNT_CHILD, route + "big." + suffix, "//paragraph @| count"],
                             cwd=tmp_path, capture_output=True, text=True, timeout=600)
        assert ran.returncode == 0, (route, ran.stderr[-2000:])
        count, peak = ran.stdout.split()
        assert count == str(paragraphs), (route, count, paragraphs)
        assert int(peak) < 8 * inflated + 100, (route, peak, inflated)


def test_a_bibliography_of_a_hundred_thousand_entries_reads_within_eight_times_its_text(tmp_path):
    # Its import's whole tree was held beside its events and model: 17 times
    # its size.
    source = (pathlib.Path(__file__).parent / "data" / "markup_corpora" / "bibtex" / "biblatex-examples.bib").read_text()
    entries = len(re.findall(r"^@(?!string)", source, re.M))
    copies = 1000
    # Each copy's keys its own, as a bibliography joined from many would have them.
    text = "".join(re.sub(r"^(@(?!string)\w+\{)([^,]+),", rf"\g<1>\g<2>-{k},", source, flags=re.M)
                   for k in range(copies))
    (tmp_path / "big.bib").write_text(text)
    size = len(text.encode()) >> 20
    for route in ("text:", "tasvu:"):
        ran = subprocess.run([sys.executable, "-c", COUNT_CHILD, route + "big.bib", "//bib @| count"], cwd=tmp_path,
                             capture_output=True, text=True, timeout=600)
        assert ran.returncode == 0, (route, ran.stderr[-2000:])
        count, peak = ran.stdout.split()
        assert count == str(entries * copies), (route, count)
        assert int(peak) < 8 * size + 100, (route, peak, size)


def test_usfm_books_of_sixty_megabytes_read_within_five_times_their_text(tmp_path):
    # Every book's tree was held before conversion: 9 times their size; a book at a time, 3.
    folder = pathlib.Path(__file__).parent / "data" / "markup_corpora" / "usfm"
    source = "\n".join(path.read_text() for path in sorted(folder.glob("*.usfm"))) + "\n"
    copies = (60 << 20) // len(source.encode())
    (tmp_path / "one.usfm").write_text(source)
    (tmp_path / "big.usfm").write_text(source * copies)
    size = len(source.encode()) * copies >> 20
    for route in ("text:", "tasvu:"):
        counts = []
        for name in ("one.usfm", "big.usfm"):
            ran = subprocess.run([sys.executable, "-c", COUNT_CHILD, route + name, "//* @| count"], cwd=tmp_path,
                                 capture_output=True, text=True, timeout=600)
            assert ran.returncode == 0, (route, name, ran.stderr[-2000:])
            count, peak = ran.stdout.split()
            counts.append(int(count))
        assert counts[0] > 0 and counts[1] == counts[0] * copies, (route, counts)
        assert int(peak) < 5 * size + 60, (route, peak, size)


def test_org_of_sixty_megabytes_reads_on_tasvu_within_eight_times_its_text(tmp_path):
    # Its import's whole tree was held before conversion: over 10 times its size.
    source = (pathlib.Path(__file__).parent / "data" / "markup_corpora" / "org" / "doomemacs-vterm.org").read_text()
    copies = (60 << 20) // len(source.encode())
    (tmp_path / "one.org").write_text(source)
    (tmp_path / "big.org").write_text((source + "\n\n") * copies)
    size = (len(source.encode()) + 2) * copies >> 20
    counts = []
    for name in ("one.org", "big.org"):
        ran = subprocess.run([sys.executable, "-c", COUNT_CHILD, "tasvu:" + name, "//section @| count"], cwd=tmp_path,
                             capture_output=True, text=True, timeout=600)
        assert ran.returncode == 0, (name, ran.stderr[-2000:])
        count, peak = ran.stdout.split()
        counts.append(int(count))
    assert counts[0] > 0 and counts[1] == counts[0] * copies, counts
    assert int(peak) < 8 * size + 100, (peak, size)


# The child caps its address space past what it has mapped once nilvo is in,
# then reads: a reading that reserves far more than it holds is refused.
CAPPED_CHILD = """
import resource, sys
import nilvo
mapped = next(int(l.split()[1]) << 10 for l in open("/proc/self/status") if l.startswith("VmSize:"))
room = int(sys.argv[3])
resource.setrlimit(resource.RLIMIT_AS, (mapped + room, resource.RLIM_INFINITY))
try:
    print("read", nilvo.open(sys.argv[1]).values(sys.argv[2])[0])
except Exception as e:
    print(type(e).__name__, e)
"""


def package_records(count):
    """Records of a package list, as a package manager's status file holds them."""
    for i in range(count):
        yield {"Package": f"pkg{i}", "Status": "install ok installed", "Priority": "optional", "Section": "libs",
               "Installed-Size": str(100 + i % 900), "Maintainer": "Some One <one@example.org>",
               "Architecture": "amd64", "Version": f"1.{i}-2", "Depends": f"libc6 (>= 2.34), libfoo{i % 50}",
               "Description": f"a package of things number {i}"}


# Some 50 MB of each: read on the bare path within five times the file's size
# and 128 MiB of address space (the threads that read it included).
@pytest.mark.parametrize("name", ["status.json", "status.yaml", "status.xml"])
def test_the_bare_path_reads_structured_text_in_an_address_space_near_its_size(tmp_path, name):
    import json

    records = package_records(160_000)
    with open(tmp_path / name, "w", encoding="utf-8") as out:
        if name.endswith(".json"):
            json.dump(list(records), out)
        elif name.endswith(".yaml"):
            for record in records:
                out.write("- " + "\n  ".join(f"{k}: {json.dumps(v)}" for k, v in record.items()) + "\n")
        else:
            out.write("<packages>")
            for record in records:
                fields = "".join(f"<{k}>{v.replace('<', '&lt;').replace('>', '&gt;')}</{k}>" for k, v in record.items())
                out.write(f"<package>{fields}</package>\n")
            out.write("</packages>")
    size = (tmp_path / name).stat().st_size
    assert size > 40 << 20, size
    query = "/packages/package @| count" if name.endswith(".xml") else "/* @| count"
    ran = subprocess.run([sys.executable, "-c", CAPPED_CHILD, name, query, str(5 * size + (128 << 20))],
                         cwd=tmp_path, capture_output=True, text=True, timeout=600)
    assert ran.returncode == 0, ran.stderr[-2000:]
    assert ran.stdout.split("\n")[0] == "read 160000", ran.stdout


def prose_page(paragraphs):
    """A page of prose paragraphs, each with a link and an emphasis."""
    words = "the reading of a nested archive should cost what its flat form costs and no more than that".split()
    body = "".join("<p>%s <a href='#n%d'>note %d</a> and <em>%s</em>.</p>\n" %
                   (" ".join(words[(k + j) % len(words)] for j in range(24)), k, k, words[k % len(words)])
                   for k in range(paragraphs))
    return "<html><head><title>t</title></head><body><div class='main'>" + body + "</div></body></html>"


def test_a_page_in_a_zip_in_a_zip_reads_as_it_does_in_one_zip(tmp_path):
    # Each level of archives kept an id of its own for every node a walk
    # reached: the nested page cost its flat reading and 1.1 times its size again.
    page = prose_page(60_000)
    size = len(page) >> 20
    (tmp_path / "page.html").write_text(page)
    with zipfile.ZipFile(tmp_path / "flat.zip", "w", zipfile.ZIP_DEFLATED) as out:
        out.write(tmp_path / "page.html", "page.html")
    with zipfile.ZipFile(tmp_path / "nested.zip", "w", zipfile.ZIP_DEFLATED) as out:
        out.write(tmp_path / "flat.zip", "inner.zip")
    peaks = {}
    for name, query in (("flat.zip", "/page.html//p @| count"), ("nested.zip", "/inner.zip/page.html//p @| count"),
                        ("text:nested.zip", "/inner.zip/page.html//paragraph @| count")):
        ran = subprocess.run([sys.executable, "-c", COUNT_CHILD, name, query], cwd=tmp_path, capture_output=True,
                             text=True, timeout=600)
        assert ran.returncode == 0, (name, ran.stderr[-2000:])
        count, peak = ran.stdout.split()
        assert count == "60000", (name, count)
        peaks[name] = int(peak)
    assert peaks["nested.zip"] <= peaks["flat.zip"] * 1.05 + 2, peaks
    assert peaks["nested.zip"] < 8 * size + 60, (peaks, size)
    assert peaks["text:nested.zip"] < 8 * size + 60, (peaks, size)


def manual_pages(pages, seed=7):
    """Manual pages in the man macros: a name, synopsis, options and prose, the words drawn from a seed."""
    import random
    words = ("file directory option print list show read write default value output input mode name line "
             "the a of to with when each every given is are not only").split()
    draw = random.Random(seed)
    out = []
    for k in range(pages):
        sentence = lambda n: " ".join(draw.choice(words) for _ in range(n)).capitalize() + "."
        out.append(f'.TH TOOL{k} 1 "2026" "tools" "User Commands"\n.SH NAME\ntool{k} \\- {sentence(6)}\n'
                   f".SH SYNOPSIS\n.B tool{k}\n[\\fIOPTION\\fR]... [\\fIFILE\\fR]...\n.SH DESCRIPTION\n" +
                   "".join(f".PP\n{' '.join(sentence(14) for _ in range(6))}\n" for _ in range(4)) +
                   ".SH OPTIONS\n" + "".join(f".TP\n\\fB\\-\\-{draw.choice(words)}\\fR\n{sentence(18)}\n"
                                             for _ in range(12)))
    return "".join(out)


def test_a_pdf_of_manual_pages_reads_its_lines_within_eight_times_its_size(tmp_path):
    # Ghostscript's PDF of 2,400 manual pages from groff's PostScript. Every
    # page's lines, pieces and segments were held until the last page was
    # read, and the document (its bytes and objects) until the tree was built:
    # 12 times the file past the reading's fixed cost; now 7.4.
    groff = need_tool("groff", "groff")
    ps2pdf = need_tool("ps2pdf", "ghostscript")
    for name, pages in (("one", 1), ("many", 2400)):
        (tmp_path / f"{name}.man").write_text(manual_pages(pages))
        with open(tmp_path / f"{name}.ps", "wb") as out:
            subprocess.run([groff, "-man", "-Tps", f"{name}.man"], cwd=tmp_path, stdout=out, check=True)
        subprocess.run([ps2pdf, f"{name}.ps", f"{name}.pdf"], cwd=tmp_path, check=True)
    size = (tmp_path / "many.pdf").stat().st_size / (1 << 20)
    assert size > 4, size
    peaks = {}
    for name in ("one", "many"):
        ran = subprocess.run([sys.executable, "-c", COUNT_CHILD, f"text:{name}.pdf", "//line @| count"],
                             cwd=tmp_path, capture_output=True, text=True, timeout=600)
        assert ran.returncode == 0, (name, ran.stderr[-2000:])
        count, peak = ran.stdout.split()
        assert int(count) > 0, name
        peaks[name] = int(peak)
    # Past what one page costs (the libraries, the interpreter), the reading
    # grows by at most eight times the file.
    assert peaks["many"] - peaks["one"] <= 8 * size, (peaks, size)
