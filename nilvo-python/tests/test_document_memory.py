"""What a library builds from a document is charged to the reading's memory
budget as it builds: the HTML5 parser's tree, the XML of packages, members
inflated from archives. Each reproducer runs in a child under a capped address
space and must be refused with the budget's message and exit normally, never
abort."""

from __future__ import annotations

import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

from needs import need_tool

CORPORA = Path(__file__).resolve().parents[2] / "shared" / "corpora"
if not CORPORA.is_dir():
    CORPORA = Path("/work/shared/corpora")

# The child: the address space capped first, then the query; it prints the
# refusal (or the result) and the growth of its peak resident memory in MiB.
CHILD = """
import resource, sys
cap = int(sys.argv[3])
if cap:
    resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
def hwm():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) // 1024
import nilvo
base = hwm()
target, query = sys.argv[1], sys.argv[2]
try:
    got = nilvo.open(target).values(query) if query else nilvo.open(target)
    print("read", got if query else "")
except Exception as error:
    print("refused", error)
print(hwm() - base)
"""

FOUR_GIB = 4 << 30
MANY_P = "<html><body>" + "<p>a" * 20_000_000


def run_child(cwd: Path, target: str, query: str, cap: int = FOUR_GIB) -> tuple[str, int]:
    done = subprocess.run(
        [sys.executable, "-c", CHILD, target, query, str(cap)], cwd=cwd, capture_output=True, text=True, timeout=600
    )
    assert done.returncode == 0, done.stderr[-2000:]
    *said, peak = done.stdout.strip().split("\n")
    return "\n".join(said), int(peak)


@pytest.fixture(scope="module")
def many_paragraphs(tmp_path_factory) -> Path:
    folder = tmp_path_factory.mktemp("many")
    (folder / "many.html").write_text(MANY_P, encoding="utf-8")
    with zipfile.ZipFile(folder / "x.zip", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        out.write(folder / "many.html", "many.html")
    assert (folder / "x.zip").stat().st_size < 100_000
    return folder


# 80 MB of "<p>a", as a file and as a 78 KB zip's member, on every route that
# reads it: the parse stops at the budget instead of filling the address
# space, and the run fails naming the document.
@pytest.mark.parametrize(
    "target,query,refusal",
    [
        ("text:x.zip", "/many.html//* @| count", "many.html: the document needs more than 2147483648 bytes of memory"),
        ("x.zip", "/many.html//p @| count", "many.html: the document needs more than 2147483648 bytes of memory"),
        ("text:many.html", "//* @| count", "reading many.html as HTML: the document needs more than 2147483648 bytes"),
        ("many.html", "//p @| count", "reading many.html as HTML: the document needs more than 2147483648 bytes"),
    ],
)
def test_many_paragraphs_are_refused_within_the_budget(many_paragraphs, target, query, refusal):
    said, peak = run_child(many_paragraphs, target, query)
    assert said.startswith("refused"), said
    assert refusal in said, said
    assert peak < 3 << 10, peak


def test_an_epub_chapter_of_many_paragraphs_is_refused_within_its_budget(tmp_path):
    need_tool("pandoc", "pandoc")
    (tmp_path / "book.md").write_text("# One\n\nA chapter.\n", encoding="utf-8")
    subprocess.run(["pandoc", "book.md", "-o", "small.epub"], cwd=tmp_path, check=True, timeout=120)
    # The book pandoc wrote, its chapter's body replaced by 80 MB of paragraphs.
    with zipfile.ZipFile(tmp_path / "small.epub") as src, zipfile.ZipFile(
        tmp_path / "book.epub", "w", zipfile.ZIP_DEFLATED, compresslevel=9
    ) as out:
        chapters = [n for n in src.namelist() if n.endswith(".xhtml") and "ch0" in n]
        assert chapters, src.namelist()
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == chapters[0]:
                head = data.decode("utf-8").split("<body", 1)[0]
                data = (head + "<body>" + "<p>a" * 20_000_000 + "</body></html>").encode("utf-8")
            out.writestr(info, data, zipfile.ZIP_STORED if info.filename == "mimetype" else zipfile.ZIP_DEFLATED)
    assert (tmp_path / "book.epub").stat().st_size < 1 << 20
    said, _ = run_child(tmp_path, "text:book.epub", "")
    assert said.startswith("refused"), said
    assert "bytes of memory" in said or "the document passes" in said, said


def test_a_page_through_tasvu_is_refused_within_a_small_budget(tmp_path):
    # Real HTML, its body written again and again: 53 MB.
    page = (CORPORA / "html" / "readability-wikipedia-3.html").read_text(encoding="utf-8")
    head, body = page.split("<body", 1)
    body = body.split(">", 1)[1].rsplit("</body>", 1)[0]
    copies = 53_000_000 // len(body) + 1
    (tmp_path / "big.html").write_text(head + "<body>" + body * copies + "</body></html>", encoding="utf-8")
    said, peak = run_child(tmp_path, "tasvu:big.html?memory=16MiB", "//paragraph @| count")
    assert said.startswith("refused"), said
    assert "the document needs more than 16777216 bytes of memory" in said, said
    assert peak < 100, peak


def test_many_paragraphs_through_tasvu_are_refused_at_the_default(tmp_path):
    # Twenty million paragraphs: ten million read in about 1.3 GiB, under the default.
    (tmp_path / "many.html").write_text("<html><body>" + "<p>a" * 20_000_000, encoding="utf-8")
    said, peak = run_child(tmp_path, "tasvu:many.html", "//paragraph @| count")
    assert said.startswith("refused"), said
    assert "the document needs more than 2147483648 bytes of memory" in said, said
    assert peak < 3 << 10, peak


def test_a_dictionary_reads_under_a_budget_a_little_over_its_peak(tmp_path):
    # The entries' list is made at its size and the tree is finished before
    # the model is built: no regrowth is asked of either, and a card's closings
    # are not counted again. A budget a little over what the reading really
    # holds reads it; one well under it is still refused.
    cards = 60_000
    (tmp_path / "cards.dsl").write_text(
        '#NAME "Cards"\n\n' + "".join(f"word{k}\n\t[trn]meaning {k}[/trn]\n" for k in range(cards)), encoding="utf-8")
    said, peak = run_child(tmp_path, "tasvu:cards.dsl", "//entry @| count")
    assert said == f"read [{cards}]", said
    said, _ = run_child(tmp_path, f"tasvu:cards.dsl?memory={peak * 11 // 10}MiB", "//entry @| count")
    assert said == f"read [{cards}]", (said, peak)
    said, _ = run_child(tmp_path, f"tasvu:cards.dsl?memory={peak // 2}MiB", "//entry @| count")
    assert said.startswith("refused") and "bytes of memory" in said, (said, peak)


def test_a_word_document_of_many_empty_paragraphs_is_refused_near_its_budget(tmp_path):
    need_tool("pandoc", "pandoc")
    (tmp_path / "doc.md").write_text("One paragraph.\n", encoding="utf-8")
    subprocess.run(["pandoc", "doc.md", "-o", "small.docx"], cwd=tmp_path, check=True, timeout=120)
    # The document pandoc wrote, its body holding 250 MB of empty paragraphs.
    with zipfile.ZipFile(tmp_path / "small.docx") as src, zipfile.ZipFile(
        tmp_path / "b.docx", "w", zipfile.ZIP_DEFLATED, compresslevel=9
    ) as out:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "word/document.xml":
                text = data.decode("utf-8")
                at = text.index("<w:body>") + len("<w:body>")
                data = (text[:at] + "<w:p/>" * (250_000_000 // 6) + text[at:]).encode("utf-8")
            out.writestr(info, data)
    said, peak = run_child(tmp_path, "tasvu:b.docx?memory=256MiB", "//paragraph @| count")
    assert said.startswith("refused"), said
    assert "the document needs more than 268435456 bytes of memory" in said, said
    assert peak < 700, peak


@pytest.mark.parametrize("name", ["line.md", "line.rst"])
def test_one_long_line_is_refused_before_its_characters_are_made(tmp_path, name):
    # 40 MiB on one line: its characters (four bytes each) are asked of the
    # budget before they are made, not refused after them at eleven times it.
    (tmp_path / name).write_text("word " * (40 * 2**20 // 5), encoding="utf-8")
    said, peak = run_child(tmp_path, f"tasvu:{name}?memory=64MiB", "/* @| count")
    assert said.startswith("refused"), said
    assert "the document needs more than 67108864 bytes of memory" in said, said
    assert peak < 200, peak


def test_an_archive_member_whose_tree_passes_the_address_space_is_refused_clearly(tmp_path):
    # 160 MB of empty elements in a 150 KB zip, read by its bare path under a 1.5 GB address space: the room
    # its tree is given up front is not there, and the run fails naming the member, never a bare MemoryError.
    with zipfile.ZipFile(tmp_path / "tags.zip", "w", zipfile.ZIP_DEFLATED) as out:
        out.writestr("m.xml", "<r>" + "<a/>" * 40_000_000 + "</r>")
    said, _ = run_child(tmp_path, "tags.zip", "/m.xml/* @| count", cap=1_500_000_000)
    assert said.startswith("refused"), said
    assert "m.xml" in said and "the document needs more" in said, said
