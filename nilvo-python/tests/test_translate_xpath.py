"""XPath translated into queries: the module's answers, and lxml as the peer XPath engine.

Each row of the cross-check runs the XPath expression in lxml and its translation through
nilvo over the same XML file; the answers must agree. Rows whose translation carries a note
are compared as the note says: a position on "//" counts over the whole result (lxml's
"(//a)[n]"), and text() of an element with children is its whole descendant text.
"""

import math

import pytest

import nilvo
from needs import need_module


XLINK = "http://www.w3.org/1999/xlink"

CATALOG = f"""<?xml version="1.0" encoding="UTF-8"?>
<catalog id="c" xmlns:xlink="{XLINK}">
  <book id="b1" lang="en" code="x.y1" pages="120" xlink:href="http://example.org/alpha">
    <title id="t1">Alpha</title>
    <price id="p1">10</price>
  </book>
  <book id="b2" lang="de" code="xzy2" pages="300">
    <title id="t2">Beta</title>
    <price id="p2">20</price>
    <section id="s1">Intro <title id="t3">Inner</title> tail<section id="s2"><title id="t4">Deep</title></section>
    </section>
  </book>
  <book id="b3" lang="en" pages="80">
    <title id="t5">Gamma</title>
    <price id="p3">5</price>
  </book>
  <shelf id="h1">
    <book id="b4" lang="fr" pages="50">
      <title id="t6">Delta</title>
      <price id="p4">7</price>
    </book>
    <book id="b5" lang="en" pages="60" xlink:href="http://example.org/epsilon">
      <title id="t7">Epsilon</title>
      <price id="p5">12</price>
    </book>
  </shelf>
</catalog>
"""

# (XPath for nilvo, XPath for lxml or None for the same, how the answers compare)
#   "list": equal lists, in order; "set": equal as sorted lists; "number": one number;
#   "present": equal lists once the nulls of elements without the attribute are left out
#   (the attribute note).
ROWS = [
    # child and descendant steps, attribute and text() projections
    ("/catalog/book/@id", None, "list"),
    ("//book/@id", None, "list"),
    ("/catalog//title/text()", None, "list"),
    ("/catalog/descendant::price/text()", None, "list"),
    ("/catalog/shelf/book/title/text()", None, "list"),
    ("//book[@xlink:href]/@xlink:href", "//book[@xlink:href]/@xlink:href", "list"),
    ("/catalog/*/@id", None, "list"),
    ("/catalog/*/@lang", None, "present"),
    ("//*/@xlink:href", None, "present"),
    # count() of an attribute counts every element here (the attribute note)
    ("count(/catalog/*/@lang)", "count(/catalog/*)", "number"),
    # parent, ancestor and sibling axes, self::
    ("//title[. = 'Inner']/../@id", None, "list"),
    ("//price[. = '20']/parent::*/@id", None, "list"),
    ("//section/ancestor::book/@id", None, "list"),
    ("//title[. = 'Deep']/ancestor-or-self::section/@id", None, "set"),
    ("/catalog/book[1]/following-sibling::book/@id", None, "list"),
    ("/catalog/book[last()]/preceding-sibling::book/@id", None, "list"),
    ("/catalog/*/self::shelf/@id", None, "list"),
    # positions
    ("/catalog/book[1]/@id", None, "list"),
    ("/catalog/book[last()]/@id", None, "list"),
    ("/catalog/book[last()-1]/@id", None, "list"),
    ("/catalog/book[position()<3]/@id", None, "list"),
    ("/catalog/book[position()>=2]/@id", None, "list"),
    # the position note: Nilvo counts over the whole result of "//"
    ("//book[2]/@id", "(//book)[2]/@id", "list"),
    ("//book[last()]/@id", "(//book)[last()]/@id", "list"),
    # boolean predicates, contains() and starts-with()
    ("//book[@lang='en' and price > 8]/@id", None, "list"),
    ("//book[@lang='de' or price < 8]/@id", None, "list"),
    ("//book[not(@lang='en')]/@id", None, "list"),
    ("//book[(@lang='fr' or @lang='de') and @pages > 100]/@id", None, "list"),
    ("//book[contains(title, 'mm')]/@id", None, "list"),
    ("//title[contains(., 'et')]/text()", None, "list"),
    ("//book[starts-with(title, 'Ep')]/@id", None, "list"),
    ("//book[starts-with(@code, 'x.y')]/@id", None, "list"),
    ("//book[section]/@id", None, "list"),
    # the text() note: an element with children gives its whole descendant text
    ("//section[@id='s1']/text()", "string(//section[@id='s1'])", "list"),
    # unions, count() and sum()
    ("/catalog/book/@id | //shelf/book/@id", None, "set"),
    ("count(//book)", None, "number"),
    ("count(//book | //section)", None, "number"),
    ("sum(//price)", None, "number"),
    ("sum(//book/@pages)", None, "number"),
]


@pytest.fixture(scope="module")
def catalog(tmp_path_factory):
    etree = need_module("lxml.etree", "lxml").etree  # the peer of the cross-check
    path = tmp_path_factory.mktemp("xpath") / "catalog.xml"
    path.write_text(CATALOG, encoding="utf-8")
    return path, etree.parse(str(path))


def _lxml_answer(tree, expression):
    result = tree.xpath(expression, namespaces={"xlink": XLINK})
    if isinstance(result, (float, int)):
        return result
    if isinstance(result, str):
        return [str(result)]
    return [str(item) for item in result]


@pytest.mark.parametrize("ours,theirs,compare", ROWS, ids=[row[0] for row in ROWS])
def test_lxml_agrees(catalog, ours, theirs, compare):
    path, tree = catalog
    expected = _lxml_answer(tree, theirs or ours)
    query = nilvo.translate(ours, "xpath")
    got = nilvo.open(str(path)).values(query)
    if compare == "number":
        assert len(got) == 1, query
        assert math.isclose(float(got[0]), float(expected)), query
        return
    if compare == "present":
        assert None in got, query
        got = [value for value in got if value is not None]
    got = [str(value) for value in got]
    if compare == "set":
        got, expected = sorted(got), sorted(expected)
    assert got == expected, query
    assert got, f"{ours}: a row that selects nothing shows no agreement"


def test_the_module_answers_with_query_text():
    assert nilvo.translate("/a/b", "xpath") == "/a/b"
    assert nilvo.translate("//book[@lang='en']/title/text()", "xpath") == '//book[::lang = "en"]/title::'
    assert nilvo.translate("count(/a | /b)", "xpath") == "/a || /b @| count"


@pytest.mark.parametrize(
    "source,message",
    [
        ("/a/following::b", "unsupported XPath construct: the following:: axis (no Nilvo equivalent)"),
        ("a/b", "unsupported XPath construct: relative paths (Nilvo queries are root-anchored; start with / or //)"),
        ("/é$", "XPath syntax error at offset 2: unexpected '$'"),
        ("/a[b = c = d]", "XPath syntax error at offset 9: expected ']' to close the predicate"),
        ("/r/a[99999999999999999999]", "unsupported XPath construct: the position [99999999999999999999] (Nilvo "
                                       "positions end at 9223372036854775807)"),
        ("/r/a[position() > 9223372036854775807]", "unsupported XPath construct: position() > 9223372036854775807 "
                                                   "(Nilvo positions end at 9223372036854775807)"),
    ],
)
def test_the_module_raises_the_bridge_errors(source, message):
    with pytest.raises(ValueError) as caught:
        nilvo.translate(source, "xpath")
    assert str(caught.value) == message
