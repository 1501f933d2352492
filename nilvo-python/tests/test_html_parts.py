"""A page of several MB is parsed in parts: every route reads it whole, with
the elements lxml finds in it, and the last section where it stands."""

from __future__ import annotations

import lxml.html
import pytest

import nilvo


def _page(sections: int) -> str:
    parts = ["<!DOCTYPE html><html><head><meta charset='utf-8'><title>Manual</title></head><body>"]
    for k in range(sections):
        # Open blocks across the page's parts, and a typo never closed: the
        # rest of the page lies inside it.
        if k == sections // 3:
            parts.append("<pi>a typo, never closed")
        parts.append(
            f"<div class='section' id='s{k}'><h2>Section {k}</h2>"
            f"<p>The <b>first</b> paragraph of section {k}, with <a href='#s{k + 1}'>a link</a> and <code>x</code>.</p>"
            f"<ul><li>one item</li><li>another <i>item</i></li></ul>"
            f"<table><tr><th>key</th><th>value</th></tr><tr><td>{k}</td><td>v{k}</td></tr></table>"
            f"<pre>example {k}\n  indented</pre></div>\n"
        )
    parts.append("</body></html>")
    return "".join(parts)


@pytest.fixture(scope="module")
def page(tmp_path_factory):
    path = tmp_path_factory.mktemp("parts") / "manual.html"
    path.write_text(_page(12000), encoding="utf-8")
    assert path.stat().st_size > 3 * 2**20
    return path


@pytest.mark.parametrize("tag", ["p", "li", "td", "pre", "h2"])
def test_every_element_of_a_page_read_in_parts(page, tag):
    expected = len(lxml.html.parse(str(page)).findall(f".//{tag}"))
    assert nilvo.open(str(page)).values(f"//{tag} @| count") == [expected]


def test_the_text_routes_read_every_section(page):
    for route in ("text:", "tasvu:"):
        words = nilvo.open(route + str(page)).values("//* @| count")[0]
        assert words > 12000, route


@pytest.mark.parametrize("path", ["body/div", "body/pi/div", "body/pi//h2"])
def test_the_sections_after_the_typo_stand_inside_it(page, path):
    # As lxml nests them too: the parts begin inside the element never closed.
    expected = len(lxml.html.parse(str(page)).findall(path))
    assert expected > 1000
    assert nilvo.open(str(page)).values(f"/html/{path} @| count") == [expected]


# A formatting element left listed to reopen: the parser opens a copy of it in
# every paragraph after, each part's first ones too.
@pytest.mark.parametrize("lead,path", [
    ("<p>an <i class='note'>italic left open</p>", "//div/p/i/span"),
    ("<p><b>bold <i>misnested</b> italic</p>", "//div/p/i/span"),
    ("<p><a href='#n1' title='t'>a link left open</p>", "//div/p/a/span"),
])
def test_formatting_elements_left_open_are_reopened_across_parts(tmp_path, lead, path):
    blocks = 40000
    page = tmp_path / "open.html"
    page.write_text("<!DOCTYPE html><body>" + lead + "<div><p>more words <span>here</span></p></div>" * blocks,
                    encoding="utf-8")
    assert page.stat().st_size > 4 * 2**18
    document = nilvo.open(str(page))
    assert document.values(f"{path} @| count") == [blocks]
    assert document.values("//div/p @| count") == [blocks]
