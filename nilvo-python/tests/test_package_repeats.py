"""A package whose references name one member again and again (an EPUB's
spine naming one chapter, an HWPX manifest listing one section under many
ids) reads that member once per reference: each reading is charged to the
reading's memory budget, so the package is refused near the budget instead
of holding many times it. Each reading runs in a child that reports the
growth of its peak over the interpreter with nilvo imported."""

from __future__ import annotations

import subprocess
import sys
import zipfile

import pytest

from hwpx_files import paragraph, section

CHILD = """
import sys
def hwm():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) >> 10
import nilvo
base = hwm()
try:
    print("read", nilvo.open(sys.argv[1]).values(sys.argv[2]))
except ValueError as error:
    print(error)
print(hwm() - base)
"""

PROSE = "A long paragraph of a chapter that the package names again and again, read each time it is named. " * 5


def run_child(cwd, target, query):
    ran = subprocess.run([sys.executable, "-c", CHILD, target, query], cwd=cwd, capture_output=True, text=True,
                         timeout=600)
    assert ran.returncode == 0, ran.stderr[-2000:]
    said, peak = ran.stdout.strip().rsplit("\n", 1)
    return said, int(peak)


def write_epub(path, times):
    body = "".join(f"<p>{k}. {PROSE}</p>\n" for k in range(200))  # about 100 KB
    chapter = ("<?xml version='1.0' encoding='utf-8'?><html xmlns='http://www.w3.org/1999/xhtml'><head><title>c"
               f"</title></head><body>{body}</body></html>")
    package = ("<?xml version='1.0' encoding='utf-8'?><package xmlns='http://www.idpf.org/2007/opf' version='3.0'>"
               "<metadata xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title>Again</dc:title></metadata><manifest>"
               "<item id='c' href='c.xhtml' media-type='application/xhtml+xml'/></manifest><spine>" +
               "<itemref idref='c'/>" * times + "</spine></package>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        out.writestr("mimetype", "application/epub+zip", zipfile.ZIP_STORED)
        out.writestr("META-INF/container.xml", "<?xml version='1.0'?><container version='1.0' "
                     "xmlns='urn:oasis:names:tc:opendocument:xmlns:container'><rootfiles><rootfile "
                     "full-path='OPS/p.opf' media-type='application/oebps-package+xml'/></rootfiles></container>")
        out.writestr("OPS/p.opf", package)
        out.writestr("OPS/c.xhtml", chapter)
    return "OPS/c.xhtml", 200


def write_hwpx(path, times):
    text = section("".join(paragraph(f"<hp:t>{k}. {PROSE}</hp:t>") for k in range(200)))
    items = "".join(f'<opf:item id="s{i}" href="Contents/section0.xml"/>' for i in range(times))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        out.writestr("mimetype", "application/hwp+zip", zipfile.ZIP_STORED)
        out.writestr("META-INF/container.xml", '<ocf:container xmlns:ocf="c"><ocf:rootfiles><ocf:rootfile '
                     'full-path="Contents/content.hpf" media-type="application/hwpml-package+xml"/></ocf:rootfiles>'
                     "</ocf:container>")
        out.writestr("Contents/content.hpf", f'<opf:package xmlns:opf="o"><opf:metadata/><opf:manifest>{items}'
                     "</opf:manifest></opf:package>")
        out.writestr("Contents/section0.xml", text)
    return "Contents/section0.xml", 200


@pytest.mark.parametrize("name, write", [("again.epub", write_epub), ("again.hwpx", write_hwpx)],
                         ids=["epub spine", "hwpx manifest"])
@pytest.mark.parametrize("budget", [64, 256])
def test_a_member_named_ten_thousand_times_is_refused_near_the_budget(tmp_path, name, write, budget):
    # Once 4 GB resident under the 2 GiB budget: 1 GB of text from a package of a few KB.
    member, _ = write(tmp_path / name, 10_000)
    assert (tmp_path / name).stat().st_size < 64 << 10
    said, peak = run_child(tmp_path, f"text:{name}?memory={budget}MiB", "//paragraph @| count")
    assert said.startswith("reading " + name + ": as "), said
    assert f"member {member}: " in said and str(budget << 20) in said, said
    assert peak <= budget * 1.25, (peak, budget)


@pytest.mark.parametrize("name, write", [("again.epub", write_epub), ("again.hwpx", write_hwpx)],
                         ids=["epub spine", "hwpx manifest"])
def test_a_member_named_a_few_times_reads_each_time_within_the_budget(tmp_path, name, write):
    # What the budget holds is read, every reference in its place.
    _, paragraphs = write(tmp_path / name, 20)
    said, peak = run_child(tmp_path, f"text:{name}?memory=64MiB", "//paragraph @| count")
    assert said == f"read [{20 * paragraphs}]", said
    assert peak <= 64 * 1.25, peak
