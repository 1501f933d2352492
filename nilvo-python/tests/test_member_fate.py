"""What reading a member of a folder or an archive gives, on every route: its reading, a plain member (no
reader takes it), or the run's failure naming the member and the reader's reason. The members are written
by real writers at test time (member_table.py); each row of the table asserts its outcome."""

from __future__ import annotations

import io
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

import nilvo

from member_table import BOUND_REASON, CONTAINERS, KINDS, NAMES, ROUTES, STATES, WORDS, Row, make_sound, member_bytes
from needs import need_tool

# A cut member the reader of its kind refuses; the lenient readers (Markdown, HTML, CSV, RTF) read what is left.
CUT_REFUSED = {"docx", "odt", "epub", "pdf", "json", "yaml", "xml", "tgz", "zip"}
# The reason a cut member is refused for, by its kind.
CUT_REASON = {
    "docx": "not a docx (zip) container",
    "odt": "not an OpenDocument (zip) container",
    "epub": "not an epub (zip) container",
    "pdf": "not a PDF",
    "json": "parsing JSON",
    "yaml": "parsing YAML",
    "xml": "parsing XML",
    "tgz": "gzip: truncated stream",
    "zip": "not a zip archive",
}
OFFICE = {"docx", "odt", "epub", "pdf", "rtf"}


@pytest.fixture(scope="module")
def sound(tmp_path_factory) -> dict[str, bytes]:
    return make_sound(tmp_path_factory.mktemp("writers"))


def taken(row: Row) -> bool:
    """Whether a reader of the route takes the member at all; the others stay plain members."""
    if row.kind in ("tgz", "zip"):
        # An archive is read into inside every container, an archive inside an archive included.
        return True
    if row.route == "bare":
        # The bare path reads the data and markup formats; packages and RTF stay plain files.
        return row.kind not in OFFICE
    if row.route in ("tasvu", "text") or row.container == "nested":
        # Every kind on text:; inside a folder's archive the text readers read every member.
        return True
    if row.route == "corpus":
        return row.kind != "pdf"  # corpus: reads no fixed layout
    # lit: reads the text formats of a folder; packages and RTF stay plain files.
    return row.kind not in OFFICE


# The reasons the tasvu route's imports give where they differ from the text readers'.
TASVU_REASON = {("docx", "cut"): "not a zip", ("md", "bound"): "nesting deeper than 64 levels"}


def reason_on(row: Row, reason: str) -> str:
    return TASVU_REASON.get((row.kind, row.state), reason) if row.route == "tasvu" else reason


# The data formats text: (and corpus: in a folder) read as their text, alone or as a member: no parse to
# refuse them.
DATA = {"json", "yaml", "csv"}


def expected(row: Row) -> tuple[str, str]:
    """("read" | "partly" | "plain" | "empty" | "refused", the reason a refusal says)."""
    if not taken(row):
        return "plain", ""
    if row.state == "sound":
        return "read", ""
    # corpus: reads a folder's data files as their prose, as the same file alone.
    reads_data_as_text = row.route == "text" or (row.route == "corpus" and row.container == "folder")
    if reads_data_as_text and row.kind in DATA and row.state in ("cut", "bound"):
        return ("partly" if row.state == "cut" else "read"), ""
    if row.state == "empty":
        return "empty", ""
    if row.state == "undecodable":
        return "refused", "not valid UTF-8 at byte"
    if row.state == "bound":
        # The Markdown bound is the text model's; the bare path renders Markdown as HTML, which nests freely.
        if row.kind == "md" and row.route == "bare":
            return "read", ""
        return "refused", reason_on(row, BOUND_REASON[row.kind])
    if row.state == "memory":
        # A budget no reading fits: one short paragraph's model takes a few hundred bytes.
        return "refused", "the document needs more than 64 bytes of memory"
    assert row.state == "cut"
    if row.kind in CUT_REFUSED:
        return "refused", reason_on(row, CUT_REASON[row.kind])
    # What is left is read, as the same file alone is: the run succeeds.
    return "partly", ""


def table() -> list[Row]:
    rows = []
    for kind in KINDS:
        for state in STATES:
            for container in CONTAINERS:
                for route in ROUTES:
                    row = Row(kind, state, container, route)
                    if row.applies():
                        rows.append(row)
    return rows


ROWS = table()


def row_id(row: Row) -> str:
    return f"{row.kind}-{row.state}-{row.container}-{row.route}"


@pytest.mark.parametrize("kind", KINDS)
def test_each_kind_of_member_has_its_fate_on_every_route_and_container(kind, sound, tmp_path):
    # One test per kind, its rows in turn (a few seconds for the whole table); each failure names its row.
    wrong = []
    rows = [row for row in ROWS if row.kind == kind]
    assert rows
    for number, row in enumerate(rows):
        data = member_bytes(row.kind, row.state, sound)
        if data is None:
            continue
        outcome, reason = expected(row)
        got, said = row.run(tmp_path / str(number), data)
        if outcome == "refused":
            ok = got == "refused" and NAMES[row.kind] in said and reason in said
        elif outcome == "read":
            ok = got == "read" and any(value is not None and "lamp" in str(value) for value in said)
        elif outcome == "partly":
            ok = got == "read"
        elif outcome == "empty":
            ok = got == "read" and not any(value is not None and "lamp" in str(value) for value in said)
        else:
            ok = got == "read" and said == []
        if not ok:
            wrong.append(f"{row_id(row)}: expected {outcome} {reason!r}, got {got} {str(said)[:300]}")
    assert not wrong, "\n".join(wrong)


def test_the_table_covers_every_kind_state_container_and_route():
    seen = {(row.kind, row.state, row.container, row.route) for row in ROWS}
    assert {k for k, *_ in seen} == set(KINDS)
    assert {s for _, s, *_ in seen} == set(STATES)
    assert {c for _, _, c, _ in seen} == set(CONTAINERS)
    assert {r for *_, r in seen} == set(ROUTES)


@pytest.mark.parametrize("kind", sorted(CUT_REFUSED - {"tgz", "zip"}) + ["md", "html", "csv", "rtf"])
def test_a_cut_member_fares_as_the_same_file_alone(kind, sound, tmp_path):
    # The table's cut rows rest on this: a member is refused exactly when the same file alone is.
    cut = member_bytes(kind, "cut", sound)
    path = tmp_path / NAMES[kind]
    path.write_bytes(cut)
    # The data formats alone by their bare path (text: reads them as plain text), the documents on text:.
    target = str(path) if kind in {"json", "yaml", "xml", "csv"} else f"text:{path}"
    try:
        nilvo.open(target).values("//*::")
        alone = "read"
    except ValueError:
        alone = "refused"
    assert alone == ("refused" if kind in CUT_REFUSED else "read")


def test_a_member_of_no_bytes_is_empty_for_every_reader(tmp_path):
    # Written by pandoc: an OpenDocument text whose accelerator part is empty, read by its bare path and as text.
    source = tmp_path / "s.md"
    source.write_text(WORDS + "\n", encoding="utf-8")
    subprocess.run([need_tool("pandoc", "pandoc"), str(source), "-o", str(tmp_path / "s1.odt")], check=True)
    with zipfile.ZipFile(tmp_path / "s1.odt") as package:
        assert package.getinfo("Configurations2/accelerator/current.xml").file_size == 0
    assert WORDS in nilvo.open(str(tmp_path / "s1.odt")).values("//*::")
    assert nilvo.open(str(tmp_path / "s1.odt")).values("/Configurations2/accelerator/current.xml/* @| count") == [0]
    assert nilvo.open(f"text:{tmp_path / 's1.odt'}").values("//paragraph::") == [WORDS]


@pytest.mark.parametrize("writer", ["docx", "epub", "odt"])
def test_a_package_named_as_a_zip_is_read_as_its_document(writer, tmp_path):
    source = tmp_path / "s.md"
    source.write_text(WORDS + "\n", encoding="utf-8")
    written = tmp_path / f"s.{writer}"
    subprocess.run([need_tool("pandoc", "pandoc"), str(source), "-o", str(written), "--metadata", "title=Lamps"], check=True)
    named = tmp_path / "x.zip"
    named.write_bytes(written.read_bytes())
    assert WORDS in nilvo.open(f"text:{named}").values("//paragraph::")
    # In a folder on text: too, rather than listed as an archive of raw parts.
    folder = tmp_path / "box"
    folder.mkdir()
    (folder / "x.zip").write_bytes(written.read_bytes())
    assert WORDS in nilvo.open(f"text:{folder}").values("/x.zip//paragraph::")
    # A zip that holds no package stays an archive.
    with zipfile.ZipFile(tmp_path / "plain.zip", "w") as out:
        out.writestr("a.md", WORDS + "\n")
    assert nilvo.open(f"text:{tmp_path / 'plain.zip'}").values("/a.md//paragraph::") == [WORDS]


# The child: the address space capped, then the query; it prints the refusal or the result.
CHILD = """
import resource, sys
cap = int(sys.argv[3])
resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
import nilvo
try:
    print("read", nilvo.open(sys.argv[1]).values(sys.argv[2]))
except Exception as error:
    print("refused", type(error).__name__, error)
"""


def test_a_member_the_system_gives_no_room_fails_the_run_naming_it(tmp_path):
    # 12 MB of paragraphs in a small zip, on text: under a 700 MB address space (read whole without the cap,
    # well inside the default budget): the HTML reader's tree finds no room and the run fails naming the
    # member, never a plain member and a count of the others.
    with zipfile.ZipFile(tmp_path / "pages.zip", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        out.writestr("good.md", "The keeper rang the bell.\n")
        out.writestr("manual.html", "<html><body>" + "<p>a b" * 2_000_000)
    done = subprocess.run(
        [sys.executable, "-c", CHILD, "text:pages.zip", "//paragraph @| count", str(700_000_000)],
        cwd=tmp_path,
        capture_output=True,
        text=True,
        timeout=600,
    )
    assert done.returncode == 0, done.stderr[-2000:]
    said = done.stdout.strip()
    assert said.startswith("refused ValueError"), said
    # The system's refusal, not a bound the budget never set.
    assert "manual.html: the document needs more memory than the system gives" in said, said


LAMP = "# Lamp\n\n" + "The lamp was trimmed at dusk. " * 40 + "\n"


def nest_damaged(where: Path, damage: str, depth: str) -> tuple[Path, str]:
    """The damaged zip at that depth (alone, in a zip, in a zip in a tar.gz, in a folder); the file to open
    and the member's path in it."""
    from member_table import damaged_zip, tar_bytes

    box = damaged_zip({"lamp.md": LAMP, "other.md": "Other words.\n"}, "lamp.md", damage)
    if depth == "zip":
        (where / "box.zip").write_bytes(box)
        return where / "box.zip", "lamp.md"
    if depth == "folder":
        (where / "folder").mkdir()
        (where / "folder" / "box.zip").write_bytes(box)
        (where / "folder" / "good.md").write_text("Good words.\n")
        return where / "folder", "box.zip/lamp.md"
    inner = io.BytesIO()
    with zipfile.ZipFile(inner, "w") as out:
        out.writestr("box.zip", box)
    if depth == "zip-in-zip":
        (where / "outer.zip").write_bytes(inner.getvalue())
        return where / "outer.zip", "box.zip/lamp.md"
    (where / "deep.tar.gz").write_bytes(tar_bytes({"outer.zip": inner.getvalue()}, "gz"))
    return where / "deep.tar.gz", "outer.zip/box.zip/lamp.md"


@pytest.mark.parametrize("damage", ["crc", "size", "cut"])
def test_a_damaged_zip_member_fails_every_route_at_every_depth_naming_it_and_the_damage(damage, tmp_path):
    # Before, each was an absent member (a wrong CRC-32 read as good): text: gave only the other member's words.
    from member_table import DAMAGES

    wrong = []
    for depth in ("zip", "zip-in-zip", "zip-in-zip-in-tar.gz", "folder"):
        where = tmp_path / depth
        where.mkdir()
        opened, member = nest_damaged(where, damage, depth)
        routes = {"text": (f"text:{opened}", "//paragraph::"), "bare": (str(opened), f"/{member}::")}
        if depth == "zip":
            routes["tasvu"] = (f"tasvu:{opened}/{member}", "//paragraph::")
        if depth == "folder":
            routes = {route: (f"{route}:{opened}", "//paragraph::") for route in ("text", "corpus", "lit")}
            routes["bare"] = (str(opened), f"/{member}//*::")
        for route, (target, query) in routes.items():
            try:
                got = nilvo.open(target, **({"graft": True} if route == "bare" and depth == "folder" else {})).values(query)
                wrong.append(f"{depth} {route}: read {str(got)[:120]}")
                continue
            except ValueError as error:
                said = str(error)
            # The member by the path its source shows (a folder's archive by its own name), and the damage.
            named = "lamp.md" if depth == "folder" else member
            if named not in said or (route != "tasvu" and DAMAGES[damage] not in said):
                wrong.append(f"{depth} {route}: {said}")
    assert not wrong, "\n".join(wrong)


def test_a_sound_member_beside_a_damaged_one_still_reads_by_its_path(tmp_path):
    from member_table import damaged_zip

    (tmp_path / "box.zip").write_bytes(damaged_zip({"lamp.md": LAMP, "other.md": "Other words.\n"}, "lamp.md", "crc"))
    assert nilvo.open(f"text:{tmp_path / 'box.zip'}").values("/other.md//paragraph::") == ["Other words."]
    assert nilvo.open(str(tmp_path / "box.zip")).values("/* @| count") == [2]
