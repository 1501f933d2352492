"""Hostile documents under an address space smaller than the memory budget:
the system refuses an allocation before the budget is passed. Each reading
either reads or fails with the module's error naming the file or member it
read, in a child that exits normally within its deadline: never a
MemoryError, an abort or a hang. A refusal gives back what the reading held,
so the same process reads on."""

from __future__ import annotations

import io
import json
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path

import pytest

MIB = 1 << 20
# Far under the 2 GiB default budget and far over the interpreter with the
# module loaded (about 70 MB of address space).
CAP = 1_200_000_000
# Low enough that the Markdown parser's own blocks are the ones refused.
PARSER_CAP = 450_000_000
# A row takes a few seconds here; the deadline allows a machine ten times slower.
DEADLINE = 180

# Each child runs on one processor, so the reading starts no worker thread: a
# thread started once the address space is spent is ended by the C library
# itself, as it makes the thread's room for the module's thread-local data.
ONE_PROCESSOR = "import os; os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})\n"

CHILD = ONE_PROCESSOR + r"""
import json, resource, sys
cap = int(sys.argv[1])
resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
import nilvo
target, query, graft = sys.argv[2], sys.argv[3], sys.argv[4] == "1"
try:
    said = {"read": nilvo.open(target, graft=True).values(query) if graft else nilvo.open(target).values(query)}
except BaseException as error:
    said = {"refused": type(error).__name__, "module": type(error).__module__, "message": str(error)}
print(json.dumps(said))
"""


class Letters(io.RawIOBase):
    """`size` bytes of the letter a, streamed."""

    def __init__(self, size: int):
        self.left = size

    def readable(self) -> bool:
        return True

    def readinto(self, buffer) -> int:
        count = min(len(buffer), self.left)
        buffer[:count] = b"a" * count
        self.left -= count
        return count


def grow(path: Path, unit: bytes, size: int, head: bytes = b"", tail: bytes = b"") -> None:
    with open(path, "wb") as out:
        out.write(head)
        out.write(unit * (size // len(unit)))
        out.write(tail)


def markdown_sections(count: int) -> str:
    return "".join(
        f"# Heading {i}\n\nSome *words* of paragraph {i} with a [link](http://x.example/{i}).\n\n- one\n- two\n\n"
        for i in range(count)
    )


@pytest.fixture(scope="module")
def hostile(tmp_path_factory) -> Path:
    folder = tmp_path_factory.mktemp("hostile")
    # 600 MiB of one letter: a zip and a tar.gz well under a megabyte each on disk.
    with zipfile.ZipFile(folder / "bomb.zip", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        with out.open("doc.md", "w", force_zip64=True) as member:
            for _ in range(600):
                member.write(b"a" * MIB)
    with tarfile.open(folder / "bomb.tar.gz", "w:gz", compresslevel=9) as out:
        info = tarfile.TarInfo("doc.md")
        info.size = 600 * MIB
        out.addfile(info, io.BufferedReader(Letters(info.size)))
    (folder / "box").mkdir()
    (folder / "box" / "bomb.zip").write_bytes((folder / "bomb.zip").read_bytes())
    with zipfile.ZipFile(folder / "outer.zip", "w") as out:
        out.write(folder / "bomb.zip", "inner/bomb.zip")
    for name in ("bomb.zip", "bomb.tar.gz", "outer.zip"):
        assert (folder / name).stat().st_size < 4 * MIB
    # Plain files of each format, 64 MiB each: every reader's memory is many times that.
    size = 64 * MIB
    grow(folder / "big.md", markdown_sections(1).encode(), size)
    grow(folder / "big.html", b'<p>Some <b>words</b> in a <a href="x">link</a></p><ul><li>one<li>two</ul>\n', size,
         b"<!DOCTYPE html><html><body>", b"</body></html>")
    grow(folder / "big.xml", b"<p>Some <hi>words</hi> of a paragraph.</p>\n", size,
         b'<TEI xmlns="http://www.tei-c.org/ns/1.0"><teiHeader><fileDesc><titleStmt><title>T</title></titleStmt>'
         b"</fileDesc></teiHeader><text><body>", b"</body></text></TEI>")
    grow(folder / "big.dsl", b"word\n\t[m1]a meaning of [i]the[/i] word[/m]\n\n", size,
         b'#NAME "x"\n#INDEX_LANGUAGE "English"\n#CONTENTS_LANGUAGE "English"\n\n')
    grow(folder / "big.json", b'{"a": 1, "b": [true, null, "text"], "c": {"d": 2.5}},\n', size, b"[", b"0]")
    # 19 MB of ordinary Markdown: reads in a few hundred MB without a cap.
    (folder / "mid.md").write_text(markdown_sections(200_000), encoding="utf-8")
    return folder


def run_capped(folder: Path, target: str, query: str = "//* @| count", cap: int = CAP, graft: bool = False) -> dict:
    done = subprocess.run([sys.executable, "-c", CHILD, str(cap), target, query, "1" if graft else "0"], cwd=folder,
                          capture_output=True, text=True, timeout=DEADLINE)
    assert done.returncode == 0, (target, done.returncode, done.stderr[-2000:])
    return json.loads(done.stdout.strip().splitlines()[-1])


def assert_read_or_refused_by_name(said: dict, name: str) -> None:
    if "read" in said:
        assert said["read"] and said["read"][0] > 0, said
        return
    # The module's own error, as every refusal of a document is raised: never a MemoryError.
    assert said["refused"] == "ValueError" and said["module"] == "builtins", said
    assert name in said["message"], said
    assert "needs more" in said["message"], said


# (target, the name its refusal shows)
BOMB_ROWS = [
    ("text:bomb.zip", "doc.md"),
    ("tasvu:bomb.zip/doc.md", "bomb.zip/doc.md"),
    ("bomb.zip", "doc.md"),
    ("text:box", "box/bomb.zip/doc.md"),
    ("text:bomb.tar.gz", "bomb.tar.gz"),
    ("bomb.tar.gz", "bomb.tar.gz"),
    ("text:outer.zip", "inner/bomb.zip/doc.md"),
    ("outer.zip", "inner/bomb.zip/doc.md"),
]


@pytest.mark.parametrize("target,name", BOMB_ROWS, ids=[row[0] for row in BOMB_ROWS])
def test_a_member_inflated_past_the_address_space_is_refused_by_name(hostile, target, name):
    said = run_capped(hostile, target)
    # 600 MiB held whole cannot fit the cap with its reading: it must be refused.
    assert "refused" in said, said
    assert_read_or_refused_by_name(said, name)


FILE_ROWS = [
    (route + name, name, cap)
    for name, routes in [
        ("big.md", ["", "text:", "tasvu:"]),
        ("big.html", ["", "text:", "tasvu:"]),
        ("big.xml", ["", "text:", "tasvu:"]),
        ("big.dsl", ["text:", "tasvu:"]),
        ("big.json", [""]),
    ]
    for route in routes
    for cap in [CAP]
] + [(route + "mid.md", "mid.md", PARSER_CAP) for route in ["", "text:", "tasvu:"]]


@pytest.mark.parametrize("target,name,cap", FILE_ROWS, ids=[f"{row[0]}@{row[2] // 1_000_000}MB" for row in FILE_ROWS])
def test_a_large_file_reads_or_is_refused_by_name(hostile, target, name, cap):
    assert_read_or_refused_by_name(run_capped(hostile, target, cap=cap), name)


def test_the_bare_folder_grafting_the_bomb(hostile):
    assert_read_or_refused_by_name(run_capped(hostile, "box", graft=True), "doc.md")


# One process: a document read, then refusals of what the system could not
# hold (the inflated member, the HTML parser's arena, the Markdown parser's
# tree), each giving back what it held, then the same document read again.
RECOVERY = ONE_PROCESSOR + r"""
import json, resource, sys
resource.setrlimit(resource.RLIMIT_AS, (int(sys.argv[1]), int(sys.argv[1])))
import nilvo
def resident():
    for line in open("/proc/self/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) << 10
said = {"first": nilvo.open("text:small.md").values("//* @| count"), "refusals": []}
before = resident()
for target in sys.argv[2:]:
    try:
        nilvo.open(target).values("//* @| count")
        said["refusals"].append([target, "read", 0])
    except BaseException as error:
        said["refusals"].append([target, type(error).__name__ + ": " + str(error), resident() - before])
said["again"] = nilvo.open("text:small.md").values("//* @| count")
print(json.dumps(said))
"""


def test_a_refusal_gives_back_what_it_held_and_the_process_reads_on(hostile):
    (hostile / "small.md").write_text(markdown_sections(20_000), encoding="utf-8")
    targets = ["text:bomb.zip", "text:bomb.zip", "big.html", "text:mid.md", "tasvu:bomb.zip/doc.md"]
    done = subprocess.run([sys.executable, "-c", RECOVERY, str(CAP), *targets], cwd=hostile, capture_output=True,
                          text=True, timeout=DEADLINE)
    assert done.returncode == 0, done.stderr[-2000:]
    said = json.loads(done.stdout.strip().splitlines()[-1])
    assert said["first"] == said["again"] and said["first"][0] > 0, said
    messages = [message for _, message, _ in said["refusals"]]
    # The same refusal each time: nothing of the first is left to change the second.
    assert messages[0] == messages[1], messages
    for (target, message, grown), name in zip(said["refusals"], ["doc.md", "doc.md", "big.html", "mid.md",
                                                                 "bomb.zip/doc.md"]):
        if message == "read":
            continue
        assert message.startswith("ValueError: ") and name in message, (target, message)
        # What the reading held is back with the system, not kept by the allocator.
        assert grown < 200 * MIB, (target, grown >> 20)
    # The member can be held by no reading of this cap.
    assert messages[0] != "read" and messages[4] != "read", messages


def test_markdown_past_the_system_in_its_walk_is_refused_as_the_system_not_the_limit(tmp_path):
    # One quotation of many paragraphs, then a paragraph: the first pass drops
    # the quotation once closed, so the walk (the text read again, the inlines
    # parsed) holds more than the parse did, and the cap meets it there.
    (tmp_path / "quote.md").write_text("> " + "a word *and* [a link](u) more\n>\n> " * 400_000 + "end\n\nafter\n",
                                       encoding="utf-8")
    for target in ["text:quote.md", "tasvu:quote.md", "quote.md"]:
        said = run_capped(tmp_path, target, cap=500_000_000)
        assert said.get("message") == "reading quote.md: the document needs more memory than the system gives", \
            (target, said)


# Which loaded libraries have no room made yet for this thread's thread-local
# data, as the C library's own walk over them says.
UNMADE = r"""
import ctypes, json, sys, threading
class Info(ctypes.Structure):
    _fields_ = [("addr", ctypes.c_void_p), ("name", ctypes.c_char_p), ("phdr", ctypes.c_void_p),
                ("phnum", ctypes.c_uint16), ("adds", ctypes.c_ulonglong), ("subs", ctypes.c_ulonglong),
                ("modid", ctypes.c_size_t), ("data", ctypes.c_void_p)]
Walk = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(Info), ctypes.c_size_t, ctypes.c_void_p)
def unmade():
    names = []
    def note(info, size, _):
        if info.contents.modid and not info.contents.data:
            names.append((info.contents.name or b"").decode())
        return 0
    ctypes.CDLL(None).dl_iterate_phdr(Walk(note), None)
    return names
import nilvo
said = {"import": unmade()}
def other():
    nilvo.open("text:" + sys.argv[1]).values("//* @| count")
    said["thread"] = unmade()
thread = threading.Thread(target=other)
thread.start()
thread.join()
print(json.dumps(said))
"""


def test_every_librarys_thread_local_room_is_made_before_a_reading_needs_it(tmp_path):
    # Made at its first use otherwise: the first exception a reading throws as
    # its budget runs out needs the C++ runtime's, and no memory left for it ends
    # the process in the C library ("cannot allocate memory for thread-local data").
    (tmp_path / "a.md").write_text("# T\n\nSome *words*.\n", encoding="utf-8")
    done = subprocess.run([sys.executable, "-c", UNMADE, str(tmp_path / "a.md")], capture_output=True, text=True,
                          timeout=DEADLINE)
    assert done.returncode == 0, done.stderr[-2000:]
    assert json.loads(done.stdout) == {"import": [], "thread": []}


# Where the document and its value fit (a count of them reads) and the Python str does not.
WIDE_CAP = 700_000_000


def test_a_value_the_interpreter_has_no_room_for_is_refused_by_name_as_its_reading_is(tmp_path):
    # 120 MiB of ASCII and one emoji: the engine holds the member's text at a byte a character,
    # the interpreter's str at four, 480 MiB more than the cap leaves.
    with zipfile.ZipFile(tmp_path / "wide.zip", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        with out.open("doc.txt", "w", force_zip64=True) as member:
            for _ in range(120):
                member.write(b"a" * MIB)
            member.write("\U0001F600\n".encode())
    for target in ["wide.zip", "text:wide.zip"]:
        assert run_capped(tmp_path, target, "/*:: @| count", cap=WIDE_CAP) == {"read": [1]}, target
        said = run_capped(tmp_path, target, "/*::", cap=WIDE_CAP)
        assert said == {"refused": "ValueError", "module": "builtins",
                        "message": "wide.zip: the document needs more memory than the system gives"}, (target, said)
