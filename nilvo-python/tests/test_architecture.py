"""ARCHITECTURE.md stays a map a newcomer can follow: every path it names is in
the tree, every identifier it names is still written in some source file, and
the page keeps to its size."""

import os
import pathlib
import re

TOP = pathlib.Path(__file__).resolve().parents[2]
GUIDE = TOP / "ARCHITECTURE.md"
LIMIT = 15 * 1024
OWNS_WORDS = 25

SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".c", ".py", ".pyi", ".cmake", ".case", ".txt", ".sh", ".map"}
SKIPPED_DIRS = {"build", "third_party", "node_modules", "__pycache__"}
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
PATH = re.compile(r"[A-Za-z0-9_.*<>-]+(/[A-Za-z0-9_.*<>-]*)+")


def spans(text):
    return re.findall(r"`([^`\n]+)`", text)


def source_words():
    """Every identifier written in the tree's sources and scripts."""
    words = set()
    for folder, dirs, files in os.walk(TOP):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d not in SKIPPED_DIRS]
        for name in files:
            path = pathlib.Path(folder, name)
            if path.suffix in SOURCE_SUFFIXES or path.parent.name == "scripts":
                words.update(IDENTIFIER.findall(path.read_text(encoding="utf-8", errors="replace")))
    return words


def path_exists(span):
    """A named path from the top or inside a package (`src/exec/eval`), a `*`
    or `<name>` part standing for any name."""
    pattern = re.sub(r"<[^>]*>", "*", span.rstrip("/"))
    return any(any(TOP.glob(above + pattern)) for above in ("", "*/", "*/*/"))


def test_every_path_the_guide_names_is_in_the_tree():
    gone = [s for s in spans(GUIDE.read_text()) if PATH.fullmatch(s) and not path_exists(s)]
    assert gone == []


def test_every_identifier_the_guide_names_is_in_the_sources():
    words = source_words()
    named = set()
    for span in spans(GUIDE.read_text()):
        # A call or a scoped name (`on_call<&zscore_command>`, `GemsuBlock::Node`) names each of its parts.
        if PATH.fullmatch(span) or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_:<>&]*(\(\))?", span):
            continue
        named.update(IDENTIFIER.findall(span))
    gone = sorted(name for name in named if name not in words)
    assert gone == []


def test_the_guide_is_a_map():
    text = GUIDE.read_text()
    assert len(text.encode()) <= LIMIT
    long_cells = []
    for line in text.splitlines():
        if line.startswith("| `"):
            owns = line.split("|")[2]
            if len(owns.split()) > OWNS_WORDS:
                long_cells.append(line.split("|")[1].strip())
    assert long_cells == []


def test_every_package_has_its_row():
    rows = set(re.findall(r"^\| `([^`]+)` \|", GUIDE.read_text(), re.M))
    packages = {p.parent.name for p in TOP.glob("*/CMakeLists.txt")} - {"bench", "fuzz"}
    assert sorted(packages - rows) == [] and sorted(rows - packages) == []
