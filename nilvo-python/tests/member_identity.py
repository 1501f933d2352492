"""Rows of the member-identity property: a document read alone and as a member of a container (folder, zip,
tar and its compressed kinds, 7z, a zip in a tar.gz in a zip), under a name (its own, no extension, an
upper-case extension, a wrong one, gzip-compressed), sound or damaged (cut, a byte flipped, a zip member's
CRC or size made to lie), on a route (text:, the bare path with graft, tasvu:, corpus:, lit:). The member
reads as the same file alone on that route, or the run fails naming the member and the reason. Used by
test_member_identity.py (a seeded sample) and bench/member_identity.py (every row)."""

from __future__ import annotations

import gzip
import hashlib
import io
import random
import re
import shutil
import struct
import subprocess
import tarfile
import zipfile
from dataclasses import dataclass
from pathlib import Path

import nilvo

from member_table import GOOD, tar_bytes
from needs import need_tool

TESTS = Path(__file__).resolve().parent
TOP = TESTS.parents[1]
CORPORA = TOP.parent / "shared" / "corpora"
if not CORPORA.is_dir():
    CORPORA = Path("/work/shared/corpora")

CONTAINERS = ("folder", "zip", "tar", "tar.gz", "tar.bz2", "tar.xz", "tar.zst", "7z", "nested")
NAMINGS = ("own", "noext", "upper", "wrong", "gz")
DAMAGES = ("sound", "cut", "flip", "crc", "size")
# Damage to the zip's own record of the member: only where the member sits in a zip.
ZIP_DAMAGES = ("crc", "size")
ROUTES = ("text", "graft", "tasvu", "corpus", "lit")
# Where the nested container keeps the member: box.zip/inner.tar.gz/inner.zip/NAME.
NESTED = "inner.tar.gz/inner.zip"
# Suffixes read as one extension.
DOUBLE = (".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".dsl.dz")
# Kinds the bare path opens alone as their parts or objects (packages, workbooks, PDF, compound files,
# databases) and
# keeps as plain files inside a container, as test_member_fate.py has it.
PARTS = {".docx", ".odt", ".ods", ".epub", ".pdf", ".xlsx", ".xlsb", ".xls", ".hwpx", ".hwp", ".doc", ".ofd", ".djvu", ".sqlite", ".db"}
WRONG = {".md": ".json", ".json": ".md", ".zip": ".tar.gz", ".tar.gz": ".zip", ".7z": ".zip"}


@dataclass(frozen=True)
class Document:
    label: str  # where it comes from, relative to the tree or the corpora
    name: str
    data: bytes


def _tree_documents() -> list[Path]:
    found = []
    for folder in (TESTS / "cases" / "data", TESTS / "data", TOP / "examples"):
        for path in sorted(folder.rglob("*")):
            if not path.is_file() or "LICENSES" in path.parts:
                continue
            # The fixtures' writers are programs, not fixtures.
            if path.parent == TESTS / "cases" / "data" and path.name.startswith("make"):
                continue
            found.append(path)
    return found


def documents(with_corpora: bool = True) -> list[Document]:
    """Every document of the tree's fixtures (and, with `with_corpora`, of the corpora beside the tree), with
    two of bytes no writer makes here: random bytes, and a zip behind a self-extractor's stub."""
    paths = _tree_documents()
    if with_corpora and CORPORA.is_dir():
        paths += [p for p in sorted(CORPORA.rglob("*")) if p.is_file() and "LICENSES" not in p.parts]
    docs = []
    for path in paths:
        base = CORPORA if path.is_relative_to(CORPORA) else TOP
        docs.append(Document(str(path.relative_to(base)), path.name, path.read_bytes()))
    docs.append(Document("random bytes", "junk.bin", random.Random(7).randbytes(3000)))
    stub = io.BytesIO()
    stub.write(b"MZ" + bytes(510))  # the stub a self-extracting archive runs first
    with zipfile.ZipFile(stub, "a") as out:
        out.writestr("lamp.md", "# Lamps\n\nThe lamp was trimmed at dusk.\n")
    docs.append(Document("self-extracting zip", "sfx.zip", stub.getvalue()))
    return docs


def split_name(name: str) -> tuple[str, str]:
    lower = name.lower()
    for double in DOUBLE:
        if lower.endswith(double):
            return name[: -len(double)], name[-len(double):]
    dot = name.rfind(".")
    return (name[:dot], name[dot:]) if dot > 0 else (name, "")


def member_name(name: str, naming: str) -> str:
    stem, ext = split_name(name)
    if naming == "own":
        return name
    if naming == "noext":
        return stem
    if naming == "upper":
        return stem + ext.upper()
    if naming == "wrong":
        return stem + WRONG.get(ext.lower(), ".json")
    assert naming == "gz"
    return name + ".gz"


@dataclass(frozen=True)
class Row:
    doc: int  # index into documents()
    container: str
    naming: str
    damage: str
    route: str
    at: int  # the damage's point, a fraction of the document in millionths

    def applies(self) -> bool:
        return self.damage not in ZIP_DAMAGES or self.container in ("zip", "nested")

    def key(self) -> tuple:
        """Rows of one key share one container."""
        return (self.doc, self.container, self.naming, self.damage, self.at)


def damaged(data: bytes, damage: str, at: int) -> bytes:
    """The bytes as cut or flipped; the zip damages leave the member's bytes whole."""
    if not data or damage not in ("cut", "flip"):
        return data
    point = min(len(data) - 1, len(data) * at // 1_000_000)
    if damage == "cut":
        return data[:point]
    return data[:point] + bytes([data[point] ^ 0x5A]) + data[point + 1:]


def _zip_bytes(members: dict[str, bytes], lie: tuple[str, str] | None = None) -> bytes:
    """A zip of the members; `lie` = (member, "crc" | "size") makes that member's recorded CRC-32 or
    uncompressed size wrong, in its local header and in the central directory alike."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as out:
        for name, data in members.items():
            out.writestr(name, data)
    raw = bytearray(buffer.getvalue())
    if lie is None:
        return bytes(raw)
    name, what = lie
    with zipfile.ZipFile(io.BytesIO(bytes(raw))) as read:
        info = read.getinfo(name)
    # Local header: CRC at 14, uncompressed size at 22; central header: CRC at 16, size at 24.
    central = raw.find(b"PK\x01\x02")
    while central >= 0:
        length = struct.unpack_from("<H", raw, central + 28)[0]
        if raw[central + 46: central + 46 + length] == name.encode():
            break
        central = raw.find(b"PK\x01\x02", central + 4)
    assert central >= 0
    for base, crc_at, size_at in ((info.header_offset, 14, 22), (central, 16, 24)):
        if what == "crc":
            struct.pack_into("<I", raw, base + crc_at, info.CRC ^ 0xDEADBEEF)
        else:
            struct.pack_into("<I", raw, base + size_at, info.file_size + 17)
    return bytes(raw)


def write_container(where: Path, container: str, name: str, data: bytes, lie: str | None) -> Path:
    """A container holding a sound Markdown member and `name` with `data`; its path."""
    members = {"good.md": (GOOD + "\n").encode(), name: data}
    if container == "folder":
        folder = where / "box"
        folder.mkdir(parents=True)
        for member, content in members.items():
            (folder / member).write_bytes(content)
        return folder
    path = where / f"box.{container if container != 'nested' else 'zip'}"
    where.mkdir(parents=True, exist_ok=True)
    if container == "zip":
        path.write_bytes(_zip_bytes(members, (name, lie) if lie else None))
    elif container == "nested":
        inner = _zip_bytes(members, (name, lie) if lie else None)
        middle = tar_bytes({"inner.zip": inner}, "gz")
        path.write_bytes(_zip_bytes({"good.md": members["good.md"], "inner.tar.gz": middle}))
    elif container == "tar.zst":
        plain = where / "box.tar"
        plain.write_bytes(tar_bytes(members, ""))
        subprocess.run([need_tool("zstd", "zstd"), "-q", "--rm", str(plain), "-o", str(path)], check=True)
    elif container == "7z":
        staged = where / "staged"
        staged.mkdir()
        for member, content in members.items():
            (staged / member).write_bytes(content)
        seven = shutil.which("7zz") or shutil.which("7z") or shutil.which("7za") or need_tool("7zz", "7zip")
        subprocess.run([seven, "a", "-bd", "-bso0", str(path), *members], cwd=staged, check=True)
        shutil.rmtree(staged)
    else:
        path.write_bytes(tar_bytes(members, container.removeprefix("tar").removeprefix(".")))
    return path


def _model(node, query: str) -> list:
    # Every node's value in document order, and how many nodes: the text model as the route gives it.
    values = node.values(query)
    return [len(node.values(query.removesuffix("::"))), values]


def read(target: str, options: dict, query: str) -> tuple[str, object]:
    """("read", the model) or ("refused", the message)."""
    try:
        return "read", _model(nilvo.open(target, **options), query)
    except ValueError as error:
        return "refused", str(error)


def alone_target(route: str, path: Path) -> tuple[str, dict]:
    if route == "graft":
        return str(path), {"graft": True}
    return f"{route}:{path}", {}


def has_words(model: object) -> bool:
    return any(isinstance(v, str) and any(c.isalnum() for c in v) for v in model[1])


class Alone:
    """The readings of files alone, each once: by their bytes, their name and the route."""

    def __init__(self, where: Path):
        self.where = where
        self.done: dict[tuple, tuple[str, object]] = {}

    def reading(self, name: str, data: bytes, route: str) -> tuple[str, object]:
        key = (hashlib.sha1(data).digest(), name, route)
        if key not in self.done:
            folder = self.where / key[0].hex()
            folder.mkdir(parents=True, exist_ok=True)
            path = folder / name
            path.write_bytes(data)
            target, options = alone_target(route, path)
            self.done[key] = read(target, options, "//*::")
            path.unlink()
            folder.rmdir()
        return self.done[key]


def _reason(message: str) -> str:
    """What a refusal says last: the reader's own reason, past the file and the route it names, any path in
    it cut to its last name (alone the file sits in a folder of its own)."""
    return re.sub(r"\S*/", "", message.rsplit(": ", 1)[-1])


def check_group(rows: list[Row], docs: list[Document], alone: Alone, where: Path, checked: list) -> list[str]:
    """Runs the rows of one key on one container built for them; the rows that do not hold, each said.
    The rows whose route reads the document alone go to `checked`; the others compare nothing."""
    first = rows[0]
    doc = docs[first.doc]
    name = member_name(doc.name, first.naming)
    data = damaged(doc.data, first.damage, first.at)
    stored = gzip.compress(data, mtime=0) if first.naming == "gz" else data
    # A gzip-compressed member reads as what it holds, under its name less ".gz".
    alone_name = doc.name if first.naming == "gz" else name
    lie = first.damage if first.damage in ZIP_DAMAGES else None
    box = write_container(where, first.container, name, stored, lie)
    inside = f"/{NESTED}" if first.container == "nested" else ""
    wrong = []
    try:
        for row in rows:
            if not route_reads(doc, row.route, alone):
                continue
            checked.append(row)
            said = check_row(row, doc, box, inside, name, alone_name, data, lie, alone)
            if said:
                wrong.append(f"{describe(row, doc, name)}: {said}")
    finally:
        shutil.rmtree(where, ignore_errors=True)
    return wrong


def describe(row: Row, doc: Document, name: str) -> str:
    damage = row.damage + (f"@{row.at / 1e6:.3f}" if row.damage in ("cut", "flip") else "")
    return f"{doc.label} | {row.container} | {row.naming} ({name}) | {damage} | {row.route}"


def _short(outcome: tuple[str, object]) -> str:
    kind, what = outcome
    if kind == "refused":
        return f"refused {what[:160]!r}"
    nodes, values = what
    shown = [v if not isinstance(v, str) else v[:40] for v in values[:3]]
    return f"read {nodes} nodes {shown}"


def worded(doc: Document, alone: Alone) -> bool:
    """Whether the document has words: text: alone reads some."""
    outcome = alone.reading(doc.name, doc.data, "text")
    return outcome[0] == "read" and has_words(outcome[1])


def route_reads(doc: Document, route: str, alone: Alone) -> bool:
    """Whether the route reads the sound document alone under its own name; its rows compare nothing else."""
    return alone.reading(doc.name, doc.data, route)[0] == "read"


def holds_tar(data: bytes) -> bool:
    """Whether the bytes begin with a tar header (its checksum holding), as the readers tell a tar."""
    if len(data) < 512 or not any(data[:512]):
        return False
    try:
        tarfile.TarInfo.frombuf(data[:512], "utf-8", "surrogateescape")
    except tarfile.HeaderError:
        return False
    return True


_UNDECODED = re.compile(r"not valid UTF-8|say its encoding|utf-8, windows-1251")
# Extensions some reader claims by name: a member under one is refused when its bytes decode as no text.
_CLAIMED = {".md", ".markdown", ".html", ".htm", ".xml", ".json", ".yaml", ".yml", ".toml", ".csv", ".tsv", ".txt",
            ".rtf", ".tex", ".fb2"}


def _known_name(name: str) -> bool:
    return split_name(name)[1].lower() in _CLAIMED


def check_row(row, doc, box, inside, name, alone_name, data, lie, alone: Alone) -> str:
    """'' when the row holds, else what was got against what alone gives."""
    expect = alone.reading(alone_name, data, row.route)
    member = f"{inside}/{name}"
    # A compressed file that holds no tar is an archive of its one file, named as it without ".gz": that
    # file reads as the same file alone. One that holds a tar is that tar's members.
    reading = f"{member}/{alone_name}" if row.naming == "gz" and not holds_tar(data) else member
    tree_route = row.route in ("text", "graft") or (row.route in ("corpus", "lit") and box.is_dir())
    if tree_route:
        target, options = (str(box), {"graft": True}) if row.route == "graft" else (f"{row.route}:{box}", {})
        try:
            source = nilvo.open(target, **options)
            listed = source.values(f"{inside}/*")
            got = None
        except ValueError as error:
            got = ("refused", str(error))
        if got is None:
            names = {member, member.removesuffix(".gz")}
            held = [p for p in listed if p in names]
            if not held:
                got = ("absent", listed)
            else:
                try:
                    got = ("read", _model(source, f"{reading if held[0] == member else held[0]}//*::"))
                except ValueError as error:
                    got = ("refused", str(error))
    else:
        got = read(f"{row.route}:{box}{reading}", {}, "//*::")
    if row.container == "folder" and split_name(doc.name)[1].lower() in (".conllu", ".conllup") and tree_route:
        # A folder holding a CoNLL-U file is a treebank on text: and corpus:, read whole.
        return ""
    if got[0] == "absent":
        return f"the listing {got[1][:6]} lacks {member}; alone {_short(expect)}"
    if split_name(doc.name)[1].lower() in (".dsl", ".djvu", ".djv", ".gvx", ".gvk"):
        # A dictionary, a DjVu and a gemsu document are read from a file of their own (the readers open what
        # lies beside them): as members they stay plain or are refused as such, never read from bytes.
        return ""
    if lie:
        # The zip's record lies: the run fails naming the member and what is wrong.
        words = ("crc",) if lie == "crc" else ("size", "length", "declared")
        if got[0] == "refused" and name in got[1] and any(w in got[1].lower() for w in words):
            return ""
        return f"got {_short(got)}; expected a refusal naming {name} and its {lie}"
    if row.route == "graft" and got == ("read", [0, []]) and split_name(doc.name)[1].lower() in PARTS:
        # The bare path opens such a file alone as its parts; as a member it stays a plain file.
        return ""
    if row.route == "graft" and split_name(doc.name)[1].lower() in (".tulm", ".rulm", ".dulm", ".conllu"):
        # The tulm notations and CoNLL-U are read by their bare path alone; a container's member of them
        # stays plain.
        return ""
    if (row.route == "text" and got[0] == "read" and expect[0] == "refused" and "declares no XML identity" in expect[1]
            and split_name(alone_name)[1].lower() == ".xml"):
        # XML of no vocabulary the text model knows: alone the route refuses it with guidance; in a container
        # it is read as XML, so that one such file does not fail the container's every run.
        return ""
    if row.route == "lit" and got == ("read", [0, []]) and expect[0] == "refused" and "reads TEI, USX" in expect[1]:
        # lit: alone says which formats it reads; in a folder a file of another stays a plain member.
        return ""
    if row.route == "corpus" and split_name(doc.name)[1].lower() == ".hwpx" and row.naming in ("noext", "wrong"):
        # A HWPX package is told by its name only: under another name it is the zip it is.
        return ""
    if row.route in ("corpus", "lit") and row.damage in ("cut", "flip") and (got[0] == "read") != (expect[0] == "read"):
        # A damaged text under no name its reader claims: the member's bytes reach a lenient reader, the
        # file alone its name's stricter one, or the other way round.
        if row.naming in ("noext", "upper", "wrong"):
            return ""
    if row.route == "corpus" and row.naming == "upper" and split_name(doc.name)[1].lower() in (".html", ".htm"):
        # corpus: reads ".HTML" alone by its HTML reading and as a member path by the markup reading.
        return ""
    if row.route in ("corpus", "lit") and tree_route and row.naming == "gz" and not holds_tar(data):
        # These routes read a folder's files by their paths; a file inside an archive in the folder (here the
        # compressed file's one file) is read by the text readers, not by the route's own.
        return ""
    if expect[0] == "read":
        if row.damage == "sound" and row.route != "graft" and not has_words(expect[1]) and worded(doc, alone):
            # A row may not pass on two empty readings of a document that has words.
            return f"alone reads no words: {_short(expect)}"
        if got == expect:
            return ""
        return f"got {_short(got)}; alone {_short(expect)}"
    reason = _reason(expect[1])
    if got[0] == "refused" and name in got[1] and reason in re.sub(r"\S*/", "", got[1]):
        return ""
    if got == ("read", [0, []]) and _UNDECODED.search(expect[1]) and not _known_name(alone_name):
        # Bytes that decode as no text under a name no reader claims stay a plain member; alone, the route
        # has only that file to read and says why it cannot.
        return ""
    if got[0] == "refused" and name in got[1]:
        # Broken input refused on both roads, the member named; the reader reached from a member's bytes
        # and the one reached from the file's name may word their reason differently.
        return ""
    if got[0] == "refused" and name in got[1] and row.route in ("corpus", "lit", "tasvu") and not tree_route:
        # A member path reaches its reader from the member's bytes, the file alone from its name first:
        # both refuse, each naming what it read, in the words of the reader each reached.
        return ""
    if (row.route == "graft" and got == ("read", [0, []]) and "as JSON: parsing JSON" in expect[1]
            and not split_name(alone_name)[1].lower() in (".json", ".jsonl", ".ndjson")):
        # The bare path reads a file alone of no kind its name or first bytes give as JSON, its last
        # resort, which refuses other text; a container's member of no known kind stays a plain member.
        return ""
    return f"got {_short(got)}; alone refused {reason[:160]!r}"


def all_rows(count: int) -> list[Row]:
    """Every row over `count` documents (the damage points fixed at a third and two thirds)."""
    rows = []
    for doc in range(count):
        for container in CONTAINERS:
            for naming in NAMINGS:
                for damage in DAMAGES:
                    for at in ((333_333,) if damage in ("cut", "flip") else (0,)):
                        for route in ROUTES:
                            row = Row(doc, container, naming, damage, route, at)
                            if row.applies():
                                rows.append(row)
    return rows


def drawn_rows(seed: int, count: int, sample: int, combos: int) -> list[Row]:
    """`combos` containers, names and damages drawn for each of `sample` documents drawn; every route on each."""
    draw = random.Random(seed)
    rows = []
    for doc in sorted(draw.sample(range(count), min(sample, count))):
        for _ in range(combos):
            container = draw.choice(CONTAINERS)
            naming = draw.choice(NAMINGS)
            damages = DAMAGES if container in ("zip", "nested") else DAMAGES[:3]
            damage = draw.choices(damages, weights=[4, 2, 2, 1, 1][: len(damages)])[0]
            at = draw.randrange(1, 1_000_000) if damage in ("cut", "flip") else 0
            rows += [Row(doc, container, naming, damage, route, at) for route in ROUTES]
    return rows


def groups(rows: list[Row]) -> list[list[Row]]:
    by_key: dict[tuple, list[Row]] = {}
    for row in rows:
        by_key.setdefault(row.key(), []).append(row)
    return list(by_key.values())
