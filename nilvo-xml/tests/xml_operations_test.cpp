// The XML tree as a source: the operations it answers itself, and queries run
// over it through the run driver.

#include "nilvo-xml/src/tree/xml_tree.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::on_fresh_thread;

// EXPECT_TRUE only records a failure and runs on, and ASSERT can't be used in a function that
// returns a value, so text that doesn't parse yields an adapter over an empty tree instead of a
// dereferenced error.
XmlAdapter read_adapter(std::string_view text) {
  auto got = parse_xml_document(text);
  EXPECT_TRUE(got.has_value()) << text;
  return got ? std::move(*got) : XmlAdapter(XmlTree{});
}

// Keeps three outcomes apart in one comparable type: no value stays nullopt, a value of another
// tag becomes a marker that matches no expected text, and an empty text stays "".
std::optional<std::string> text_of(const std::optional<Value>& v) {
  if (!v) return std::nullopt;
  if (!v->is(ValueTag::Text)) return "<not text>";
  return v->as_text();
}

TEST(XmlOperations, DocumentNode) {
  // Ids follow document order and the comment takes none: 0 is the document node, 1 is r, 2 is s.
  const XmlAdapter t = read_adapter("<!-- c --><r a=\"1\">x<s>y</s></r>\n");
  EXPECT_EQ(t.root(), NodeId{0});
  EXPECT_EQ(t.name(0), std::nullopt);
  EXPECT_EQ(t.parent(0), std::nullopt);
  EXPECT_EQ(t.children(0), std::vector<NodeId>{1});
  for (std::string_view m : {"tag", "ns-prefix", "local-name"}) EXPECT_EQ(t.metadata(0, m), std::nullopt) << m;
  // The attribute count is 0 here, not absent like the name-based properties above; ASSERT stops
  // the test before the next line would dereference an empty optional.
  ASSERT_TRUE(t.metadata(0, "n-attrs").has_value());
  EXPECT_EQ(t.metadata(0, "n-attrs")->as_int(), 0);
  // The text of a node joins its descendants' texts in order, "x" then "y"; the comment and the
  // newline after the root add nothing.
  EXPECT_EQ(text_of(t.default_value(0)), "xy");
  EXPECT_EQ(text_of(t.default_value(2)), "y");
  EXPECT_TRUE(t.field_names(0).empty());
  EXPECT_TRUE(t.traits(0).empty());
}

TEST(XmlOperations, NamesTraitsAndMetaProperties) {
  // Node ids by position: 1 r, 2 h:table, 3 TABLE, 4 table, 5 a:b:c, 6 plain.
  const XmlAdapter t = read_adapter("<r><h:table/><TABLE/><table/><a:b:c/><plain x=\"1\" y=\"2\"/></r>");
  using Words = std::vector<std::string>;
  // The trait goes by the local name and its case: h:table and table carry it, TABLE does not.
  EXPECT_EQ(t.traits(2), Words{"tabula"});
  EXPECT_EQ(t.traits(3), Words{});
  EXPECT_EQ(t.traits(4), Words{"tabula"});
  EXPECT_EQ(t.name(2), "h:table");
  EXPECT_EQ(text_of(t.metadata(2, "tag")), "h:table");
  EXPECT_EQ(text_of(t.metadata(2, "ns-prefix")), "h");
  EXPECT_EQ(text_of(t.metadata(2, "local-name")), "table");
  // Two colons: the prefix ends at the first, the local name keeps the second.
  EXPECT_EQ(text_of(t.metadata(5, "ns-prefix")), "a");
  EXPECT_EQ(text_of(t.metadata(5, "local-name")), "b:c");
  // Without a colon the prefix is absent, not empty, and the local name is the whole name.
  EXPECT_EQ(t.metadata(6, "ns-prefix"), std::nullopt);
  EXPECT_EQ(text_of(t.metadata(6, "local-name")), "plain");
  EXPECT_EQ(t.metadata(6, "n-attrs")->as_int(), 2);
  EXPECT_EQ(t.metadata(6, "length"), std::nullopt);
  EXPECT_EQ(t.field_names(6), (Words{"x", "y"}));
  // The list of metadata names is empty even though this node answers "local-name" and "n-attrs"
  // when asked directly.
  EXPECT_TRUE(t.metadata_names(6).empty());
}

TEST(XmlOperations, Properties) {
  const XmlAdapter t = read_adapter(R"(<r k="v"><e x="1"/><e/></r>)");
  EXPECT_EQ(text_of(t.property(2, "x")), "1");
  EXPECT_EQ(t.property(3, "x"), std::nullopt);         // named elsewhere only
  EXPECT_EQ(t.property(2, "nowhere"), std::nullopt);   // in no element at all
  EXPECT_EQ(t.property(2, "e"), std::nullopt);         // an element name, not an attribute of this one
  EXPECT_EQ(text_of(t.property(1, "k")), "v");
  // The document node does not pass on the attributes of its root: k belongs to node 1.
  EXPECT_EQ(t.property(0, "k"), std::nullopt);
}

TEST(XmlOperations, ViewedAttributesAreThePropertyTexts) {
  const XmlAdapter t = read_adapter(R"(<r k="v &amp; w"><e x="1" y=""/><e/></r>)");
  // Covers the document node, the root, both e elements and an id the document doesn't have, 9, so
  // the two ways of reading must also agree on what is absent.
  for (NodeId node : {NodeId{0}, NodeId{1}, NodeId{2}, NodeId{3}, NodeId{9}}) {
    for (std::string_view name : {"k", "x", "y", "e", "nowhere"}) {
      const std::optional<std::string_view> viewed = t.property_text(node, name);
      const std::optional<Value> value = t.property(node, name);
      EXPECT_EQ(viewed.has_value(), value.has_value()) << node << " " << name;
      if (viewed && value) {
        EXPECT_EQ(text_of(value), std::string(*viewed)) << node << " " << name;
      }
    }
  }
  // The loop would pass if both readings were wrong alike, so these fix the text itself: the
  // reference is decoded, and an empty value is present rather than missing.
  EXPECT_EQ(t.property_text(1, "k"), "v & w");
  EXPECT_EQ(t.property_text(2, "y"), "");
}

TEST(XmlOperations, ReferencesFollowTheIdIndex) {
  // The root is 1, the t elements are 2 to 5, the l elements 6 to 10 and n is 11.
  const XmlAdapter t = read_adapter(
      "<r>"
      "<t id=\"x\"/><t id=\"x\"/><t xml:id=\"y\"/><t p:id=\"z\"/>"
      "<l href=\"#x\"/><l href=\"y\"/><l href=\"#nope\"/><l href=\"# x\"/>"
      "<l href=\"#z\" xlink:href=\"#y\"/><n/>"
      "</r>");
  EXPECT_EQ(t.resolve(6, "href", std::nullopt), NodeId{2});  // the first x
  EXPECT_EQ(t.resolve(7, "href", "ignored"), NodeId{4});    // a bare id; the label is not read
  EXPECT_EQ(t.resolve(8, "href", std::nullopt), std::nullopt);
  EXPECT_EQ(t.resolve(9, "href", std::nullopt), std::nullopt);  // no trimming
  EXPECT_EQ(t.resolve(10, "href", std::nullopt), std::nullopt);  // a prefixed id is no id
  EXPECT_EQ(t.resolve(10, "xlink:href", std::nullopt), NodeId{4});
  EXPECT_EQ(t.resolve(11, "href", std::nullopt), std::nullopt);

  // With both attributes present xlink:href wins, although href is written first on node 10.
  EXPECT_EQ(t.reference_property(10), "xlink:href");
  EXPECT_EQ(t.reference_property(6), "href");
  EXPECT_EQ(t.reference_property(11), std::nullopt);

  const XmlAdapter no_ids = read_adapter("<r><l href=\"#x\"/></r>");
  EXPECT_EQ(no_ids.resolve(2, "href", std::nullopt), std::nullopt);
}

TEST(XmlOperations, FixedAnswers) {
  const XmlAdapter t = read_adapter("<r><a/></r>");
  EXPECT_EQ(source_kind_word_of<XmlAdapter>(), "xml");
  EXPECT_TRUE(t.walks_for_references());
  EXPECT_TRUE(t.defines_references());
  // Links are reported possible in both directions, even though this document has no reference
  // attribute.
  EXPECT_EQ(t.may_link(1, 2), true);
  EXPECT_EQ(t.may_link(2, 1), true);
}

TEST(XmlOperations, IdsNeverIssuedGiveNothing) {
  const XmlAdapter t = read_adapter("<r a=\"1\">x</r>");
  // The document issues only ids 0 and 1. The attribute "a" does exist on node 1, so the empty
  // answers below come from the id, not from an unknown name.
  const NodeId stale = 99;
  EXPECT_TRUE(t.children(stale).empty());
  EXPECT_EQ(t.name(stale), std::nullopt);
  EXPECT_EQ(t.parent(stale), std::nullopt);
  EXPECT_TRUE(t.traits(stale).empty());
  EXPECT_EQ(t.property(stale, "a"), std::nullopt);
  EXPECT_TRUE(t.field_names(stale).empty());
  EXPECT_EQ(t.metadata(stale, "n-attrs"), std::nullopt);
  EXPECT_EQ(t.resolve(stale, "a", std::nullopt), std::nullopt);
  EXPECT_EQ(t.reference_property(stale), std::nullopt);
  EXPECT_EQ(t.default_value(stale), std::nullopt);
}

ChildStep step_named(std::optional<std::string> name) {
  ChildStep step;
  step.name = std::move(name);
  return step;
}

TEST(XmlOperations, CountEstimate) {
  const XmlAdapter t = read_adapter("<a><b/><b/><c><d/><d/><d/></c></a>");
  // An empty path stands for the document node, whose one child is the root; a step without a name
  // counts every child.
  auto top = t.estimate_step({}, step_named(std::nullopt));
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->nodes, (CountRange{1, 1}));
  EXPECT_EQ(top->exactness, Exactness::exact);

  // The path leads to the single c, and its three d children make the lower and upper bounds both
  // 3.
  auto under_c = t.estimate_step(std::vector<std::string>{"a", "c"}, step_named("d"));
  ASSERT_TRUE(under_c.has_value());
  EXPECT_EQ(under_c->nodes, (CountRange{3, 3}));
  // A segment naming two siblings selects no single node.
  EXPECT_EQ(t.estimate_step(std::vector<std::string>{"a", "b"}, step_named(std::nullopt)), std::nullopt);
}

// Node results as paths, value results as display texts.
struct RunCase {
  std::string_view query;
  std::string_view document;
  // A value row starts with "=", so it can't be taken for a path, and a node without the value
  // still shows as a bare "=".
  std::vector<std::string> rows;
};

void check(const RunCase& c) {
  // GoogleTest keeps traces per thread, so the trace is set here, on the thread that runs the
  // case, and not in the loop that starts it.
  SCOPED_TRACE(std::string(c.query) + " on " + std::string(c.document));
  auto doc = parse_xml_shared_document(c.document);
  ASSERT_TRUE(doc.has_value());
  // The source is a reference into what doc holds, so doc must outlive the prepared query, the run
  // and the path building below.
  const XmlAdapter& source = **doc;
  const RunSettings settings;
  auto prepared = parse_query_for_source(c.query, {}, source, settings);
  // A failed ASSERT returns from this function only; the caller still goes on to its next case.
  ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
  auto outcome = execute_query_on_source(*prepared, source, settings);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
  std::vector<std::string> rows;
  // The rows are a variant: node ids are turned into paths through the same tree that was queried,
  // and otherwise std::get expects values and throws if it finds another alternative.
  if (const auto* nodes = std::get_if<NodeRows>(&outcome->rows)) {
    for (NodeId n : nodes->nodes) rows.push_back(xml_node_path(source.tree(), n));
  } else {
    for (const Value& v : std::get<ValueRows>(outcome->rows).values) rows.push_back("=" + display_text(v));
  }
  EXPECT_EQ(rows, c.rows);
}

TEST(XmlOperations, QueriesThroughTheRunDriver) {
  // A path step gets an index only where siblings share the name, so two b elements give b[1] and
  // b[2] while a lone c stays plain. The second b without k still yields a row, and //d returns
  // the deeper d first because it comes first in the document.
  const RunCase cases[] = {
      {"/a/b", "<a><b/><b/></a>", {"/a/b[1]", "/a/b[2]"}},
      {"/a/c", "<a><b/><c/><b/></a>", {"/a/c"}},
      {"/a/b::k", "<a><b k=\"1\"/><b/><b k=\"3\"/></a>", {"=1", "=", "=3"}},
      {"//d", "<a><b><d/></b><d/></a>", {"/a/b/d", "/a/d"}},
  };
  // The case is captured by reference, so the work must finish within its iteration.
  for (const RunCase& c : cases) on_fresh_thread([&] { check(c); });
}

// An element as a library command's input: its name and text, no properties.
TEST(XmlOperations, AnElementAsANodeRecord) {
  const XmlAdapter source = read_adapter("<p>hi</p>");
  // In the raw string the first closing parenthesis belongs to the record and the second ends the
  // literal.
  EXPECT_EQ(value_to_text(node_as_record(source, 1)), R"(%(name = "p"; text = "hi"))");
}

}  // namespace
}  // namespace nilvo
