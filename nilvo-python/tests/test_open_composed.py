"""open and mount over containers whose documents are grafted: a directory
with graft= (or descend=), an archive, and a file of one mounted beside it;
files written into a fresh directory."""

import zipfile

import pytest

import nilvo


@pytest.fixture
def site(tmp_path, monkeypatch):
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    (tmp_path / "a.json").write_text('{"x": {"y": 1}}')
    (tmp_path / "rows.csv").write_text("k,v\n1,a\n2,b\n")
    with zipfile.ZipFile(tmp_path / "site.zip", "w") as z:
        z.writestr("data.json", '{"n": 5}')
    return tmp_path


@pytest.mark.parametrize("option", ["graft", "descend"])
def test_a_grafted_directory_walks_into_its_documents(site, option):
    d = nilvo.open(str(site), **{option: True})
    assert d.format == "fs"
    assert d.values("/a.json/x/y::") == [1]
    assert d.nodes("/a.json/*") == ["/a.json/x"]
    assert d.values("/site.zip/data.json/n::") == [5]
    assert d.values("/rows.csv/*::v") == ["a", "b"]
    # The container's own answers stay: the file's name, text and attributes.
    assert d.values("/a.json::") == ['{"x": {"y": 1}}']
    assert d.values("/a.json::::extension") == ["json"]
    assert d.values("/a.json::::encoding") == ["UTF-8"]
    assert d.values("//y::") == [1]


def test_a_plain_directory_keeps_files_opaque(site):
    assert nilvo.open(str(site)).values("/a.json/x/y::") == []


def test_an_archive_is_grafted_unless_no_graft(site):
    z = nilvo.open(str(site / "site.zip"))
    assert z.format == "archive"
    assert z.values("/data.json/n::") == [5]
    assert z.nodes("//n") == ["/data.json/n"]
    assert nilvo.open(str(site / "site.zip"), no_graft=True).values("/data.json/n::") == []


def test_mount_grafts_an_archive_beside_a_document(site):
    m = nilvo.mount([str(site / "site.zip"), str(site / "a.json")])
    assert m.values("/site/data.json/n::") == [5]
    assert m.values("/a/x/y::") == [1]


def test_a_declared_label_decodes_the_files(site):
    (site / "cp.csv").write_bytes("k,v\n1,\u043f\u0440\u0438\u0432\u0435\u0442\n".encode("cp1251"))
    plain = nilvo.open(str(site), graft=True)
    # Without the label the file is refused, named, with the decoder's reason.
    with pytest.raises(ValueError, match=r"refused: reading .*cp\.csv: not valid UTF-8 at byte 6 .*\?encoding=LABEL"):
        plain.values("/cp.csv/*::v")
    assert plain.values("/cp.csv::") == [None]
    labelled = nilvo.open(str(site) + "?encoding=windows-1251", graft=True)
    assert labelled.values("/cp.csv/*::v") == ["\u043f\u0440\u0438\u0432\u0435\u0442"]
    assert labelled.values("/cp.csv::::encoding") == ["windows-1251"]
    assert labelled.values("/cp.csv::::replaced") == [0]


def test_a_grafted_value_comes_from_its_file(site):
    d = nilvo.open(str(site), graft=True)
    assert d.values("/a.json/x::y | $_:::source") == [str(site / "a.json")]
    assert d.values("/a.json/x::y | $_:::path") == ["/x"]
    # In an archive the member's path inside the document alone, and no source.
    z = nilvo.open(str(site / "site.zip"))
    assert z.values("/data.json::n | $_:::source") == [None]
