"""Query files open as the reflected query, walked like any document."""

import pytest

import nilvo


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def test_a_query_file_opens_as_its_arbor(workdir):
    (workdir / "q.nilvo").write_text("/a/b | count", encoding="utf-8")
    doc = nilvo.open("q.nilvo")
    assert doc.format == "nilvo"
    assert doc.values("/query/branch/step::matcher") == ["a", "b"]
    assert doc.values("/query/pipeline/cmd::") == ["count"]
    # Nodes are shown by their numbered arbor paths.
    assert doc.nodes("//step") == ["/query/branch/step[1]", "/query/branch/step[2]"]
    assert doc.values("//step::leaf") == [False, False]


def test_the_extension_ignores_case_and_a_byte_order_mark(workdir):
    (workdir / "Q.NILVO").write_bytes(b"\xef\xbb\xbf/x || /y")
    doc = nilvo.open("Q.NILVO")
    assert doc.format == "nilvo"
    assert doc.nodes("/query/branch") == ["/query/branch[1]", "/query/branch[2]"]


@pytest.mark.parametrize(
    "text,message",
    [
        ("/a )", "parsing Nilvo query: parse error: unexpected trailing input at token RParen (at character 4)"),
        ("", "parsing Nilvo query: parse error: empty query"),
    ],
)
def test_a_query_file_that_does_not_parse(workdir, text, message):
    (workdir / "bad.nilvo").write_text(text, encoding="utf-8")
    with pytest.raises(ValueError) as caught:
        nilvo.open("bad.nilvo")
    assert str(caught.value) == message


def test_a_query_file_is_read_through_its_properties(workdir):
    (workdir / "r.nilvo").write_text("/a<--(::ref) | .t | lib:cmd", encoding="utf-8")
    doc = nilvo.open("r.nilvo")
    assert doc.values("//step[2]::axis") == ["<--"]
    assert doc.values("//step[2]::property") == ["ref"]
    assert doc.values("//step[2]::label") == [None]
    assert doc.values("/query/pipeline/push::name") == ["t"]
    assert doc.values("/query/pipeline/cmd::lib") == ["lib"]
    assert doc.values("/query/pipeline/cmd::name") == ["cmd"]


def test_recalls_and_context_levels_resolve_in_a_query_file(workdir):
    # A recall's "$.1" counts the stages it can see; "$$1" names the join's
    # first level above the branch that writes it.
    (workdir / "r.nilvo").write_text("/a | .p | .s(/b | .q | [$.1 = 1]) | .r", encoding="utf-8")
    doc = nilvo.open("r.nilvo")
    assert doc.values("//recall::ref") == ["$.1"]
    assert doc.values("//recall::ref-->::name") == ["p"]
    (workdir / "j.nilvo").write_text("/a <=> /b <=> /c[$$1::k = ::k]", encoding="utf-8")
    doc = nilvo.open("j.nilvo")
    assert doc.values("//context::index") == [1]
    assert doc.values("//context::index-->/step::matcher") == ["b"]
