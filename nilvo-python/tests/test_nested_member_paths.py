"""A member path on tasvu:, lit: and corpus: that steps into a member which is itself an archive follows
its steps inside it, at every depth up to the nesting bound, and reads the member at the end as the same
file alone is read on that route; text: refuses such a path at every depth, naming the mount that reads
it. The archives are written by zipfile and tarfile (zstd by its tool), the Word member by pandoc."""

from __future__ import annotations

import bz2
import gzip
import io
import lzma
import subprocess
import tarfile
import zipfile
from pathlib import Path

import pytest

import nilvo
from needs import need_tool

PLAY = """<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body>
<div type="act"><head>Act One</head><div type="scene"><head>The lamp room</head>
<sp><speaker>Keeper</speaker><p>The lamp is lit. The keeper waits.</p></sp></div></div></body></text></TEI>
"""
PROSE = "# Lamp\n\nThe lamp was trimmed at dusk. The keeper rang the bell.\n\nA second paragraph.\n"


def archive_bytes(kind: str, name: str, data: bytes) -> bytes:
    """An archive of `kind` holding one member `name`."""
    if kind == "zip":
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr(name, data)
        return out.getvalue()
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w") as archive:
        info = tarfile.TarInfo(name)
        info.size = len(data)
        archive.addfile(info, io.BytesIO(data))
    raw = out.getvalue()
    if kind == "7z":
        return seven_z_bytes(name, data)
    if kind == "tar.zst":
        return subprocess.run([need_tool("zstd", "zstd"), "-q", "-c"], input=raw, capture_output=True,
                              check=True).stdout
    return {"tar": lambda b: b, "tar.gz": gzip.compress, "tar.bz2": bz2.compress, "tar.xz": lzma.compress}[kind](raw)


def seven_z_bytes(name: str, data: bytes) -> bytes:
    """A 7z holding one member, written by the 7-Zip tool."""
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        (Path(folder) / name).write_bytes(data)
        subprocess.run([need_tool("7zz", "7zip"), "a", "-bso0", "m.7z", name], cwd=folder, check=True)
        return (Path(folder) / "m.7z").read_bytes()


def nest(where: Path, kinds: list[str], member: str, data: bytes) -> str:
    """Archives one inside the next (outermost first, named c0.KIND, c1.KIND, …) around the member, the
    outermost written in `where`; the member's path through them."""
    names = [f"c{depth}.{kind}" for depth, kind in enumerate(kinds)]
    inner_name, inner = member, data
    for name, kind in reversed(list(zip(names, kinds))):
        inner, inner_name = archive_bytes(kind, inner_name, inner), name
    (where / names[0]).write_bytes(inner)
    return "/".join([str(where / names[0]), *names[1:], member])


@pytest.fixture(scope="module")
def members(tmp_path_factory) -> dict[str, bytes]:
    folder = tmp_path_factory.mktemp("members")
    (folder / "lamp.md").write_text(PROSE)
    subprocess.run([need_tool("pandoc", "pandoc"), str(folder / "lamp.md"), "-o", str(folder / "lamp.docx")],
                   check=True)
    return {"play.tei": PLAY.encode(), "lamp.md": PROSE.encode(), "lamp.docx": (folder / "lamp.docx").read_bytes()}


# Route, member, query: the member read as text (TEI, Markdown) or from its bytes (Word).
READINGS = [
    ("tasvu", "lamp.md", "//paragraph::"),
    ("tasvu", "lamp.docx", "//paragraph::"),
    ("lit", "play.tei", "//section::title"),
    ("corpus", "lamp.md", "//sentence::"),
    ("corpus", "lamp.docx", "//sentence::"),
]
# The archives the member sits in, outermost first: one level, each container inside another, and the
# most the system opens (eight inside the outermost).
CHAINS = [
    ["zip"],
    ["zip", "tar.gz"],
    ["tar", "zip"],
    ["tar.bz2", "tar.xz", "zip"],
    ["zip", "tar.zst"],
    ["zip", "zip", "tar", "zip", "tar.gz", "zip", "tar.bz2", "zip", "tar.xz"],
    # A 7z is read from its bytes inside another archive as from its file.
    ["tar.gz", "7z"],
]


@pytest.mark.parametrize("chain", CHAINS, ids=lambda chain: "-".join(chain))
@pytest.mark.parametrize("route,member,query", READINGS, ids=lambda value: value if "/" not in value else "")
def test_a_member_path_through_nested_archives_reads_as_the_file_alone(tmp_path, members, route, member, query,
                                                                        chain):
    alone = tmp_path / member
    alone.write_bytes(members[member])
    wanted = nilvo.open(f"{route}:{alone}").values(query)
    assert wanted  # the reading has something to compare
    path = nest(tmp_path, chain, member, members[member])
    assert nilvo.open(f"{route}:{path}").values(query) == wanted


def cut(kind: str) -> bytes:
    data = archive_bytes(kind, "lamp.md", PROSE.encode())
    return data[: len(data) // 2]


# What a wrong path says, on each route alike: the nested path it failed at, in the message's one form.
# (name, chain, path below the outermost archive, the inner member's bytes where they are no sound archive
# of the chain, the refusal's tail after "reading {path}: ").
REFUSALS = [
    ("missing-at-depth-two", ["zip", "tar.gz"], "c1.tar.gz/nope.md", None,
     "{0}/c1.tar.gz holds no member nope.md"),
    ("missing-at-depth-three", ["tar", "zip", "tar.xz"], "c1.zip/c2.tar.xz/sub/nope.md", None,
     "{0}/c1.zip/c2.tar.xz holds no member sub/nope.md"),
    ("missing-inner-archive", ["zip", "zip"], "c9.zip/lamp.md", None, "{0} holds no member c9.zip/lamp.md"),
    ("step-into-a-plain-member", ["zip", "zip"], "c1.zip/lamp.md/more.md", None,
     "{0}/c1.zip holds no member lamp.md/more.md"),
    # A lone compressed file is an archive of its one file ("c1.md"), which holds no other.
    ("step-into-a-lone-compressed-file", ["zip", "md.gz"], "c1.md.gz/lamp.md", lambda: gzip.compress(b"Words.\n"),
     "{0}/c1.md.gz holds no member lamp.md"),
    ("step-into-a-cut-7z", ["zip", "7z"], "c1.7z/lamp.md", lambda: b"7z\xbc\xaf\x27\x1c\x00\x04",
     "{0}/c1.7z: archive: 7z: cannot read the archive"),
    ("cut-inner-zip", ["zip", "zip"], "c1.zip/lamp.md", lambda: cut("zip"),
     "{0}/c1.zip: archive: zip: not a zip archive (no end of central directory)"),
    ("cut-inner-tar-gz", ["zip", "tar.gz"], "c1.tar.gz/lamp.md", lambda: cut("tar.gz"),
     "{0}/c1.tar.gz: archive: gzip: truncated stream"),
]


@pytest.mark.parametrize("route", ["tasvu", "lit", "corpus"])
@pytest.mark.parametrize("name,chain,below,inner,tail", REFUSALS, ids=[row[0] for row in REFUSALS])
def test_a_wrong_step_or_a_damaged_inner_archive_fails_naming_the_nested_path(tmp_path, route, name, chain, below,
                                                                               inner, tail):
    if inner is None:
        nest(tmp_path, chain, "lamp.md", PROSE.encode())
    else:
        (tmp_path / f"c0.{chain[0]}").write_bytes(archive_bytes(chain[0], f"c1.{chain[1]}", inner()))
    outer = str(tmp_path / f"c0.{chain[0]}")
    with pytest.raises(ValueError) as refused:
        nilvo.open(f"{route}:{outer}/{below}").values("//paragraph::")
    assert str(refused.value) == f"reading {outer}/{below}: " + tail.format(outer)


@pytest.mark.parametrize("route", ["tasvu", "lit", "corpus"])
def test_one_archive_past_the_nesting_bound_fails_naming_it(tmp_path, route):
    kinds = ["zip", "tar"] * 5  # nine inside the outermost
    path = nest(tmp_path, kinds[:10], "lamp.md", PROSE.encode())
    with pytest.raises(ValueError) as refused:
        nilvo.open(f"{route}:{path}").values("//paragraph::")
    assert str(refused.value) == f"reading {path}: {path.removesuffix('/lamp.md')}: archives nest more than 8 deep"


def test_the_memory_budget_is_asked_at_every_level(tmp_path):
    # The sizes the archives' directories declare are asked of the reading's budget before a member is read:
    # the member at the end, and an inner archive before it is read into (a plain tar is 10 KiB of blocks).
    for folder in ("fits", "tar", "big"):
        (tmp_path / folder).mkdir()
    fits = nest(tmp_path / "fits", ["zip", "tar.gz", "zip"], "lamp.md", PROSE.encode())
    assert nilvo.open(f"tasvu:{fits}?memory=4Ki").values("//paragraph::")[0].startswith("The lamp")
    through_tar = nest(tmp_path / "tar", ["zip", "tar", "zip"], "lamp.md", PROSE.encode())
    big = nest(tmp_path / "big", ["zip", "tar.gz", "zip"], "big.md", ("Words that fill. " * 400 + "\n").encode())
    for target in (through_tar, big):
        with pytest.raises(ValueError) as refused:
            nilvo.open(f"tasvu:{target}?memory=4Ki").values("//paragraph::")
        assert str(refused.value) == f"reading {target}: the document needs more than 4096 bytes of memory"
    assert nilvo.open(f"tasvu:{big}?memory=1Mi").values("//paragraph::")[0].startswith("Words that fill.")


def test_text_refuses_a_nested_member_path_naming_the_mount_that_reads_it(tmp_path):
    path = nest(tmp_path, ["zip", "tar.gz"], "lamp.md", PROSE.encode())
    outer = str(tmp_path / "c0.zip")
    with pytest.raises(ValueError) as refused:
        nilvo.open(f"text:{path}")
    assert str(refused.value) == (f"reading {path}: text: opens an archive whole, not one member by its path "
                                  f"\u2014 text:{outer} reads its documents, this one at /c1.tar.gz/lamp.md")
    assert nilvo.open(f"text:{outer}").values("/c1.tar.gz/lamp.md//paragraph::")[0].startswith("The lamp")
