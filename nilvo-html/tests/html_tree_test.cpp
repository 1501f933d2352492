// The element tree built from the sink: pre-order ids, content and slots, the id
// index, text in one pass, paths; and a query run over it through the run driver.

#include "nilvo-html/src/tree/html_tree.hpp"
#include "nilvo-html/tests/html_fixture.hpp"

#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using testing::doc;

// The node whose path is `path`; fails the test when there is none.
NodeId at_path(const HtmlAdapter& a, std::string_view path) {
  // Scans every id and rebuilds each node's path, which is slow but needs no index. Valid ids run
  // from 0 to nodes.size() - 1, and the lowest matching one is returned.
  for (NodeId id = 0; id < a.tree().nodes.size(); ++id)
    if (a.node_path(id) == path) return id;
  // ADD_FAILURE records the failure without returning, which an ASSERT could not do in a function
  // that returns a value.
  ADD_FAILURE() << "no node at " << path;
  // Id 0 is the document node, so a caller can still index the tree with the result after the
  // failure is recorded.
  return 0;
}

// Paths come in id order, so an entry's position in the result is its node's id. Comparing the
// whole vector therefore checks numbering and shape together.
std::vector<std::string> all_paths(const HtmlAdapter& a) {
  std::vector<std::string> out;
  for (NodeId id = 0; id < a.tree().nodes.size(); ++id) out.push_back(a.node_path(id));
  return out;
}

TEST(HtmlTree, EmptyTextGivesFourNodes) {
  auto a = doc("");
  const HtmlTree& t = a->tree();
  // Fatal on purpose: the lines below index nodes 0 and 1 directly.
  ASSERT_EQ(t.nodes.size(), 4u);
  EXPECT_EQ(t.nodes[0].elements, std::vector<NodeId>{1});
  EXPECT_EQ(t.nodes[1].elements, (std::vector<NodeId>{2, 3}));
  EXPECT_TRUE(t.ids.empty());
  EXPECT_EQ(all_paths(*a), (std::vector<std::string>{"/", "/html", "/html/head", "/html/body"}));
  for (NodeId id = 0; id < 4; ++id) EXPECT_EQ(a->node_text(id), "");
  EXPECT_FALSE(a->parent(0).has_value());
  EXPECT_FALSE(a->name(0).has_value());
}

TEST(HtmlTree, ContentSlotsAndText) {
  auto a = doc("<!--before--><p>a<b>b</b>c</p><!--after-->");
  const HtmlTree& t = a->tree();
  NodeId p = at_path(*a, "/html/body/p");
  NodeId b = at_path(*a, "/html/body/p/b");
  const HtmlNode& pn = t.nodes[p];
  ASSERT_EQ(pn.content.size(), 3u);
  EXPECT_EQ(std::get<HtmlTextRun>(pn.content[0]).text, "a");
  // The slot's index is a position in this node's `elements`, not a NodeId: 0 here means
  // elements[0], which the check below shows to be b.
  EXPECT_EQ(std::get<HtmlElementSlot>(pn.content[1]).index, 0u);
  EXPECT_EQ(std::get<HtmlTextRun>(pn.content[2]).text, "c");
  EXPECT_EQ(pn.elements, std::vector<NodeId>{b});
  // Pre-order ids: every node comes after its parent.
  for (NodeId id = 1; id < t.nodes.size(); ++id) EXPECT_LT(*t.nodes[id].parent, id);
  EXPECT_EQ(a->node_text(b), "b");
  EXPECT_EQ(a->node_text(p), "abc");
  // The comments outside the top element leave no trace; the root's text is html's.
  EXPECT_EQ(a->node_text(0), "abc");
  EXPECT_EQ(a->node_text(1), "abc");
  // An id past the end reads as empty text rather than failing.
  EXPECT_EQ(a->node_text(999), "");
}

TEST(HtmlTree, TextCases) {
  struct Case {
    std::string_view html;
    std::string_view path;
    std::string_view text;
  };
  // In order: a character reference is decoded; a comment splits the text but adds nothing to it;
  // text directly inside a table is moved out into the body; script content is raw, so its tags
  // stay text; a template's content hangs under the template as ordinary children.
  const Case cases[] = {
      {"a&amp;b", "/html/body", "a&b"},
      {"a<!--x-->b", "/html/body", "ab"},
      {"x<table>y", "/html/body", "xy"},
      {"<head><script>if (a<b) document.write('<p>x</p>')</script>", "/html/head/script",
       "if (a<b) document.write('<p>x</p>')"},
      {"<template><b>t</b></template>", "/html/head/template/b", "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.html));
    auto a = doc(c.html);
    EXPECT_EQ(a->node_text(at_path(*a, c.path)), c.text);
  }
  auto a = doc("a<!--x-->b");
  const HtmlNode& body = a->tree().nodes[at_path(*a, "/html/body")];
  ASSERT_EQ(body.content.size(), 2u);  // the comment is gone, the runs stay apart
  EXPECT_EQ(std::get<HtmlTextRun>(body.content[1]).text, "b");

  // Script content is raw text, so the <b> inside it must not become a child element.
  auto s = doc("<script>x<b>y</b></script>");
  EXPECT_TRUE(s->children(at_path(*s, "/html/head/script")).empty());
}

TEST(HtmlTree, ShapesAfterRepair) {
  // The </b> arrives while p is still open inside b, so the parser splits the b: the first keeps
  // "1", p becomes its sibling, and a second b inside p holds "2". The "3" then lands in p after
  // that b, giving p the text "23".
  auto a = doc("<b>1<p>2</b>3</p>");
  EXPECT_EQ(all_paths(*a), (std::vector<std::string>{"/", "/html", "/html/head", "/html/body", "/html/body/b",
                                                     "/html/body/p", "/html/body/p/b"}));
  EXPECT_EQ(a->node_text(at_path(*a, "/html/body/b")), "1");
  EXPECT_EQ(a->node_text(at_path(*a, "/html/body/p")), "23");
  EXPECT_EQ(a->node_text(at_path(*a, "/html/body/p/b")), "2");

  auto t = doc("<template><b>x</b></template>");
  NodeId tpl = at_path(*t, "/html/head/template");
  ASSERT_EQ(t->children(tpl).size(), 1u);
  EXPECT_EQ(t->name(t->children(tpl)[0]), "b");
}

TEST(HtmlTree, AttributesAsTheSinkHeldThem) {
  // A second <html> tag makes no new element. It only adds attributes the first lacks, so class is
  // added while lang stays "en". In SVG content the parser also restores the case of viewBox, and
  // xlink:href is read by its local name, href.
  auto a = doc("<html lang=en><body><html class=c lang=fr><svg viewbox='0 0 1 1'><a xlink:href='#x'></a></svg>");
  EXPECT_EQ(a->field_names(1), (std::vector<std::string>{"lang", "class"}));
  EXPECT_EQ(a->property(1, "lang")->as_text(), "en");
  NodeId svg = at_path(*a, "/html/body/svg");
  EXPECT_EQ(a->field_names(svg), std::vector<std::string>{"viewBox"});
  EXPECT_EQ(a->property(at_path(*a, "/html/body/svg/a"), "href")->as_text(), "#x");
}

TEST(HtmlTree, IdIndexAndPaths) {
  // Two elements share the id x, and the index keeps the first in document order, the div.
  auto a = doc("<div id=x></div><span id=x></span><i id=' x '></i>");
  EXPECT_EQ(a->tree().ids.at("x"), at_path(*a, "/html/body/div"));
  // The key is the value as written, spaces and all.
  EXPECT_EQ(a->tree().ids.at(" x "), at_path(*a, "/html/body/i"));
  // Lookup is case-sensitive: "X" does not find "x".
  EXPECT_EQ(a->tree().ids.count("X"), 0u);

  // A step gets a [n] only when siblings share its name: the two p under body are numbered, while
  // the lone p inside the div is not, and does not count towards body's.
  auto b = doc("<p>1</p><p>2</p><div><p>3</p></div><ul><li>4</li></ul>");
  EXPECT_EQ(all_paths(*b), (std::vector<std::string>{"/", "/html", "/html/head", "/html/body", "/html/body/p[1]",
                                                     "/html/body/p[2]", "/html/body/div", "/html/body/div/p",
                                                     "/html/body/ul", "/html/body/ul/li"}));
  // SVG names keep their case in paths.
  auto c = doc("<svg><clippath></clippath><clipPath></clipPath></svg>");
  // The parser turns clippath into clipPath, so both siblings have one name and the second is
  // numbered 2. Pre-order numbering makes it the last id.
  EXPECT_EQ(c->node_path(c->tree().nodes.size() - 1), "/html/body/svg/clipPath[2]");
  // An unknown id gives the same path as the root, so "/" alone does not prove that an id exists.
  EXPECT_EQ(c->node_path(12345), "/");
  EXPECT_FALSE(c->parent(12345).has_value());
  EXPECT_TRUE(c->children(12345).empty());
}

// The parser is never handed such depth (see the sink's tests); the tree may
// still be given a deep sink, and walks it without recursion.
TEST(HtmlTree, DeepNestingWalksWithoutRecursion) {
  constexpr int depth = 100'000;
  HtmlSink sink = new_html_sink();
  // Appends each element to its parent as soon as it is created, so the order of calls below is
  // document order. It holds the sink by reference and must not be called once the sink has been
  // moved.
  auto element = [&](std::string name, SinkNodeId parent) {
    SinkNodeId id = create_element_node(sink, SinkElementName{HtmlNamespace::html, std::move(name), {}}, {});
    append_child(sink, parent, id);
    return id;
  };
  SinkNodeId html = element("html", sink_document_node());
  element("head", html);
  SinkNodeId at = element("body", html);
  for (int i = 0; i < depth; ++i) at = element("div", at);
  append_child(sink, at, std::string_view("x"));
  auto a = std::make_shared<HtmlAdapter>(build_html_tree(std::move(sink)));
  const std::size_t n = a->tree().nodes.size();
  // The 4 are the document, html, head and body; the text "x" is content of the last div, not a
  // node.
  ASSERT_EQ(n, depth + 4u);
  EXPECT_EQ(a->node_text(0), "x");
  EXPECT_EQ(a->node_text(n - 1), "x");
  std::string path = a->node_path(n - 1);
  // Each div is an only child, so its step is the four bytes "/div" with no index: 10 + 400,000
  // bytes in all.
  EXPECT_EQ(path.size(), std::string("/html/body").size() + depth * 4u);
  EXPECT_TRUE(path.ends_with("/div/div"));
}

// The tree built from the parser's events against the tree built from the
// sink, field by field: names in the same numbering, nodes, content, slots and
// the id index. Fixed documents that exercise each rule, then random ones.
void expect_same_tree(std::string_view html) {
  auto sink = parse_html_into_sink(html);
  auto direct = parse_html_tree(html);
  // Both results are dereferenced below, so a refused parse has to end the check here.
  ASSERT_TRUE(sink.has_value() && direct.has_value()) << html;
  const HtmlTree slow = build_html_tree(std::move(*sink));
  const HtmlTree& fast = *direct;
  // Nodes are compared by their name numbers further down, which means something only if both
  // trees number the names alike.
  ASSERT_EQ(fast.names.names, slow.names.names) << html;
  ASSERT_EQ(fast.nodes.size(), slow.nodes.size()) << html;
  for (std::size_t at = 0; at < slow.nodes.size(); ++at) {
    const HtmlNode& a = fast.nodes[at];
    const HtmlNode& b = slow.nodes[at];
    EXPECT_EQ(a.parent, b.parent) << html << " node " << at;
    EXPECT_EQ(a.name, b.name) << html << " node " << at;
    EXPECT_EQ(a.attrs, b.attrs) << html << " node " << at;
    EXPECT_EQ(a.content, b.content) << html << " node " << at;
    EXPECT_EQ(a.elements, b.elements) << html << " node " << at;
  }
  EXPECT_EQ(fast.ids, slow.ids) << html;
  EXPECT_EQ(fast.root, slow.root) << html;
}

TEST(HtmlTree, EventsBuildTheTreeTheSinkBuilds) {
  // Views rather than C strings, because the document with a NUL needs its length given: 15 bytes,
  // where the bare literal would stop after "<p>nul".
  const std::vector<std::string_view> documents = {
      "",
      "plain text",
      "<!--a--><!DOCTYPE html><!--b--><html lang=en><!--c--><head><title>T</title></head><body>x</body></html><!--d-->",
      "<p>a<!--c-->b<b>c</b>d</p>e",
      "<p id=one title=t>x</p><p id=one>y</p><div id=two><span id=three title=x></span></div>",
      "<title id=t>x</title><p title=title><title>in svg?</title></p><svg><title>t</title><desc>d</desc></svg>",
      "<table>x<tr><td>a<td>b</table>y",
      "<b><i>x</b>y</i>z<p>w",
      "<template id=t><p>in</p>text</template><select><option>a<option>b</select>",
      "<a href=x class=new>1</a><a href=y>2<a href=z>3",
      "<math><mi>x</mi></math><noscript><b>n</b></noscript><svg viewBox='0 0 1 1'><foreignObject><p>f</p></foreignObject></svg>",
      "<p>\xFF\xFE bad</p><p a\xFF=\"\xFE\">v</p>",
      std::string_view("<p>nul\0here</p>", 15),
      "<frameset><frame></frameset>",
      "<body id=b1><body id=b2 class=c>",
      "&#x110000;&amp;&lt;<p title='&#x110041;'>r</p>",
  };
  for (std::string_view html : documents) expect_same_tree(html);

  // The fixed seed makes every run draw the same documents, so a failure can be repeated.
  std::mt19937 random(222);
  const std::vector<std::string_view> chunks = {
      "<p>", "</p>", "<b>", "</b>", "<i>", "</i>", "<div id=d>", "</div>", "<table>", "<tr>", "<td>", "</table>",
      "<a href=h>", "</a>", "<!--c-->", "t", " ", "&amp;", "<svg>", "</svg>", "<title>", "</title>", "<template>",
      "</template>", "<li>", "<ul>", "</ul>", "<h2>", "</h2>", "<span title=s id=d>", "</span>", "\xFF", "<br>",
      "<head>", "<body class=x>", "<html lang=l>", "<select>", "<option>", "<math>", "<mi>", "<script>s</script>",
  };
  for (int round = 0; round < 300; ++round) {
    std::string html;
    // Joins 0 to 39 chunks with no regard for nesting, so unclosed, misnested and empty documents
    // all occur.
    for (std::size_t n = random() % 40; n > 0; --n) html += chunks[random() % chunks.size()];
    expect_same_tree(html);
    // Stops at the first differing document instead of flooding the output. A failure among the
    // fixed documents counts too, and ends this loop after one round.
    if (::testing::Test::HasFailure()) break;
  }
}

std::vector<std::string> run_paths(std::string_view query, std::string_view html) {
  std::vector<std::string> paths;
  // The ASSERTs inside return from the lambda only. After a failure run_paths still returns, with
  // an empty list, so the caller's comparison fails as well.
  nilvo::testing::on_fresh_thread([&] {
    auto a = doc(html);
    const RunSettings settings;
    auto prepared = parse_query_for_source(query, {}, *a, settings);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
    auto outcome = execute_query_on_source(*prepared, *a, settings);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
    const auto* rows = std::get_if<NodeRows>(&outcome->rows);
    ASSERT_NE(rows, nullptr);
    // Ids mean something only beside their adapter, which is local to this lambda, so they become
    // path strings here.
    for (NodeId id : rows->nodes) paths.push_back(html_node_path(*a, id));
  });
  return paths;
}

TEST(HtmlTree, QueriesRunOverTheTree) {
  EXPECT_EQ(run_paths("//p", "<p>x</p>"), std::vector<std::string>{"/html/body/p"});
  // Child steps reach only p elements directly under body, so the one inside the div is left out
  // and the third paragraph is p[2].
  EXPECT_EQ(run_paths("/html/body/p", "<p>1</p><div><p>2</p></div><p>3</p>"),
            (std::vector<std::string>{"/html/body/p[1]", "/html/body/p[2]"}));
}

}  // namespace
}  // namespace nilvo
