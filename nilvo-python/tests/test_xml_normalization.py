"""XML read as XML 1.0 reads it, lxml the peer: an attribute value's literal tab
and line ends become spaces before its references expand, and a CDATA
section's line ends fold to LF as the text's do."""

import pytest

import nilvo
from needs import need_module

def _etree():
    need_module("lxml", "lxml")
    from lxml import etree
    return etree


ATTRIBUTES = [
    '<r a="x\r\ny"/>',
    '<r a="x\ty"/>',
    '<r a="x\ny"/>',
    '<r a="x\ry\r\rz"/>',
    '<r a="x&#10;y&#9;z&#13;w"/>',
    '<r a="&#13;&#10;\r\n"/>',
    '<r a="&amp;\r\n&lt; \t "/>',
    "<r a='  lead \n trail  '/>",
    '<r a="plain"/>',
]

TEXTS = [
    "<r><![CDATA[a\r\nb\rc\n]]></r>",
    "<r><![CDATA[a\r]]>\nb</r>",
    "<r>x\r\n<![CDATA[\r\n]]>y\r</r>",
    "<r><![CDATA[<b>&amp;\r\r\n]]></r>",
    "<r>a&#13;\r\nb</r>",
]


@pytest.mark.parametrize("document", ATTRIBUTES)
def test_attribute_values_agree_with_lxml(document):
    etree = _etree()
    expected = etree.fromstring(document.encode()).get("a")
    assert nilvo.loads(document, "xml").values("/r::a") == [expected]


@pytest.mark.parametrize("document", TEXTS)
def test_text_and_cdata_line_ends_agree_with_lxml(document):
    etree = _etree()
    expected = "".join(etree.fromstring(document.encode()).itertext())
    assert nilvo.loads(document, "xml").values("/r::") == [expected]


def test_a_file_read_as_its_reader_goes_folds_alike(tmp_path):
    # The file route reads stepwise: the same values as the text handed whole.
    path = tmp_path / "r.xml"
    path.write_bytes(b'<r><e a="1\r\n2"><![CDATA[p\r\nq]]></e><e a="3&#10;4"/></r>')
    document = nilvo.open(str(path))
    assert document.values("/r/e::a") == ["1 2", "3\n4"]
    assert document.values("/r/e[1]::") == ["p\nq"]
