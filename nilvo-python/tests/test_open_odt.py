"""OpenDocument text through the text routes: packages written by odfpy and
pandoc, a flat copy of one, and hand-made packages for the refusals."""

import re
import subprocess

import pytest

import nilvo
from needs import need_tool
from odt_files import flat_copy, write_odfpy_essay, write_pandoc_odt
from zip_fixture import package


@pytest.fixture(scope="module")
def essay(tmp_path_factory):
    path = tmp_path_factory.mktemp("odt") / "essay.odt"
    write_odfpy_essay(path)
    return path


def test_an_essay_written_by_odfpy(essay):
    d = nilvo.open("text:" + str(essay))
    # One heading by its explicit level, one by its style's default outline level.
    assert d.values("/section::title") == ["Tides", "Steps"]
    assert d.values("//footnote::") == ["Measured at the harbour."] * 2
    assert d.values("//ref::target") == ["https://example.org/tides", "start"]
    assert d.values("//blockquote::") == ["Time and tide wait for no one. Said the sailor."]
    assert d.values(".::title") == ["Harbour essay"]
    assert d.values(".::tags") == [["sea", "tides"]]


def test_a_flat_copy_reads_alike(essay, tmp_path):
    flat = tmp_path / "essay.fodt"
    flat_copy(essay, flat)
    d = nilvo.open("text:" + str(flat))
    assert d.values("/section::title") == ["Tides", "Steps"]
    assert d.values(".::title") == ["Harbour essay"]


def test_notes_and_headings_written_by_pandoc(tmp_path):
    path = tmp_path / "notes.odt"
    write_pandoc_odt(path)
    d = nilvo.open("text:" + str(path))
    assert d.values("//section::title") == ["Intro", "Details"]
    assert d.values("//footnote::") == ["The note text."] * 2
    assert d.values("//ref::target") == ["https://example.org/page"]


def test_an_odt_package_named_zip_reads_as_text(work):
    content = (
        "<office:document-content><office:body><office:text><text:h text:outline-level=\"1\">Zipped</text:h>"
        "</office:text></office:body></office:document-content>"
    )
    work("essay.zip", package({"mimetype": "application/vnd.oasis.opendocument.text", "content.xml": content}))
    assert nilvo.open("text:essay.zip").values("/section::title") == ["Zipped"]


@pytest.mark.parametrize(
    "members,ending",
    [
        ({"mimetype": "application/vnd.oasis.opendocument.text"},
         "as OpenDocument: content.xml is missing \u2014 not an OpenDocument package"),
        ({"mimetype": "application/vnd.oasis.opendocument.spreadsheet", "content.xml": "<x/>"},
         "as OpenDocument: the package's mimetype is \"application/vnd.oasis.opendocument.spreadsheet\", "
         "not an OpenDocument text"),
    ],
)
def test_refusals(work, members, ending):
    work("bad.odt", package(members))
    with pytest.raises(ValueError) as refused:
        nilvo.open("text:bad.odt").values("/")
    assert str(refused.value).endswith(ending)


def pandoc_headings(path):
    """The heading texts pandoc reads from the file, in order."""
    pandoc = need_tool("pandoc", "pandoc")
    markdown = subprocess.run(
        [pandoc, "-f", "odt", "-t", "markdown", "--markdown-headings=atx", str(path)],
        capture_output=True, check=True, text=True,
    ).stdout
    headings = [line.lstrip("#").strip() for line in markdown.splitlines() if line.startswith("#")]
    return [re.sub(r"\[\]\{#[^}]*\}|\s*\{[^}]*\}$", "", heading) for heading in headings]


# Only pandoc's own files: pandoc makes no heading of a paragraph whose style
# has a default outline level, which this reader does.
def test_headings_agree_with_pandoc(tmp_path):
    path = tmp_path / "peer.odt"
    write_pandoc_odt(path)
    assert nilvo.open("text:" + str(path)).values("//section::title") == pandoc_headings(path)
