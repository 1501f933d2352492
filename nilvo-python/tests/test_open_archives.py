"""open over archive files: zip and tar with its compressions, written into a
fresh directory by Python's own writers (zstd through the zstd tool)."""

import bz2
import gzip
import io
import lzma
import subprocess
import tarfile
import zipfile

import pytest

import nilvo
from needs import need_tool
from saved_page_fixture import PAGE

UNRECOGNIZED = ("opening archive: archive: unrecognized format (expected zip, 7z, rar, chm, mhtml, "
                "or tar plain / gzip / xz / bzip2 / zstd)")


def tar_bytes(members):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, data in members:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def zstd_bytes(data, tmp_path):
    plain = tmp_path / "plain.bin"
    plain.write_bytes(data)
    subprocess.run(["zstd", "-q", "-f", str(plain), "-o", str(tmp_path / "plain.zst")], check=True)
    return (tmp_path / "plain.zst").read_bytes()


TREE = [("a/b/c.txt", b"hello")]


def write_archive(tmp_path, name):
    path = tmp_path / name
    if name.endswith(".zip"):
        with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
            for member, data in TREE:
                z.writestr(member, data)
        return path
    raw = tar_bytes(TREE)
    compress = {
        ".tar": lambda b: b,
        ".tgz": gzip.compress,
        ".tar.gz": gzip.compress,
        ".tar.bz2": bz2.compress,
        ".tar.xz": lzma.compress,
        ".tar.zst": lambda b: zstd_bytes(b, tmp_path),
    }
    suffix = next(s for s in sorted(compress, key=len, reverse=True) if name.endswith(s))
    path.write_bytes(compress[suffix](raw))
    return path


@pytest.mark.parametrize("name", ["t.zip", "t.tar", "t.tgz", "t.tar.gz", "t.tar.bz2", "t.tar.xz", "t.tar.zst"])
def test_archives_mount_as_member_trees(tmp_path, name):
    if name.endswith(".zst"):
        need_tool("zstd", "zstd")  # it writes the fixture
    d = nilvo.open(str(write_archive(tmp_path, name)), no_graft=True)
    assert d.format == "archive"
    assert d.nodes("/a/*") == ["/a/b"]
    assert d.values("/a/b/c.txt::") == ["hello"]
    [size] = d.values("/a/b/c.txt::::size")
    assert isinstance(size, nilvo.Quantity)
    assert (size.magnitude, size.unit) == (5, "B")
    assert d.values(".::::n-entries") == [3]


def test_zip_attributes(tmp_path):
    path = tmp_path / "m.zip"
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("a.txt", "plain")
        z.writestr(zipfile.ZipInfo("d/"), b"")
        z.writestr("latin.txt", "caf\u00e9".encode("latin-1"))
    d = nilvo.open(str(path) + "?encoding=latin1", no_graft=True)
    assert d.values("/a.txt::::compressed") == [5]
    assert d.values("/latin.txt::::encoding") == ["windows-1252"]
    assert d.values("/latin.txt::") == ["caf\u00e9"]
    assert d.nodes("/d") == ["/d"]


def test_open_failures_name_the_archive(tmp_path):
    with pytest.raises(ValueError) as missing:
        nilvo.open(str(tmp_path / "missing.zip"))
    assert str(missing.value) == "opening archive: archive: No such file or directory"

    # A tar is told by its header, whatever the case of its extension or none at all; bytes no reader
    # takes under an archive's name are refused.
    for name in ("data.TAR", "data"):
        (tmp_path / name).write_bytes(tar_bytes(TREE))
        assert nilvo.open(str(tmp_path / name), no_graft=True).nodes("/*")
    junk = tmp_path / "junk.zip"
    junk.write_bytes(b"no archive at all\n" * 40)
    with pytest.raises(ValueError) as unrecognized:
        nilvo.open(str(junk), no_graft=True)
    assert str(unrecognized.value) == UNRECOGNIZED

    names = tmp_path / "names.zip"
    with zipfile.ZipFile(names, "w") as z:
        z.writestr(zipfile.ZipInfo("x"), b"")
    # Rewrite the one-byte name in both headers as a cp1251 letter.
    names.write_bytes(names.read_bytes().replace(b"x", "\u0434".encode("cp1251")))
    with pytest.raises(ValueError) as bad_name:
        nilvo.open(str(names), no_graft=True)
    assert str(bad_name.value).startswith(
        "opening archive: archive: entry name not valid UTF-8 at byte 0 (no byte-order mark, no declaration); "
        "say its encoding with ?encoding=LABEL")
    d = nilvo.open(str(names) + "?encoding=windows-1251", no_graft=True)
    assert d.nodes("/*") == ["/\u0434"]

    # Without no_graft the archive is composed: its text member is a text model.
    good = write_archive(tmp_path, "good.zip")
    composed = nilvo.open(str(good))
    assert composed.format == "archive"
    assert composed.values("/a/b/c.txt::") == ["hello"]
    assert composed.values("/a/b/c.txt/paragraph::") == ["hello"]
    assert nilvo.open(str(good), no_graft=True).values("/a/b/c.txt/paragraph::") == []


def test_a_zip_member_past_the_bound_fails_the_run(tmp_path):
    path = tmp_path / "big.zip"
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("big.bin", b"tiny")
    data = bytearray(path.read_bytes())
    # The uncompressed size in the local header (offset 22) and the central directory.
    declared = (1073741825).to_bytes(4, "little")
    data[22:26] = declared
    central = data.index(b"PK\x01\x02")
    data[central + 24:central + 28] = declared
    path.write_bytes(bytes(data))
    d = nilvo.open(str(path), no_graft=True)
    with pytest.raises(Exception) as refused:
        d.values("/big.bin::")
    assert ("archive: big.bin: 1073741825 bytes decompressed exceeds the 1073741824-byte bound on a member read "
            "into memory") in str(refused.value)


@pytest.mark.parametrize("method", [zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2])
def test_zip_methods_give_the_same_text(tmp_path, method):
    path = tmp_path / "m.zip"
    text = "the same text, " * 50
    with zipfile.ZipFile(path, "w", compression=method) as z:
        z.writestr("t.txt", text)
    d = nilvo.open(str(path), no_graft=True)
    assert d.values("/t.txt::") == [text]


def test_zip_methods_written_byte_by_byte(tmp_path):
    from zip_fixture import zip_entries

    text = b"zstd and xz members, " * 40
    entries = [("xz.txt", 95, lzma.compress(text, format=lzma.FORMAT_XZ), len(text), text),
               ("long.txt", 0, b"0123456789", 5),
               ("short.txt", 95, lzma.compress(text, format=lzma.FORMAT_XZ), len(text) + 1, text)]
    need_tool("zstd", "zstd")
    entries.append(("zstd.txt", 93, zstd_bytes(text, tmp_path), len(text), text))
    path = tmp_path / "methods.zip"
    path.write_bytes(zip_entries(entries))
    d = nilvo.open(str(path), no_graft=True)
    assert d.values("/xz.txt::") == [text.decode()]
    assert d.values("/zstd.txt::") == [text.decode()]
    # A stream that yields more or fewer bytes than its entry declares fails the run that reads it, named.
    for name, declared in (("long.txt", 5), ("short.txt", len(text) + 1)):
        with pytest.raises(ValueError) as refused:
            d.values(f"/{name}::")
        assert (f"archive: {name}: zip: the entry's data is longer or shorter than the {declared} bytes declared"
                in str(refused.value))


def test_zip_lzma_members(tmp_path):
    path = tmp_path / "lzma.zip"
    text = "an LZMA member, " * 100
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_LZMA) as z:
        z.writestr("t.txt", text)
    assert nilvo.open(str(path), no_graft=True).values("/t.txt::") == [text]


def test_zip_deflate64_members(tmp_path):
    need_tool("7zz", "7zip")  # it writes Deflate64 members
    # Long enough, and repetitive at distances past 32 KiB, for the 64 KiB window to matter.
    block = bytes(range(32, 127)) * 400
    text = (block + b"\n" + block[::-1] + b"\n") * 3
    (tmp_path / "t.txt").write_bytes(text)
    subprocess.run(["7zz", "a", "-bso0", "-bsp0", "-tzip", "-mm=Deflate64", str(tmp_path / "d.zip"),
                    str(tmp_path / "t.txt")], check=True)
    data = (tmp_path / "d.zip").read_bytes()
    assert data[8:10] == b"\x09\x00"  # the local header says method 9
    d = nilvo.open(str(tmp_path / "d.zip"), no_graft=True)
    assert d.values("/t.txt::") == [text.decode()]


def test_member_attributes_read_as_properties(tmp_path):
    d = nilvo.open(str(write_archive(tmp_path, "p.zip")), no_graft=True)
    [size] = d.values("/a/b/c.txt::size")
    assert (size.magnitude, size.unit) == (5, "B")
    assert d.values("/a/b/c.txt::encoding") == ["UTF-8"]
    assert d.values("/a::size") == [None]
    assert d.values(".::n-entries") == [3]


def test_7z_and_rar_mount_as_member_trees(tmp_path):
    from rar_fixture import rar5_bytes

    rar = tmp_path / "t.rar"
    rar.write_bytes(rar5_bytes([("a", None), ("a/b", None), ("a/b/c.txt", b"hello")]))
    need_tool("7zz", "7zip")
    folder = tmp_path / "tree"
    (folder / "a" / "b").mkdir(parents=True)
    (folder / "a" / "b" / "c.txt").write_bytes(b"hello")
    subprocess.run(["7zz", "a", "-bso0", "-bsp0", str(tmp_path / "t.7z"), "a"], cwd=folder, check=True)
    paths = [rar, tmp_path / "t.7z"]
    for path in paths:
        d = nilvo.open(str(path), no_graft=True)
        assert d.format == "archive"
        assert d.nodes("/a/*") == ["/a/b"]
        assert d.values("/a/b/c.txt::") == ["hello"]


def test_a_damaged_rar_fails_the_opening(tmp_path):
    from rar_fixture import rar5_bytes

    path = tmp_path / "bad.rar"
    path.write_bytes(rar5_bytes([("a.txt", b"hello")]).replace(b"hello", b"jello"))
    with pytest.raises(ValueError) as damaged:
        nilvo.open(str(path), no_graft=True)
    assert str(damaged.value) == "opening archive: archive: rar: checksum error in stored data"


def test_saved_pages_mount_as_their_parts(tmp_path):
    path = tmp_path / "page.mht"
    path.write_bytes(PAGE)
    d = nilvo.open(str(path), no_graft=True)
    assert d.format == "archive"
    assert d.nodes("/*") == ["/host"]
    assert d.nodes("/host/*") == ["/host/page.html", "/host/style.css"]
    assert d.values("/host/page.html::") == ["<html><body>\u041f\u0440\u0438\u0432\u0435\u0442</body></html>"]
    assert d.values("/host/page.html::encoding") == ["windows-1251"]
    assert d.values("/host/style.css::") == ["p { color: red }"]
    # The opener probes only for zip and gzip heads: a message under another
    # name is not taken for an archive there.
    other = tmp_path / "page.bin"
    other.write_bytes(PAGE.replace(b"From: <Saved by a browser>", b"From someone"))
    with pytest.raises(ValueError):
        nilvo.open(str(other), no_graft=True)


def test_help_files_decode_by_their_language():
    import pathlib

    chm = pathlib.Path(__file__).resolve().parents[2] / "nilvo-archive" / "tests" / "data" / "chm" / "ru.chm"
    d = nilvo.open(str(chm), no_graft=True)
    assert d.format == "archive"
    assert d.values("/page.htm::encoding") == ["windows-1251"]
    assert "\u041f\u0440\u0438\u0432\u0435\u0442" in d.values("/page.htm::")[0]
    assert d.values("/sub/note.txt::") == ["plain ascii note\n"]
    declared = nilvo.open(str(chm) + "?encoding=utf-8", no_graft=True)
    assert declared.values("/page.htm::encoding") == ["UTF-8"]
    assert declared.values("/page.htm::replaced")[0] > 0


PLAY = """<TEI xmlns="http://www.tei-c.org/ns/1.0"><teiHeader><fileDesc><titleStmt><title>The Lamp Room</title>
</titleStmt></fileDesc></teiHeader><text><body><div type="act"><head>Act One</head><div type="scene">
<head>The lamp room</head><sp><speaker>Keeper</speaker><p>The lamp is lit.</p></sp></div></div></body></text></TEI>
"""


def _zip(path, members):
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in members.items():
            archive.writestr(name, data)


def test_editions_inside_an_archive_read_under_every_text_route(tmp_path):
    # A TEI play by its name and the same play as a bare .xml that declares TEI.
    _zip(tmp_path / "plays.zip", {"play.tei": PLAY, "acts/same.xml": PLAY, "notes.xml": "<notes><n>x</n></notes>"})
    text = nilvo.open("text:" + str(tmp_path / "plays.zip"))
    assert text.values("/play.tei//section::title") == ["Act One", "The lamp room"]
    assert text.values("/acts/same.xml//section::title") == ["Act One", "The lamp room"]
    # XML of no vocabulary stays XML.
    assert text.values("/notes.xml/notes/n::") == ["x"]
    member = str(tmp_path / "plays.zip") + "/acts/same.xml"
    assert nilvo.open("lit:" + member).values("//section::title") == ["Act One", "The lamp room"]
    assert nilvo.open("corpus:" + str(tmp_path / "plays.zip") + "/play.tei").values("//sentence::")[1] == "Act One"


def test_a_member_its_reader_refuses_fails_the_run_naming_it(tmp_path):
    # A cut RTF: in an archive and in a folder, the run that reaches it fails with the RTF reader's
    # error, never the member's bytes as its text.
    _zip(tmp_path / "a.zip", {"cut.rtf": "{\\rt", "ok.txt": "Fine text.\n"})
    with pytest.raises(ValueError) as refused:
        nilvo.open("text:" + str(tmp_path / "a.zip")).values("//paragraph::")
    assert str(refused.value) == "refused: reading cut.rtf as RTF: not an RTF document (no `{\\rtf` header)"
    (tmp_path / "folder").mkdir()
    (tmp_path / "folder" / "cut.rtf").write_text("{\\rt")
    (tmp_path / "folder" / "ok.txt").write_text("Fine text.\n")
    with pytest.raises(ValueError) as refused:
        nilvo.open("text:" + str(tmp_path / "folder")).values("//paragraph::")
    assert str(refused.value).endswith("folder/cut.rtf as RTF: not an RTF document (no `{\\rtf` header)")
    # The members that read keep reading on their own.
    assert nilvo.open("text:" + str(tmp_path / "folder")).values("/ok.txt/paragraph::") == ["Fine text."]
