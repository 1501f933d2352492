"""Small departures of real input end to end: the HTML nesting bound on every
route that reads HTML, and one start tag of millions of repeated attributes
read within its memory."""

import pathlib
import random

import pytest

import nilvo
from test_memory_bounds import read_in_child

BOUND = 512


def campaign_page(seed):
    """A page as the fuzzer wrote it: runs of <b><i>, links, cells of nested
    tables, a bogus comment, unknown elements named with U+FFFD, a stray
    reference; some of these the parser nests past the input pass's model."""
    units = ["<b><i>", "<b>", "<i>", "<u>", "<a>", "<font>", "<p>", "<table><td>", "<!\ufffd->", "<\ufffd>",
             "&notin", "x"]
    rng = random.Random(seed)
    return "".join(rng.choice(units) for _ in range(1500))


def deepest(document):
    return max(node.count("/") for node in document.nodes("//*"))


@pytest.mark.parametrize("seed", range(6))
def test_no_element_deeper_than_the_bound_on_any_route(tmp_path, seed):
    page = campaign_page(seed)
    path = tmp_path / "page.html"
    path.write_text(page, encoding="utf-8")
    depths = {"loads": deepest(nilvo.loads(page, "html")), "bare path": deepest(nilvo.open(str(path)))}
    assert all(depth <= BOUND for depth in depths.values()), depths
    # The markup library's import holds its own, lower bound, and says so.
    with pytest.raises(ValueError, match="html import: nesting deeper than 256 levels"):
        nilvo.open("tasvu:" + str(path)).values("/*")
    # text: keeps every word of the page, in the blocks that hold no others (paragraphs, cells).
    words = nilvo.open("text:" + str(path)).values("//*[:::n-descendants = 0]::")
    assert "".join(map(str, words)).count("x") == page.count("x")


def test_pages_of_the_campaigns_shape_reach_the_bound():
    # The pages above are deep ones: the bound is met, not merely respected.
    assert max(deepest(nilvo.loads(campaign_page(seed), "html")) for seed in range(6)) == BOUND


@pytest.mark.parametrize("route, query", [("tasvu:", "//paragraph::"), ("", "//s::"), ("text:", "//paragraph::")],
                         ids=["tasvu", "bare path", "text"])
def test_a_tag_of_millions_of_repeated_attributes_reads_within_its_memory(tmp_path, route, query):
    # 8 million attributes: recorded whole before the repeats were dropped they
    # took some 40 bytes each, uncharged; dropped as read the reading holds
    # little more than the text and its copy.
    (tmp_path / "dup.html").write_text("<s" + " a=1" * (8 << 20) + ">x</s>")
    size = 32 << 20
    said, peak = read_in_child(tmp_path, route + "dup.html" + ("?memory=100MiB" if route == "tasvu:" else ""),
                               query)
    assert said == "read 1 1"
    assert peak < 3 * (size >> 20) + 60, peak
