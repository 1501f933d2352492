"""open over the text: prefix: files read into the text model by extension and
content, treebank and document directories, and the readers not yet built
refusing by name; files written into a fresh directory."""

import io
import pathlib
import subprocess
import tarfile
import zipfile

import pytest

import nilvo
from needs import need_tool
from refusals import refusal

COMPOUND_FILE = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504)


def sentence(form):
    return f"1\t{form}\t_\t_\t_\t_\t0\troot\t_\t_\n\n"


def test_a_file_becomes_a_text_model(work):
    work("notes.txt", "First paragraph.\n\nSecond one.\n")
    work("rows", sentence("Hello") + sentence("world"))
    work("rows.log", sentence("Hello"))
    work("letter.doc", "{\\rtf1\\ansi Hello}")
    work("note.doc", "Dear Ann,")
    doc = nilvo.open("text:notes.txt")
    assert doc.format == "text"
    assert doc.values("/paragraph::") == ["First paragraph.", "Second one."]
    assert doc.values(".::::encoding") == ["UTF-8"]
    # Without an extension the rows are CoNLL-U; under an unknown one, plain text.
    assert nilvo.open("text:rows").values("//sentence::") == ["Hello", "world"]
    assert nilvo.open("text:rows.log").values("//sentence") == []
    # A .doc the Word 97 probe rejects is RTF when it begins so, else a text.
    assert nilvo.open("text:letter.doc").values("/paragraph::") == ["Hello"]
    assert nilvo.open("text:note.doc").values("/paragraph::") == ["Dear Ann,"]
    assert refusal("text:notes.txt?encoding=nope") == 'unknown encoding label "nope"'


def test_references_are_read_under_the_standard_named(work):
    work(
        "refs.txt",
        "Иванов И. И. Основы теории. — М.: Наука, 2000. — 256 с.\n\n"
        "Петров П. П. Теория чисел. — СПб.: Питер, 2010. — 300 с.\n",
    )
    assert len(nilvo.open("text:refs.txt?references=gost").nodes("//bib")) == 2
    assert nilvo.open("text:refs.txt").nodes("//bib") == []
    assert refusal("text:refs.txt?references=mla") == (
        "references=mla \u2014 references= takes gost, gb7714, cmos, ams"
    )


def test_a_treebank_directory_is_one_model(work):
    work("bank/a/x.conllu", sentence("Ex"))
    work("bank/b.conllu", sentence("Be"))
    doc = nilvo.open("text:bank")
    assert doc.format == "text"
    assert doc.values("/section::title") == ["a/x.conllu", "b.conllu"]
    assert doc.values("//sentence::") == ["Ex", "Be"]
    work("bank/b.conllu", "not a row\n")
    assert refusal("text:bank") == (
        "reading bank as CoNLL-U: b.conllu: CoNLL-U line 1: expected tab-separated columns"
    )


def test_document_directories_and_archives_are_composed(work):
    work("docs/a.md", "# a")
    work("docs/sub/b.txt", "Be here.\n\nAnd there.")
    work("docs/sub/c.json", '{"k": 1}')
    work("a.zip", b"PK\x05\x06" + bytes(18))
    docs = nilvo.open("text:docs")
    assert docs.format == "fs"
    assert docs.values("/sub/b.txt/paragraph::") == ["Be here.", "And there."]
    # Data reads as its text on text:, as the file alone does.
    assert docs.values("/sub/c.json/paragraph::") == ['{"k": 1}']
    assert nilvo.open("text:docs/sub/c.json").values("/paragraph::") == ['{"k": 1}']
    assert docs.values("/a.md/section::title") == ["a"]
    for options in [{}, {"no_graft": True}]:
        empty = nilvo.open("text:a.zip", **options)
        assert empty.format == "archive"
        assert empty.nodes("/*") == []


@pytest.mark.parametrize(
    "name,data,message",
    [
        ("words.dsl.dz", b"\x1f\x8b", "reading words.dsl.dz: as a Lingvo DSL dictionary: words.dsl.dz: gzip: truncated stream"),
        ("x.gvx", b"@@@! x", "reading x.gvx as an gemsu document: x.gvx:1:1: invalid dialektos declaration:  x"),
        (
            "t.xml",
            b'<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body><p>cut',
            "reading t.xml through the tasvu route: tei import: unterminated <p> (line 1, column 54)",
        ),
        (
            "u.xml",
            b"<library/>",
            "the file declares no XML identity the text model knows (no namespace, DOCTYPE, or unambiguous root) "
            "\u2014 name the vocabulary with tasvu:FILE?format=tei|docbook|jats|usx|osis|fb2|rnc|opencorpora|proiel, "
            "or read the markup itself with xml:FILE",
        ),
    ],
)
def test_readers_not_yet_built_refuse_by_name(work, name, data, message):
    work(name, data)
    assert refusal("text:" + name) == message


def test_the_bare_prefix_is_a_file_name(work):
    assert refusal("text:").startswith("reading text:: ")
    work("text:", "[1]")
    assert nilvo.open("text:").format == "json"


@pytest.mark.parametrize("route,extension,writer", [
    ("text", "md", None), ("text", "html", "html"), ("tasvu", "rst", "rst"), ("tasvu", "org", "org"),
])
def test_a_table_of_a_header_alone_keeps_its_cells(work, route, extension, writer):
    # The Markdown table pandoc writes into each format: a header row and no body rows.
    source = "| Name | Age |\n|------|-----|\n"
    if writer is None:
        work("t.md", source)
    else:
        pandoc = need_tool("pandoc", "pandoc")
        written = subprocess.run([pandoc, "-f", "markdown", "-t", writer], input=source, capture_output=True,
                                 text=True, check=True).stdout
        work("t." + extension, written)
    doc = nilvo.open(route + ":t." + extension)
    assert doc.values("//ordered-list::") == ["Name\nAge"]
    assert doc.values("//unordered-item::") == ["Name", "Age"]


DATA = pathlib.Path(__file__).resolve().parent / "cases" / "data"


def cut(name, keep=700):
    return (DATA / name).read_bytes()[:keep]


def pack(container, files, box="box"):
    """The files written under `box` as a directory, a zip or a tar; the target's path."""
    if container == "dir":
        for name, data in files.items():
            (pathlib.Path(box) / name).parent.mkdir(parents=True, exist_ok=True)
            (pathlib.Path(box) / name).write_bytes(data)
        return box
    if container == "zip":
        with zipfile.ZipFile(box + ".zip", "w") as archive:
            for name, data in files.items():
                archive.writestr(name, data)
        return box + ".zip"
    with tarfile.open(box + ".tar.gz", "w:gz") as archive:
        for name, data in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
    return box + ".tar.gz"


def refusal_of_run(target, query, **options):
    with pytest.raises(ValueError) as caught:
        nilvo.open(target, **options).values(query)
    return str(caught.value)


# Each member is refused by the reader its name takes it to, as the same file alone is.
REFUSED_MEMBERS = [
    ("cut.docx", lambda: cut("report.docx")),
    ("cut.odt", lambda: cut("essay.odt")),
    ("cut.epub", lambda: cut("book.epub")),
    ("fake.pdf", lambda: b"%PDF-1.4\n1 0 obj <</Type /Catalog"),
    ("cut.doc", lambda: cut("old.doc", 1536)),
    ("cut.rtf", lambda: b"{\\rt"),
]


@pytest.mark.parametrize("container", ["dir", "zip", "tar"])
@pytest.mark.parametrize("name,data", REFUSED_MEMBERS, ids=[name for name, _ in REFUSED_MEMBERS])
def test_a_member_its_reader_refuses_fails_the_run_as_the_file_alone(work, container, name, data):
    work(name, data())
    alone = refusal("text:" + name) if name != "fake.pdf" else refusal_of_run("text:" + name, "//line")
    target = pack(container, {"good.md": b"Good text.\n", name: data(), "photo.png": b"\x89PNG\r\n\x1a\n\x00\x01"})
    member = refusal_of_run("text:" + target, "//paragraph::")
    # The member is named as the folder's files are (by their path) and an
    # archive's (by their name), then the same refusal as the file's alone.
    assert member.startswith("refused: reading "), member
    assert member.split(name, 1)[1] == alone.split(name, 1)[1], (member, alone)


@pytest.mark.parametrize("container", ["dir", "zip", "tar"])
def test_members_the_readers_take_are_read_and_other_files_stay_plain(work, container):
    target = pack(container, {
        "good.md": b"Good text.\n",
        "report.docx": (DATA / "report.docx").read_bytes(),
        "sub/essay.odt": (DATA / "essay.odt").read_bytes(),
        "report.pdf": (DATA / "report.pdf").read_bytes(),
        "photo.png": b"\x89PNG\r\n\x1a\n\x00\x01",
        "blob.bin": bytes(range(256)),
    })
    doc = nilvo.open("text:" + target)
    assert doc.values("/good.md/paragraph::") == ["Good text."]
    assert doc.values("/report.docx/section::title") == ["Quarterly report", "Outlook"]
    assert doc.values("/sub/essay.odt/section[1]::title") == ["Tides"]
    assert doc.values("/report.pdf//line::") == ["Page 1 text", "Page 2 text"]
    assert doc.values("/photo.png//*") == []
    # Each member reads word for word as the same file alone.
    for member, name, query in [("report.docx", "report.docx", "//paragraph::"),
                                ("sub/essay.odt", "essay.odt", "//paragraph::"),
                                ("report.pdf", "report.pdf", "//line::")]:
        alone = nilvo.open("text:" + str(DATA / name)).values(query)
        assert alone and doc.values("/" + member + query) == alone, member


@pytest.mark.parametrize("container", ["dir", "zip", "tar"])
@pytest.mark.parametrize("name,data,format_word", [
    ("bad.json", b'{"a": [1, 2', "JSON"),
    ("bad.xml", b"<root><a>x</b></root>", "XML"),
    ("bad.yaml", b"a: [1, 2\n", "YAML"),
])
def test_a_grafted_member_its_reader_refuses_fails_the_query_into_it(work, container, name, data, format_word):
    target = pack(container, {"ok.json": b'{"a": 1}', name: data})
    options = {"graft": True} if container == "dir" else {}
    message = refusal_of_run(target, "//a", **options)
    assert message.startswith("refused: reading ") and (name + " as " + format_word + ": ") in message, message
    # A file that only looks like one by its first character stays plain.
    target = pack(container, {"ok.json": b'{"a": 1}', "notes": b"{ not json"}, "plain")
    assert nilvo.open(target, **options).values("//a::") == [1]


@pytest.mark.parametrize("container", ["dir", "zip"])
def test_a_refused_member_fails_every_query_that_reaches_it(work, container):
    doc = nilvo.open("text:" + pack(container, {"good.md": b"Good text.\n", "cut.docx": cut("report.docx")}))
    for _ in range(2):
        with pytest.raises(ValueError, match="cut.docx: as Word: "):
            doc.values("//paragraph::")
