"""Members of folders and archives for the table of member fates: every reader kind written by a real
writer (pandoc, python3-docx, reportlab, tarfile, zipfile), each in a state (sound, cut, undecodable, past a
bound, past the reading's budget, empty), put in a container and read on a route."""

from __future__ import annotations

import io
import shutil
import subprocess
import tarfile
import zipfile
from dataclasses import dataclass
from pathlib import Path

import nilvo

from needs import need_system_module, need_tool

WORDS = "The lamp was trimmed at dusk."
GOOD = "The keeper rang the bell."

# The member's file name by its kind.
NAMES = {
    "docx": "m.docx",
    "odt": "m.odt",
    "epub": "m.epub",
    "pdf": "m.pdf",
    "rtf": "m.rtf",
    "html": "m.html",
    "md": "m.md",
    "json": "m.json",
    "yaml": "m.yaml",
    "xml": "m.xml",
    "csv": "m.csv",
    "tgz": "m.tar.gz",
    "zip": "m.zip",
}
KINDS = tuple(NAMES)
# Read from their bytes: a cut one is broken, none of them is text to decode.
PACKED = {"docx", "odt", "epub", "pdf", "tgz", "zip"}
STATES = ("sound", "cut", "undecodable", "bound", "memory", "empty")
CONTAINERS = ("folder", "zip", "tar", "tar.gz", "tar.bz2", "tar.xz", "epub", "nested")
ARCHIVES = ("zip", "tar", "tar.gz", "tar.bz2", "tar.xz")
ROUTES = ("text", "bare", "corpus", "lit", "tasvu")

DOCX_WRITER = """
import sys
from docx import Document
document = Document()
document.add_paragraph(sys.argv[2])
document.save(sys.argv[1])
"""


def pandoc(source: Path, out: Path, *args: str) -> bytes:
    subprocess.run([need_tool("pandoc", "pandoc"), str(source), "-o", str(out), *args], check=True)
    return out.read_bytes()


def packed(entries: dict[str, str], compression: str) -> bytes:
    buffer = io.BytesIO()
    if compression == "zip":
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as out:
            for name, text in entries.items():
                out.writestr(name, text)
    else:
        with tarfile.open(fileobj=buffer, mode="w:gz") as out:
            for name, text in entries.items():
                data = text.encode()
                info = tarfile.TarInfo(name)
                info.size = len(data)
                out.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def make_sound(folder: Path) -> dict[str, bytes]:
    """Each kind's sound member holding WORDS."""
    from reportlab.pdfgen import canvas

    source = folder / "words.md"
    source.write_text(WORDS + "\n", encoding="utf-8")
    sound: dict[str, bytes] = {}
    system = need_system_module("docx", "python3-docx")
    subprocess.run([system, "-c", DOCX_WRITER, str(folder / "w.docx"), WORDS], check=True)
    sound["docx"] = (folder / "w.docx").read_bytes()
    sound["odt"] = pandoc(source, folder / "w.odt")
    sound["epub"] = pandoc(source, folder / "w.epub", "--metadata", "title=Lamps")
    sound["rtf"] = pandoc(source, folder / "w.rtf", "-s")
    pdf = io.BytesIO()
    page = canvas.Canvas(pdf)
    page.drawString(72, 720, WORDS)
    page.save()
    sound["pdf"] = pdf.getvalue()
    sound["html"] = f"<html><body><p>{WORDS}</p></body></html>\n".encode()
    sound["md"] = f"# Lamps\n\n{WORDS}\n".encode()
    sound["json"] = json_text(WORDS).encode()
    sound["yaml"] = f"{{words: [{WORDS}]}}\n".encode()
    sound["xml"] = f'<?xml version="1.0"?>\n<doc><p>{WORDS}</p></doc>\n'.encode()
    sound["csv"] = f'"words"\n"{WORDS}"\n'.encode()
    sound["tgz"] = packed({"lamp.md": WORDS + "\n"}, "tgz")
    sound["zip"] = packed({"lamp.md": WORDS + "\n"}, "zip")
    return sound


def json_text(words: str) -> str:
    return '{"words": "' + words + '"}'


# Past a reader's bound: 2,000 attributes on one tag, 2,000 nested markers.
BOUND = {
    "html": ("<p " + " ".join(f'a{i}="x"' for i in range(2000)) + f">{WORDS}</p>\n").encode(),
    "xml": ("<doc>" + "<p>" * 2000 + WORDS + "</p>" * 2000 + "</doc>\n").encode(),
    "md": ("- " * 2000 + WORDS + "\n").encode(),
    "json": ("[" * 2000 + '"' + WORDS + '"' + "]" * 2000).encode(),
}
# The reason each kind's reader gives past its bound.
BOUND_REASON = {
    "html": "more than 1024 attributes on one element",
    "xml": "document too deep",
    "md": "document too deep",
    "json": "recursion limit exceeded",
}


def member_bytes(kind: str, state: str, sound: dict[str, bytes]) -> bytes | None:
    """The member's bytes in that state; none where the state means nothing for the kind."""
    whole = sound[kind]
    if state == "sound":
        return whole
    if state == "cut":
        return whole[: len(whole) // 2]
    if state == "empty":
        return b""
    if state == "undecodable":
        # Latin-1 where UTF-8 is read; RTF declares its own code page.
        if kind in PACKED or kind == "rtf":
            return None
        return whole.replace(b"lamp", b"caf\xe9")
    if state == "bound":
        return BOUND.get(kind)
    if state == "memory":
        # The reading's budget is the tasvu route's option; its imports read these.
        return whole if kind in {"md", "html", "docx"} else None
    raise AssertionError(state)


def write_container(where: Path, container: str, name: str, data: bytes) -> Path:
    """A container holding a sound Markdown member and `name` with `data`; its path."""
    members = {"good.md": (GOOD + "\n").encode(), name: data}
    if container in ("folder", "nested"):
        folder = where / "box"
        folder.mkdir()
        if container == "folder":
            for member, content in members.items():
                (folder / member).write_bytes(content)
        else:
            (folder / "good.md").write_bytes(members["good.md"])
            (folder / "inner.tar.gz").write_bytes(tar_bytes({name: data}, "gz"))
        return folder
    if container in ("zip", "epub"):
        path = where / f"box.{container}"
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
            if container == "epub":
                # A book's package opened by its bare path is an archive of its parts.
                out.writestr("mimetype", "application/epub+zip", zipfile.ZIP_STORED)
            for member, content in members.items():
                out.writestr(member, content)
        return path
    compression = container.removeprefix("tar").removeprefix(".")
    path = where / f"box.{container}"
    path.write_bytes(tar_bytes(members, compression))
    return path


def tar_bytes(members: dict[str, bytes], compression: str) -> bytes:
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode=f"w:{compression}" if compression else "w") as out:
        for member, content in members.items():
            info = tarfile.TarInfo(member)
            info.size = len(content)
            out.addfile(info, io.BytesIO(content))
    return buffer.getvalue()


@dataclass(frozen=True)
class Row:
    kind: str
    state: str
    container: str
    route: str

    @property
    def name(self) -> str:
        return NAMES[self.kind]

    def applies(self) -> bool:
        """Whether the route reads this container and the state means something there."""
        if self.container == "epub":
            # The text routes read a book as its chapters; only its bare path lists its parts.
            return self.route == "bare" and self.state != "memory"
        if self.route in ("corpus", "lit"):
            # These routes take a folder of documents; an archive only by one member's path.
            return self.container in ("folder", "nested") and self.state != "memory"
        if self.route == "tasvu":
            # One member of an archive by its path, through the imports that read it.
            return self.container in ARCHIVES and self.kind in {"md", "html", "docx"}
        return self.state != "memory"

    def target(self, container: Path) -> tuple[str, dict]:
        if self.route == "tasvu":
            return f"tasvu:{container}/{self.name}" + ("?memory=64" if self.state == "memory" else ""), {}
        if self.route == "bare":
            return str(container), {"graft": True} if container.is_dir() else {}
        return f"{self.route}:{container}", {}

    def member_path(self) -> str:
        if self.route == "tasvu":
            return ""
        return f"/inner.tar.gz/{self.name}" if self.container == "nested" else f"/{self.name}"

    def run(self, where: Path, data: bytes) -> tuple[str, object]:
        """("read", the member's values), ("refused", the message) or ("failed", an exception's text)."""
        where.mkdir(parents=True)
        container = write_container(where, self.container, self.name, data)
        target, options = self.target(container)
        if self.route == "tasvu":
            query = "//paragraph::"
        elif self.kind == "csv" and self.route != "text" and (self.route, self.container) != ("corpus", "folder"):
            query = f"{self.member_path()}/*::words"
        else:
            query = f"{self.member_path()}//*::"
        try:
            values = nilvo.open(target, **options).values(query)
        except ValueError as error:
            return "refused", str(error)
        finally:
            shutil.rmtree(where, ignore_errors=True)
        return "read", values


# The ways a zip member is damaged, each made in the central directory (which the reader trusts) and the
# local header alike: a wrong CRC-32, a declared size a third of the data, a deflate stream cut at half.
DAMAGES = {
    "crc": "zip: the entry's CRC-32 does not match its data",
    "size": "zip: the entry's data is longer or shorter than the",
    "cut": "zip: the entry's compressed data is damaged",
}


def damaged_zip(members: dict[str, str], name: str, damage: str) -> bytes:
    """A deflated zip of `members` whose member `name` is damaged so."""
    import struct

    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as out:
        for member, text in members.items():
            out.writestr(member, text)
    data = bytearray(buffer.getvalue())
    # The field's offset in the central entry and in the local header, and what it becomes.
    central, local_at, change = {
        "crc": (16, 14, lambda value: value ^ 1),
        "size": (24, 22, lambda value: value // 3),
        "cut": (20, 18, lambda value: value // 2),
    }[damage]
    at = data.find(b"PK\x01\x02")
    while at >= 0 and bytes(data[at + 46 : at + 46 + struct.unpack_from("<H", data, at + 28)[0]]) != name.encode():
        at = data.find(b"PK\x01\x02", at + 4)
    assert at >= 0, name
    local = struct.unpack_from("<I", data, at + 42)[0]
    value = change(struct.unpack_from("<I", data, at + central)[0])
    struct.pack_into("<I", data, at + central, value)
    struct.pack_into("<I", data, local + local_at, value)
    return bytes(data)
