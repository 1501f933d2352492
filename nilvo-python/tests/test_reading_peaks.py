"""A reading's resident peak near its file: documents written at test time,
each read whole in a child process, whose VmHWM growth over an interpreter
with nilvo imported must stay within 8 times the file's size. The sizes are
large enough that the module's fixed cost says little about the ratio."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

from peak_documents import bible_osis, novel_tei, site_page

SEED = int(os.environ.get("NILVO_PEAK_SEED", "267"))
BOUND = 8.0

# The child: its peak over the bare interpreter (in bytes), then the answer.
CHILD = """
import sys
def hwm():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
import nilvo
base = hwm()
got = nilvo.open(sys.argv[1]).values(sys.argv[2])
print(hwm() - base)
print(got[0])
"""

DOCUMENTS = {
    "site.html": lambda: site_page(24_000_000, SEED),
    "italic.html": lambda: site_page(24_000_000, SEED, italic_left_open=True),
    "novel.xml": lambda: novel_tei(16_000_000, SEED),
    "bible.xml": lambda: bible_osis(16_000_000, SEED),
}

SMALL = {
    "site.html": lambda: site_page(200_000, SEED),
    "novel.xml": lambda: novel_tei(200_000, SEED),
    "bible.xml": lambda: bible_osis(200_000, SEED),
}


@pytest.fixture(scope="module")
def documents(tmp_path_factory) -> Path:
    folder = tmp_path_factory.mktemp("peaks")
    for name, make in DOCUMENTS.items():
        (folder / name).write_text(make(), encoding="utf-8")
    return folder


def peak_of(folder: Path, target: str, query: str) -> tuple[float, int]:
    done = subprocess.run([sys.executable, "-c", CHILD, target, query], cwd=folder, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    peak, got = done.stdout.split()
    return int(peak) / (folder / target.split(":")[-1]).stat().st_size, int(got)


# An `<i>` left open is opened again by the parser in every block after it, and
# a part may only begin where no formatting element waits to be reopened: the
# page is read as one part, the parser's whole tree (about 17 bytes a byte) held
# at once beside the tree built from it.
LEFT_OPEN = "a formatting element left open keeps the page from being read in parts"


@pytest.mark.parametrize("target,query", [
    pytest.param("text:site.html", "//* @| count", id="html-text"),
    pytest.param("tasvu:site.html", "//* @| count", id="html-tasvu"),
    pytest.param("site.html", "//section @| count", id="html-bare"),
    *(pytest.param(target, query, id=f"html-italic-{route.rstrip(':') or 'bare'}",
                   marks=pytest.mark.xfail(strict=True, reason=f"{ratio} times: {LEFT_OPEN}"))
      for route, query, ratio in (("text:", "//* @| count", 25.1), ("tasvu:", "//* @| count", 26.5),
                                  ("", "//section @| count", 25.1))
      for target in (route + "italic.html",)),
    pytest.param("lit:novel.xml", "//token @| count", id="novel-lit"),
    pytest.param("corpus:novel.xml", "//token @| count", id="novel-corpus"),
    pytest.param("lit:bible.xml", "//token @| count", id="bible-lit"),
    pytest.param("corpus:bible.xml", "//token @| count", id="bible-corpus"),
])
def test_a_reading_peaks_within_eight_times_its_file(documents, target, query):
    ratio, got = peak_of(documents, target, query)
    assert got > 1000, (target, got)
    assert ratio <= BOUND, f"{target}: {ratio:.2f} times the file"


# A descendant step's ends are counted as the walk meets them: the count is
# the number of ends the same step gives, on every route and with steps before it.
@pytest.mark.parametrize("target", ["lit:novel.xml", "corpus:bible.xml", "text:site.html", "tasvu:site.html",
                                    "site.html"])
def test_a_counted_descendant_step_counts_the_ends_it_gives(tmp_path, target):
    import nilvo

    name = target.split(":")[-1]
    (tmp_path / name).write_text(SMALL[name](), encoding="utf-8")
    document = nilvo.open(target.replace(name, str(tmp_path / name)))
    counted = 0
    for query in ("//*", "//token", "//paragraph", "//sentence", "//section", "//a", "//b/i", "/*//span",
                  "//paragraph//token", "//nothing"):
        count = document.values(query + " @| count")[0]
        assert count == len(document.values(query)), (target, query)
        counted += count
    assert counted > 100, target
