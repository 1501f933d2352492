"""Every Markdown file of the system's documentation tree joined, as a user
joins a manual set: the parse's memory is counted as the parser asks for it,
so a text the line scan over-counts reads wherever its parse fits."""

import pathlib

from needs import missing
from test_memory_bounds import read_in_child

DOCUMENTATION = pathlib.Path("/usr/share/doc")


def documentation_tree():
    files = sorted(DOCUMENTATION.rglob("*.md"))
    if len(files) < 50:
        missing("the Markdown documentation under /usr/share/doc", "the Debian packages of scripts/deps.sh")
    return "\n\n".join(path.read_text(encoding="utf-8", errors="replace") for path in files)


def test_the_joined_documentation_tree_reads_by_every_road(tmp_path):
    # 72 MB: the line scan put its parse past 2 GiB, and text: and the bare
    # path refused it ("its parse needs more than 2 GiB of memory"); the parse
    # holds about 15 bytes a byte.
    tree = documentation_tree()
    text = tree * max(1, 72_000_000 // len(tree.encode()))
    (tmp_path / "docs.md").write_text(text, encoding="utf-8")
    size_mib = len(text.encode()) >> 20
    sections, text_peak = read_in_child(tmp_path, "text:docs.md", "/section::title")
    headings, bare_peak = read_in_child(tmp_path, "docs.md", "//h1::")
    imported, _ = read_in_child(tmp_path, "tasvu:docs.md", "/* @| count")
    assert sections.startswith("read ") and int(sections.split()[1]) > 1000, sections
    assert sections.split()[1] == headings.split()[1], (sections, headings)
    assert imported.startswith("read 1 "), imported
    # The parse alone holds about 15 bytes a byte; what reads it stays near.
    assert text_peak < 30 * size_mib and bare_peak < 30 * size_mib, (text_peak, bare_peak, size_mib)
