"""A member reads as the same file alone: every document of the tree's fixtures and of the corpora, put in a
folder or an archive under a name and in a state (member_identity.py), reads on each route as the same file
alone does there, or fails the run naming the member and the reason; never absent, never empty.

The rows are drawn from fixed seeds (NILVO_IDENTITY_SEED gives another: the same test over new rows);
bench/member_identity.py runs every row. REGRESSIONS are rows kept whatever the seeds draw."""

from __future__ import annotations

import io
import os
import tarfile
import zipfile

import pytest

import nilvo

from member_identity import Row, check_group, documents, drawn_rows, groups, member_name

SEEDS = [int(os.environ["NILVO_IDENTITY_SEED"])] if os.environ.get("NILVO_IDENTITY_SEED") else [11, 29]
SAMPLE = 200  # documents drawn for each seed
COMBOS = 3  # containers, names and damages drawn for each document

# The tree's own fixtures (copies of real documents among them, with their licences) in CI, so that the rows
# a seed draws are the same wherever the tree is; NILVO_IDENTITY_CORPORA=1 adds the corpora beside the tree.
DOCS = documents(with_corpora=os.environ.get("NILVO_IDENTITY_CORPORA") == "1")
BY_LABEL = {doc.label: number for number, doc in enumerate(DOCS)}


def regression(label: str, container: str, naming: str, damage: str, route: str, at: int = 0) -> Row:
    return Row(BY_LABEL[label], container, naming, damage, route, at)


# Faults seen, each a row: a package saved without its extension; a 7z and a self-extracting zip inside an
# archive; a zip named without an extension or as a tar.gz; a damaged zip member (random bytes under an
# archive's name have a test of their own below);
# a gzip-compressed Markdown file; Markdown named as JSON.
REGRESSIONS = [
    *(
        regression(f"nilvo-python/tests/cases/data/{name}", container, "noext", "sound", "text")
        for name in ("report.docx", "essay.odt", "book.epub", "report.pdf")
        for container in ("zip", "tar.gz", "folder")
    ),
    *(
        regression(label, container, "own", "sound", "text")
        for label in ("nilvo-python/tests/cases/data/shelf.7z", "self-extracting zip")
        for container in ("zip", "tar.gz")
    ),
    regression("nilvo-python/tests/cases/data/shelf.zip", "zip", "noext", "sound", "text"),
    regression("nilvo-python/tests/cases/data/shelf.zip", "zip", "wrong", "sound", "text"),
    *(regression("examples/lamp.md", "zip", "own", damage, "text") for damage in ("crc", "size")),
    *(regression("examples/lamp.md", container, "gz", "sound", "text") for container in ("folder", "zip")),
    regression("examples/lamp.md", "zip", "wrong", "sound", "text"),
    # A zip whose first kilobyte shows a stored PDF's header is a zip, not that PDF.
    regression("nilvo-python/tests/cases/data/real/pdf/pdfminer-issue-1008-inline-ascii85-cut.pdf", "nested", "own",
               "cut", "text", 333_333),
]


def drawn() -> list[list[Row]]:
    rows = []
    for seed in SEEDS:
        rows += drawn_rows(seed, len(DOCS), SAMPLE, COMBOS)
    return groups(rows)


GROUPS = drawn()


def group_id(group: list[Row]) -> str:
    row = group[0]
    return f"{DOCS[row.doc].label}-{row.container}-{row.naming}-{row.damage}"


@pytest.fixture(scope="module")
def alone(tmp_path_factory):
    from member_identity import Alone

    return Alone(tmp_path_factory.mktemp("alone"))


def run(group: list[Row], alone, where) -> list[str]:
    checked: list[Row] = []
    wrong = check_group(group, DOCS, alone, where, checked)
    return wrong, checked


def test_the_rows_drawn_cover_the_containers_names_damages_and_routes():
    rows = [row for group in GROUPS for row in group]
    assert len(rows) >= 2000
    assert len({row.doc for row in rows}) >= 200
    for field, values in (("container", 9), ("naming", 5), ("damage", 5), ("route", 5)):
        assert len({getattr(row, field) for row in rows}) == values, field


@pytest.mark.parametrize("group", GROUPS, ids=group_id)
def test_a_member_reads_as_the_same_file_alone(group, alone, tmp_path):
    wrong, checked = run(group, alone, tmp_path / "box")
    assert not wrong, "\n".join(wrong)


@pytest.mark.parametrize("row", REGRESSIONS, ids=lambda row: group_id([row]) + "-" + row.route)
def test_a_member_kept_as_a_regression_reads_as_alone(row, alone, tmp_path):
    wrong, checked = run([row], alone, tmp_path / "box")
    assert checked, "the route reads the document alone"
    assert not wrong, "\n".join(wrong)


def test_random_bytes_fare_as_alone_whatever_archive_they_are_named(tmp_path):
    # Bytes no archive reader takes: under an archive's name refused as the same file alone is (a tar and a zip
    # alike), under no name a plain member; never read into, never silently dropped.
    junk = DOCS[BY_LABEL["random bytes"]].data
    for name in ("junk.tar", "junk.zip", "junk.TAR", "junk"):
        (tmp_path / name).write_bytes(junk)
        try:
            nilvo.open(str(tmp_path / name), graft=True).values("//*")
            alone = None
        except ValueError as error:
            alone = str(error).split(": archive: ", 1)[-1]
        with zipfile.ZipFile(tmp_path / f"{name}.box.zip", "w") as out:
            out.writestr("good.md", "The keeper rang the bell.\n")
            out.writestr(name, junk)
        source = nilvo.open(f"text:{tmp_path / (name + '.box.zip')}")
        if name == "junk":
            assert source.values("/junk//*::") == [] and "/junk" in source.values("/*")
            continue
        assert alone is not None, name
        with pytest.raises(ValueError) as refused:
            source.values("//paragraph::")
        assert f"reading {name}: archive: " in str(refused.value) and str(refused.value).endswith(alone), name


@pytest.mark.parametrize("container", ["zip", "tar"])
def test_a_member_that_is_also_a_folder_keeps_its_own_reading(container, tmp_path):
    # log.md is a document and the folder of log.md/inner.md: both paragraphs are read.
    members = {"log.md": b"The log was kept.\n", "log.md/inner.md": b"The inner page.\n"}
    path = tmp_path / f"box.{container}"
    if container == "zip":
        with zipfile.ZipFile(path, "w") as out:
            for name, data in members.items():
                out.writestr(name, data)
    else:
        with tarfile.open(path, "w") as out:
            for name, data in members.items():
                info = tarfile.TarInfo(name)
                info.size = len(data)
                out.addfile(info, io.BytesIO(data))
    paragraphs = nilvo.open(f"text:{path}").values("//paragraph::")
    assert "The log was kept." in paragraphs and "The inner page." in paragraphs, paragraphs


def test_the_names_are_made_as_meant():
    assert [member_name("report.docx", n) for n in ("own", "noext", "upper", "wrong", "gz")] == [
        "report.docx",
        "report",
        "report.DOCX",
        "report.json",
        "report.docx.gz",
    ]
    assert member_name("shelf.tar.gz", "noext") == "shelf" and member_name("notes.md", "wrong") == "notes.json"
