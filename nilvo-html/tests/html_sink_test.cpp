// The sink's callbacks on their own, and the parser's finished tree replayed into it.

#include "nilvo-html/src/sink/html_sink.hpp"

#include <gtest/gtest.h>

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

// The parser runs with scripting off: noscript content is markup, not one raw text run.
TEST(HtmlSink, NoscriptIsReadAsMarkup) {
  EXPECT_EQ(shape(parsed("<body><noscript><p>x</p></noscript>"), 0),
            "#doc(html(head,body(noscript(p(\"x\")))))");
  EXPECT_EQ(shape(parsed("<head><noscript><p>x</p></noscript></head>"), 0),
            "#doc(html(head(noscript),body(p(\"x\"))))");
}

TEST(HtmlSink, InputOfFourGibibytesIsRefused) {
  EXPECT_FALSE(check_html_input_size(html_input_limit - 1).has_value());
  auto refused = check_html_input_size(html_input_limit);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->text(), "HTML input of 4294967296 bytes is too large: the parser takes less than 4 GiB");
}

}  // namespace
}  // namespace nilvo
