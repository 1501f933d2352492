// The sink's callbacks on their own, and the parser's finished tree replayed into it.

#include "nilvo-html5/src/sink/html_sink.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// The subtree under a node as text: elements as name(children), text runs quoted,
// comments as "#c", attributes as [name=value ...] after the name. Iterative, like
// everything that walks these trees.
std::string shape(const HtmlSink& sink, SinkNodeId from) {
  std::string out;
  struct Item {
    const SinkChild* child;
    bool close;
  };
  std::vector<Item> stack;
  auto open = [&](SinkNodeId id) {
    const SinkNode& n = sink.nodes[id];
    if (n.is_comment) {
      out += "#c";
      return;
    }
    out += n.name ? n.name->local : "#doc";
    if (!n.attrs.empty()) {
      out += "[";
      for (std::size_t i = 0; i < n.attrs.size(); ++i)
        out += (i ? " " : "") + sink.names.names[n.attrs[i].name] + "=" + n.attrs[i].value;
      out += "]";
    }
    if (n.children.empty()) return;
    out += "(";
    stack.push_back(Item{nullptr, true});
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.push_back(Item{&*it, false});
  };
  open(from);
  bool first = true;
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (item.close) {
      out += ")";
      first = false;
      continue;
    }
    if (!first && out.back() != '(') out += ",";
    first = false;
    if (const auto* run = std::get_if<SinkTextRun>(item.child)) {
      out += "\"" + run->text + "\"";
    } else {
      open(std::get<SinkNodeRef>(*item.child).id);
    }
  }
  return out;
}

HtmlSink parsed(std::string_view text) {
  auto sink = parse_html_into_sink(text);
  EXPECT_TRUE(sink.has_value());
  return sink ? std::move(*sink) : new_html_sink();
}

SinkElementName html_name(std::string local) { return SinkElementName{HtmlNamespace::html, std::move(local), {}}; }

TEST(HtmlSink, CallbacksKeepTheInvariants) {
  HtmlSink s = new_html_sink();
  ASSERT_EQ(s.nodes.size(), 1u);
  SinkNodeId body = create_element_node(s, html_name("body"), {});
  SinkNodeId p = create_element_node(s, html_name("p"), {{"href", "h"}, {"id", "i"}});
  SinkNodeId table = create_element_node(s, html_name("table"), {});
  append_child(s, 0, body);
  append_child(s, body, std::string_view("x"));
  append_child(s, body, table);
  // Fostered text joins the run before the table, never the one after it.
  insert_fostered(s, table, body, std::string_view("y"));
  EXPECT_EQ(shape(s, 0), "#doc(body(\"xy\",table))");
  append_child(s, body, std::string_view("z"));
  insert_before_sibling(s, table, p);
  EXPECT_EQ(shape(s, 0), "#doc(body(\"xy\",p[href=h id=i],table,\"z\"))");
  // A node appended to its own parent moves to the end.
  append_child(s, body, p);
  EXPECT_EQ(shape(s, body), "body(\"xy\",table,\"z\",p[href=h id=i])");

  // Moving children appends them as they are: runs at the seam are not joined.
  SinkNodeId div = create_element_node(s, html_name("div"), {});
  append_child(s, div, std::string_view("w"));
  move_children(s, div, body);
  EXPECT_EQ(shape(s, body), "body(\"xy\",table,\"z\",p[href=h id=i],\"w\")");
  EXPECT_TRUE(s.nodes[div].children.empty());

  detach_node(s, table);
  EXPECT_FALSE(s.nodes[table].parent.has_value());
  EXPECT_EQ(shape(s, body), "body(\"xy\",\"z\",p[href=h id=i],\"w\")");
  // Before a sibling without a parent: nothing happens.
  insert_before_sibling(s, table, std::string_view("lost"));
  insert_before_sibling(s, table, div);
  EXPECT_FALSE(s.nodes[div].parent.has_value());
  EXPECT_EQ(shape(s, body), "body(\"xy\",\"z\",p[href=h id=i],\"w\")");
  // A table without a parent sends fostered content to the element before it.
  insert_fostered(s, table, div, std::string_view("f"));
  EXPECT_EQ(shape(s, div), "div(\"f\")");

  add_missing_attributes(s, p, {{"id", "other"}, {"lang", "fr"}});
  EXPECT_EQ(shape(s, p), "p[href=h id=i lang=fr]");
  EXPECT_EQ(s.names.names, (std::vector<std::string>{"href", "id", "lang"}));

  SinkNodeId comment = create_comment_node(s);
  EXPECT_EQ(element_name(s, comment), nullptr);
  EXPECT_EQ(element_name(s, 0), nullptr);
  ASSERT_NE(element_name(s, p), nullptr);
  EXPECT_EQ(element_name(s, p)->local, "p");
  EXPECT_EQ(template_contents(p), p);
}

TEST(HtmlSink, IdsNeverIssuedAreIgnored) {
  HtmlSink s = new_html_sink();
  SinkNodeId p = create_element_node(s, html_name("p"), {});
  append_child(s, 0, p);
  append_child(s, 99, p);
  append_child(s, p, SinkNodeId{99});
  append_child(s, p, p);
  insert_before_sibling(s, 99, std::string_view("x"));
  detach_node(s, 99);
  move_children(s, 99, p);
  add_missing_attributes(s, 99, {{"a", "b"}});
  EXPECT_EQ(element_name(s, 99), nullptr);
  EXPECT_EQ(shape(s, 0), "#doc(p)");
}

TEST(HtmlSink, ParsedDocuments) {
  struct Case {
    std::string_view html;
    std::string shape;
  };
  const Case cases[] = {
      {"", "#doc(html(head,body))"},
      {"a&amp;b", "#doc(html(head,body(\"a&b\")))"},
      // The comment stays as a node without its text, between two runs.
      {"a<!--x-->b", "#doc(html(head,body(\"a\",#c,\"b\")))"},
      {"<!DOCTYPE html><p>x</p>", "#doc(html(head,body(p(\"x\"))))"},
      // So does the comment the tokenizer makes of an XML declaration.
      {"<!--c--><?xml version=\"1.0\"?><html>", "#doc(#c,#c,html(head,body))"},
      {"<template><b></b></template>", "#doc(html(head(template(b)),body))"},
      {"<a href=h id=i>", "#doc(html(head,body(a[href=h id=i])))"},
      {"<html lang=en><body><html class=c lang=fr>", "#doc(html[lang=en class=c](head,body))"},
      {"<svg viewbox='0 0 1 1'><a xlink:href='#x' xml:lang=fr></a><clippath/></svg>",
       "#doc(html(head,body(svg[viewBox=0 0 1 1](a[href=#x lang=fr],clipPath))))"},
      {"x<table>y", "#doc(html(head,body(\"xy\",table)))"},
      {"<b>1<p>2</b>3</p>", "#doc(html(head,body(b(\"1\"),p(b(\"2\"),\"3\"))))"},
      // Unknown tags by their written name, lower-cased; CDATA in foreign content is text.
      {"<FooBar>x</FooBar><svg><![CDATA[a<b]]>c</svg>", "#doc(html(head,body(foobar(\"x\"),svg(\"a<bc\"))))"},
      {"<Fo\xFFo>x", "#doc(html(head,body(fo\xEF\xBF\xBDo(\"x\"))))"},
      {"<script>a<b>c</script>", "#doc(html(head(script(\"a<b>c\")),body))"},
      // The implied body is not kept once a frameset replaces it.
      {"<div></div><frameset>", "#doc(html(head,frameset))"},
      // A leading byte-order mark is no text.
      {"\xEF\xBB\xBFx", "#doc(html(head,body(\"x\")))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.html));
    EXPECT_EQ(shape(parsed(c.html), 0), c.shape);
  }
  EXPECT_TRUE(parsed("").names.names.empty());
}

// As with scripting on, noscript in the body holds its content as one text,
// written as it stands ("&" included); before the body the parser's head rules
// keep their reading, which would otherwise move the text out of the head.
TEST(HtmlSink, NoscriptInTheBodyIsText) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"<p><noscript><b>A</b></noscript>", "#doc(html(head,body(p(noscript(\"<b>A</b>\")))))"},
      {"<body><noscript><p>x &amp; y</noscript>z", "#doc(html(head,body(noscript(\"<p>x &amp; y\"),\"z\")))"},
      {"x<noscript></noscript >y", "#doc(html(head,body(\"x\",noscript,\"y\")))"},
      {"<div><noscript>a</NOSCRIPT>b</div>", "#doc(html(head,body(div(noscript(\"a\"),\"b\"))))"},
      {"<p><noscript>open to the end", "#doc(html(head,body(p(noscript(\"open to the end\")))))"},
      // In foreign content it is no HTML element: "<b>" breaks out as markup.
      {"<svg><noscript><b>x</b></noscript></svg>", "#doc(html(head,body(svg(noscript),b(\"x\"))))"},
      {"<head><noscript><p>x</p></noscript></head>", "#doc(html(head(noscript),body(p(\"x\"))))"},
      {"<title>t</title><noscript><link></noscript>", "#doc(html(head(title(\"t\"),noscript(link)),body))"},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(shape(parsed(html), 0), expected) << html;
}

// Elements from the document down to the deepest node, each counted once by
// its parent's depth.
std::vector<std::size_t> node_depths(const HtmlSink& sink) {
  std::vector<std::size_t> depth(sink.nodes.size(), 0);
  std::vector<SinkNodeId> stack{sink_document_node()};
  while (!stack.empty()) {
    const SinkNodeId id = stack.back();
    stack.pop_back();
    for (const SinkChild& child : sink.nodes[id].children) {
      if (const auto* ref = std::get_if<SinkNodeRef>(&child)) {
        depth[ref->id] = depth[id] + 1;
        stack.push_back(ref->id);
      }
    }
  }
  return depth;
}

// The depth of the deepest element (a comment under it is no element).
std::size_t element_depth(const HtmlSink& sink) {
  const std::vector<std::size_t> depth = node_depths(sink);
  std::size_t deepest = 0;
  for (std::size_t id = 0; id < depth.size(); ++id)
    if (sink.nodes[id].name) deepest = std::max(deepest, depth[id]);
  return deepest;
}

// The letters "x" of every text run, in document order.
std::size_t text_letters(const HtmlSink& sink) {
  std::size_t count = 0;
  for (const SinkNode& node : sink.nodes)
    for (const SinkChild& child : node.children)
      if (const auto* run = std::get_if<SinkTextRun>(&child)) count += std::count(run->text.begin(), run->text.end(), 'x');
  return count;
}

// The names on the way to the deepest node, for a failure's message.
std::string deepest_path(const HtmlSink& sink) {
  const std::vector<std::size_t> depth = node_depths(sink);
  SinkNodeId at = static_cast<SinkNodeId>(std::max_element(depth.begin(), depth.end()) - depth.begin());
  std::string names;
  for (; at != sink_document_node() && sink.nodes[at].parent; at = *sink.nodes[at].parent) {
    if (const SinkElementName* name = element_name(sink, at)) names = name->local + "/" + names;
  }
  return names;
}

// Past the bound a start tag first closes the deepest open element: further
// elements become siblings at that depth, and nothing written is lost.
TEST(HtmlSink, NestingStopsAtTheBound) {
  const std::size_t n = 3 * html_max_open_elements;
  auto repeated = [&](std::string_view unit) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  struct Case {
    std::string name;
    std::string html;
  } cases[] = {
      {"divs", repeated("<div>")},
      {"unclosed fonts", repeated("<font color=red>")},
      {"spans closed across divs", repeated("<span><div></span>")},
      {"table cells", repeated("<table><td>")},
      {"formatting reopened in paragraphs",
       [&] {
         std::string out;
         for (std::size_t i = 0; i < n; ++i) out += "<p><b id=" + std::to_string(i) + "></p>";
         return out;
       }()},
      {"links around divs", repeated("<a><div>")},
      {"foreign content left by a breakout", "<svg><title>" + repeated("<div>")},
      {"lists", repeated("<ul><li>")},
      // Formatting elements: misnested, reopened across blocks and cells,
      // moved by the adoption agency, and nested where the table parts
      // outside a table that the parser ignores would have closed them.
      {"misnested b and i", repeated("<b><i>x</b>")},
      {"formatting reopened across blocks", repeated("<b><div><i>x</b></div>")},
      {"links around formatting and blocks", repeated("<a><u><div>x</a>")},
      {"formatting in nested tables", repeated("<table><td><b><u>x")},
      {"formatting fostered out of tables", repeated("<table><u><td>x<a>")},
      {"cells outside a table", repeated("x<td><b><i>")},
      {"captions outside a table", repeated("<caption><b><i>x</caption>")},
      {"rows outside a table", repeated("x<tr><b><u>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HtmlSink sink = parsed(c.html + "end");
    EXPECT_LE(element_depth(sink), html_max_open_elements) << deepest_path(sink).substr(0, 200);
    EXPECT_GE(element_depth(sink), 32u);
    EXPECT_EQ(text_letters(sink), static_cast<std::size_t>(std::count(c.html.begin(), c.html.end(), 'x')));
  }
  // Siblings at the bound keep their own content.
  std::string deep = repeated("<div>");
  HtmlSink sink = parsed(deep + "<p id=last>tail</p>");
  const std::size_t last = sink.nodes.size() - 1;
  ASSERT_NE(element_name(sink, last), nullptr);
  EXPECT_EQ(element_name(sink, last)->local, "p");
  ASSERT_EQ(sink.nodes[last].children.size(), 1u);
  EXPECT_EQ(std::get<SinkTextRun>(sink.nodes[last].children[0]).text, "tail");
  std::size_t divs = 0;
  for (const SinkNode& node : sink.nodes) divs += node.name && node.name->local == "div";
  EXPECT_EQ(divs, n);
}

// The bound follows the parser's own rules where elements nest: a frameset in
// every frameset, an option group outside a select, ruby parts outside a ruby,
// and MathML and SVG elements that are no integration point of their own
// namespace (whose raw-text names are no raw text there).
TEST(HtmlSink, NestingFollowsTheParsersRules) {
  const std::size_t n = 100000;
  auto repeated = [&](std::string_view lead, std::string_view unit) {
    std::string out(lead);
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  struct Case {
    std::string name;
    std::string html;
    bool has_body = true;  // a frameset's document has none to take the tail
  } cases[] = {
      {"framesets", repeated("<html>", "<frameset>"), false},
      {"framesets with frames", repeated("<html><frameset>", "<frameset><frame>"), false},
      {"option groups in the body", repeated("<body>", "<optgroup>")},
      {"option groups holding options", repeated("<body>", "<optgroup><option>")},
      {"rb without a ruby", repeated("<body>", "<rb>")},
      {"rt without a ruby", repeated("<body>", "<rt>")},
      {"rp without a ruby", repeated("<body>", "<rp>")},
      {"rtc without a ruby", repeated("<body>", "<rtc>")},
      {"rubies of rb", repeated("<body>", "<ruby><rb>")},
      {"titles in MathML", repeated("<body><math>", "<title>")},
      {"styles in an SVG mi", repeated("<body><svg><mi>", "<style>")},
      {"titles in a MathML annotation", repeated("<body><math><annotation-xml>", "<title>")},
      {"MathML text points", repeated("<body><math>", "<mi>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HtmlSink sink = parsed(c.html + "<p id=last>end");
    EXPECT_LE(element_depth(sink), html_max_open_elements) << deepest_path(sink).substr(0, 200);
    EXPECT_GE(element_depth(sink), 32u);
    // Nothing written is lost.
    const SinkNode& last = sink.nodes.back();
    if (!c.has_body) continue;
    EXPECT_TRUE(last.name && last.name->local == "p");
    EXPECT_EQ(last.children, std::vector<SinkChild>{SinkTextRun{"end"}});
  }
  // Where the parser does close them, they stay siblings as it makes them.
  EXPECT_EQ(shape(parsed("<select><optgroup>a<optgroup>b</select>"), 0),
            "#doc(html(head,body(select(optgroup(\"a\"),optgroup(\"b\")))))");
  EXPECT_EQ(shape(parsed("<ruby>a<rb>b<rt>c<rp>d</ruby>"), 0),
            "#doc(html(head,body(ruby(\"a\",rb(\"b\"),rt(\"c\"),rp(\"d\")))))");
  EXPECT_EQ(shape(parsed("<math><annotation-xml encoding=TEXT/HTML><title>x<b>y</b></title></annotation-xml></math>"),
                  0),
            "#doc(html(head,body(math(annotation-xml[encoding=TEXT/HTML](title(\"x<b>y</b>\"))))))");
}

// One start tag of more distinct attributes than the bound is refused before
// the parse; duplicates past the bound go (the parser keeps the first of each
// name); an end tag's are dropped, as the parser drops them.
TEST(HtmlSink, AttributesOfOneElementAreBound) {
  auto attributes = [](std::size_t distinct, std::size_t copies) {
    std::string out;
    for (std::size_t copy = 0; copy < copies; ++copy)
      for (std::size_t i = 0; i < distinct; ++i) out += " a" + std::to_string(i) + "=" + std::to_string(copy);
    return out;
  };
  auto refused = parse_html_into_sink("<p>x</p><div" + attributes(html_max_attributes + 1, 1) + ">y");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "more than 1024 attributes on one element");
  // Duplicates of few names are many written, few kept; the first value stays.
  auto many = parse_html_into_sink("<div" + attributes(html_max_attributes - 1, 3) + " B=1 b=2>y</div" +
                                   attributes(2000, 1) + ">z");
  ASSERT_TRUE(many.has_value());
  const HtmlSink& sink = *many;
  std::size_t kept = 0;
  for (const SinkNode& node : sink.nodes) {
    if (!node.name || node.name->local != "div") continue;
    kept = node.attrs.size();
    EXPECT_EQ(sink.names.names[node.attrs[0].name], "a0");
    EXPECT_EQ(node.attrs[0].value, "0");
    EXPECT_EQ(sink.names.names[node.attrs.back().name], "b");
    EXPECT_EQ(node.attrs.back().value, "1");
  }
  EXPECT_EQ(kept, html_max_attributes);
  // Past the bound repeats go as they are read, whatever their case and where
  // they stand; the tag's end is read as written ("/>" on a foreign element).
  struct Case {
    std::string name;
    std::string page;
    std::string shape;  // empty: refused with more than 1024 attributes
  } cases[] = {
      {"repeats of one name", "<p" + attributes(1, 5000) + ">x", "p[a0=0](\"x\")"},
      {"repeats in another case", "<p A0=1" + attributes(1, 5000) + ">x", "p[a0=1](\"x\")"},
      {"a new name among the repeats", "<p" + attributes(1, 3000) + " c=2" + attributes(1, 3000) + ">x",
       "p[a0=0 c=2](\"x\")"},
      {"a foreign element closing itself", "<svg><circle" + attributes(1, 3000) + " />x", "svg(circle[a0=0],\"x\")"},
      {"one name too many past the bound", "<p" + attributes(html_max_attributes, 2) + " c=1>x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = parse_html_into_sink(c.page);
    if (c.shape.empty()) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().text(), "more than 1024 attributes on one element");
      continue;
    }
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(shape(*read, 0), "#doc(html(head,body(" + c.shape + ")))");
  }
  // A tag of a million repeats costs the reading little more than its text and
  // the pass's copy of it: read within a budget of three times its size,
  // refused by the budget's message under its own size.
  const std::string repeats = "<s" + attributes(1, 1000000) + ">x</s>";
  {
    const MemoryBudget budget(3 * repeats.size());
    EXPECT_TRUE(parse_html_into_sink(repeats).has_value());
    EXPECT_LE(budget.peak(), static_cast<std::int64_t>(2 * repeats.size() + (1 << 20)));
  }
  const MemoryBudget small(repeats.size() / 2);
  auto refused_by_budget = parse_html_into_sink(repeats);
  ASSERT_FALSE(refused_by_budget.has_value());
  EXPECT_EQ(refused_by_budget.error().text(), document_memory_message(repeats.size() / 2));
}

// The parse is charged to the reading's budget as it builds: the parser's arena
// and the tree replayed from it stop it near the bound, and what it charged is
// taken off again once it is done.
TEST(HtmlSink, TheParseIsChargedToTheMemoryBudget) {
  std::string page = "<html><body>";
  for (int i = 0; i < 100000; ++i) page += "<p>a";
  {
    const MemoryBudget budget(std::uint64_t{4} << 20);
    auto refused = parse_html_into_sink(page);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "the document needs more than 4194304 bytes of memory");
    EXPECT_EQ(budget.held(), 0);
    EXPECT_LE(budget.peak(), std::int64_t{5} << 20);
  }
  {
    // Without a reading open, the parse is one under the bound in force.
    const DocumentMemorySetting setting(std::uint64_t{2} << 20);
    auto refused = parse_html_into_sink(page);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "the document needs more than 2097152 bytes of memory");
  }
  const MemoryBudget budget(std::uint64_t{512} << 20);
  auto read = parse_html_into_sink(page);
  ASSERT_TRUE(read.has_value());
  EXPECT_GT(budget.peak(), static_cast<std::int64_t>(page.size()));
  EXPECT_EQ(budget.held(), 0);
}

// Pages that stay under the bound reach the parser as written.
TEST(HtmlSink, ShallowPagesPassUnchanged) {
  const char* pages[] = {
      "<!-- lead --><html><head><title>a &amp; b &#x100000041;</title><script>if (a<b) x = '</div>';</script></head>"
      "<body><ul><li>1<li>2</ul><table><tr><td>x<td>y</table><p>one<p>two<b>bold<i>both</b>it</i>"
      "<select><option>a<option>b</select><dl><dt>t<dd>d</dl><textarea><b></textarea>"
      "<svg><path d='M0 0'/><foreignObject><div>f</div></foreignObject></svg></body></html>",
      "<div class=\"a>b\" data-x='&#65;'>text</div><p>end",
  };
  for (const char* page : pages) {
    std::string expected = page;
    // The one change: a reference past U+10FFFF, where references are read.
    if (auto at = expected.find("&#x100000041;"); at != std::string::npos) expected.replace(at, 13, "&#xFFFD;");
    EXPECT_EQ(prepare_html_input(page), expected);
  }
}

// A numeric reference past U+10FFFF is U+FFFD wherever references are read,
// never the wrapped number nor bytes that are no UTF-8; where they are not read
// it stays as written.
TEST(HtmlSink, ReferencesPastTheLastCodePoint) {
  EXPECT_EQ(shape(parsed("&#x100000041;|&#11111111111;|&#x110000|&#1114111;|&#0;|&#xD800;|&#x0000041;"), 0),
            "#doc(html(head,body(\"\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD|\xF4\x8F\xBF\xBF|\xEF\xBF\xBD|"
            "\xEF\xBF\xBD|A\")))");
  EXPECT_EQ(shape(parsed("<p title='&#x100000041;' lang=&#99999999999>"), 0),
            "#doc(html(head,body(p[title=\xEF\xBF\xBD lang=\xEF\xBF\xBD])))");
  EXPECT_EQ(shape(parsed("<title>&#x100000041;</title><script>&#x100000041;</script><!--&#x100000041;-->"), 0),
            "#doc(html(head(title(\"\xEF\xBF\xBD\"),script(\"&#x100000041;\"),#c),body))");
}

// Quirks mode follows the doctype's public identifier by its prefix; in quirks
// mode a table does not close an open paragraph.
TEST(HtmlSink, QuirksModeFromTheDoctype) {
  struct Case {
    std::string_view doctype;
    bool quirks;
  } cases[] = {
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", true},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">",
       false},
      {"<!doctype HTML public '-//IETF//DTD HTML 2.0//EN'>", true},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"x\">", false},
      {"<!DOCTYPE html>", false},
      {"<!-- c -->\n<!DOCTYPE html>", false},
      {"<!DOCTYPE svg>", true},
      {"<!DOCTYPE>", true},
      {"<!DOCTYPE html PUBLIC \"unclosed>", true},
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.doctype));
    const std::string body = c.quirks ? "body(p(table))" : "body(p,table)";
    const std::string shown = shape(parsed(std::string(c.doctype) + "<p><table>"), 0);
    EXPECT_NE(shown.find(body), std::string::npos) << shown;
  }
}

TEST(HtmlSink, InputOfFourGibibytesIsRefused) {
  EXPECT_FALSE(check_html_input_size(html_input_limit - 1).has_value());
  auto refused = check_html_input_size(html_input_limit);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->text(), "HTML input of 4294967296 bytes is too large: the parser takes less than 4 GiB");
}

// Pages of runs of formatting elements, links, cells of nested tables, bogus
// comments, unknown elements named with U+FFFD and stray references, mixed as
// a fuzzer mixes them: the parser nests some of these past what the input
// pass foresees (some 530 levels), and the tree it gives is held to the bound
// all the same, every text kept.
TEST(HtmlSink, TheParsersTreeIsHeldToTheBound) {
  const char* units[] = {"<table><td>", "<b>",  "<i>",    "<u>", "<a>", "<font>", "<p>", "<!\xEF\xBF\xBD->",
                         "<\xEF\xBF\xBD>", "&notin", "x", "<b><i>"};
  std::size_t deepest = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::uint32_t state = seed;
    std::string page;
    for (int k = 0; k < 1200; ++k) {
      state = state * 1664525u + 1013904223u;
      page += units[(state >> 16) % std::size(units)];
    }
    HtmlSink sink = parsed(page);
    EXPECT_LE(element_depth(sink), html_max_open_elements) << deepest_path(sink).substr(0, 200);
    deepest = std::max(deepest, element_depth(sink));
    EXPECT_EQ(text_letters(sink), static_cast<std::size_t>(std::count(page.begin(), page.end(), 'x')));
  }
  // Some of them reach it.
  EXPECT_EQ(deepest, html_max_open_elements);
}

// The table's parts the parser ignores outside a table (a cell, a caption)
// are not counted open by the input pass, so the formatting elements inside
// them, which the parser goes on nesting, meet the bound there: the pass
// closes them, and the parser's work stays within the bound too.
TEST(HtmlSink, TablePartsOutsideATableLeaveTheFormattingOpen) {
  for (std::string_view unit : {"x<td><b><i>", "<caption><b><i>x</caption>", "x<th><u><b>"}) {
    SCOPED_TRACE(unit);
    std::string page;
    for (std::size_t k = 0; k < 3 * html_max_open_elements; ++k) page += unit;
    const std::string prepared = prepare_html_input(page);
    EXPECT_NE(prepared.find("</b>"), std::string::npos);
    // Inside a table they close their peers as the parser does: nothing to close.
    const std::string table = "<table>" + page + "</table>";
    EXPECT_LE(element_depth(parsed(table)), html_max_open_elements);
  }
}

}  // namespace
}  // namespace nilvo
