// The compact node records read back through the source: every node of a set
// of documents written out (path, name, parent, children, attributes, text,
// traits), the id index, the child views and the descendant scan against the
// plain walk.

#include "nilvo-xml/src/tree/xml_tree.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

// One node on one line: "path name ^parent [children] {attributes} 'text' traits".
std::string node_line(const XmlAdapter& source, NodeId node) {
  std::string line = xml_node_path(source.tree(), node);
  line += " " + source.name(node).value_or("-");
  const std::optional<NodeId> parent = source.parent(node);
  line += " ^" + (parent ? std::to_string(*parent) : std::string("-"));
  line += " [";
  const std::vector<NodeId> children = source.children(node);
  for (std::size_t i = 0; i < children.size(); ++i) line += (i ? "," : "") + std::to_string(children[i]);
  line += "] {";
  const std::vector<std::string> names = source.field_names(node);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<Value> value = source.property(node, names[i]);
    line += (i ? " " : "") + names[i] + "=" + (value ? value->as_text() : std::string("?"));
  }
  line += "} '";
  const std::optional<Value> text = source.default_value(node);
  line += text ? text->as_text() : std::string("?");
  line += "'";
  for (const std::string& trait : source.traits(node)) line += " " + trait;
  return line;
}

struct DocumentCase {
  std::string_view name;
  std::string_view text;
  std::vector<std::string> nodes;                        // by id
  std::vector<std::pair<std::string, NodeId>> ids = {};  // every entry of the id index
};

// The descendant scan's hits of a name below `node`; none where it does not answer.
std::vector<DepthPair> scanned(const XmlAdapter& source, NodeId node, std::string name) {
  ChildStep step;
  step.descendant = true;
  step.name = std::move(name);
  const std::optional<StepAnswer> answer = source.step_fast_path(node, step);
  return answer ? answer->hits : std::vector<DepthPair>{};
}

TEST(XmlRecords, DocumentsReadNodeByNode) {
  const DocumentCase cases[] = {
      {"references in text and values",
       "<r a=\"&lt;&#x41;&quot;\" b='&apos;'>x &amp; y &#65;<s v=\"1 &gt; 0\">&#x20AC;</s></r>",
       {"/ - ^- [1] {} 'x & y A\xE2\x82\xAC'", "/r r ^0 [2] {a=<A\" b='} 'x & y A\xE2\x82\xAC'",
        "/r/s s ^1 [] {v=1 > 0} '\xE2\x82\xAC'"}},
      {"CDATA is text, its markup and references as written",
       "<r><![CDATA[<not a tag> &amp;]]>z<![CDATA[]]></r>",
       {"/ - ^- [1] {} '<not a tag> &amp;z'", "/r r ^0 [] {} '<not a tag> &amp;z'"}},
      {"comments, instructions and the declaration leave nothing",
       "<?xml version=\"1.0\"?><!--c--><r><!-- in -->a<?pi x?>b<e><!--x--></e></r><!-- after --><?end?>",
       {"/ - ^- [1] {} 'ab'", "/r r ^0 [2] {} 'ab'", "/r/e e ^1 [] {} ''"}},
      {"a document type with an internal subset",
       "<!DOCTYPE r [<!ELEMENT r ANY><!-- ] > -->]><r k=\"v\"/>",
       {"/ - ^- [1] {} ''", "/r r ^0 [] {k=v} ''"}},
      {"qualified names stay as written",
       "<p:r xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:c p:k=\"1\"/><c/><h:table/></p:r>",
       {"/ - ^- [1] {} ''", "/p:r p:r ^0 [2,3,4] {xmlns:p=urn:p xmlns=urn:d} ''", "/p:r/p:c p:c ^1 [] {p:k=1} ''",
        "/p:r/c c ^1 [] {} ''", "/p:r/h:table h:table ^1 [] {} '' tabula"}},
      {"empty elements in both forms and one of white space",
       "<r><e/><e></e><e> </e><f/></r>",
       {"/ - ^- [1] {} ' '", "/r r ^0 [2,3,4,5] {} ' '", "/r/e[1] e ^1 [] {} ''", "/r/e[2] e ^1 [] {} ''",
        "/r/e[3] e ^1 [] {} ' '", "/r/f f ^1 [] {} ''"}},
      {"white space kept, line ends in text made LF, in values a space",
       "<r>\n  <a v=\"x\r\ny\"> x </a>\r\n\t<b>\r</b>\xC2\x85<c>\xE2\x80\xA8</c>\n</r>",
       {"/ - ^- [1] {} '\n   x \n\t\n\n\n\n'", "/r r ^0 [2,3,4] {} '\n   x \n\t\n\n\n\n'",
        "/r/a a ^1 [] {v=x y} ' x '", "/r/b b ^1 [] {} '\n'", "/r/c c ^1 [] {} '\n'"}},
      {"nesting: each next sibling after the last descendant of the one before",
       "<a><b><c/><d><e/>t</d></b><c/><b/><b><b/></b></a>",
       {"/ - ^- [1] {} 't'", "/a a ^0 [2,6,7,8] {} 't'", "/a/b[1] b ^1 [3,4] {} 't'", "/a/b[1]/c c ^2 [] {} ''",
        "/a/b[1]/d d ^2 [5] {} 't'", "/a/b[1]/d/e e ^4 [] {} ''", "/a/c c ^1 [] {} ''", "/a/b[2] b ^1 [] {} ''",
        "/a/b[3] b ^1 [9] {} ''", "/a/b[3]/b b ^8 [] {} ''"},
       {}},
      {"ids: id and xml:id, the first of a repeat, values with references and spaces",
       "<r id=\"top\"><t xml:id=\"a\"/><t id=\"&lt;b\"/><t id=\"a\"/><t p:id=\"z\" id=\" s \"/></r>",
       {"/ - ^- [1] {} ''", "/r r ^0 [2,3,4,5] {id=top} ''", "/r/t[1] t ^1 [] {xml:id=a} ''",
        "/r/t[2] t ^1 [] {id=<b} ''", "/r/t[3] t ^1 [] {id=a} ''", "/r/t[4] t ^1 [] {p:id=z id= s } ''"},
       {{" s ", 5}, {"<b", 3}, {"a", 2}, {"top", 1}}},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = parse_xml_document(c.text);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    const XmlAdapter& source = *read;
    std::vector<std::string> lines;
    for (NodeId node = 0; node < source.tree().nodes.size(); ++node) lines.push_back(node_line(source, node));
    EXPECT_EQ(lines, c.nodes);

    const XmlIdIndex& ids = source.tree().ids;
    EXPECT_EQ(ids.size(), c.ids.size());
    for (const auto& [id, node] : c.ids) {
      const auto found = ids.find(id);
      ASSERT_TRUE(found.has_value()) << id;
      EXPECT_EQ(found->second, node) << id;
    }
  }
}

// Every child list through the view and as a copy, and every '//name' the
// source answers against the walk over `children`, with depths.
void expect_views_and_scans_agree(const XmlAdapter& source) {
  ASSERT_TRUE(source.is_tree());
  std::vector<NodeId> scratch;
  for (NodeId node = 0; node < source.tree().nodes.size() + 2; ++node) {
    const std::span<const NodeId> view = source.children_view(node, scratch);
    EXPECT_EQ(std::vector<NodeId>(view.begin(), view.end()), source.children(node)) << node;
  }
  std::vector<std::string> names;
  for (const std::string& name : source.tree().names.names) names.push_back(name);
  names.push_back("absent");
  for (NodeId node = 0; node < source.tree().nodes.size(); ++node) {
    for (const std::string& name : names) {
      std::vector<DepthPair> walked;
      std::vector<DepthPair> stack;
      for (NodeId child : source.children(node)) stack.insert(stack.begin(), DepthPair{child, 1});
      while (!stack.empty()) {
        const DepthPair at = stack.back();
        stack.pop_back();
        if (source.name(at.node) == name) walked.push_back(at);
        const std::vector<NodeId> below = source.children(at.node);
        for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(DepthPair{*it, at.depth + 1});
      }
      ChildStep step;
      step.name = name;
      step.descendant = true;
      const std::optional<StepAnswer> answer = source.step_fast_path(node, step);
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->hits, walked) << "//" << name << " from " << node;
      EXPECT_TRUE(answer->applied.empty());
    }
  }
}

// Names and places past 16 bits are kept beside the records: more element names
// than fit, and more children of one name, read back as the first ones do.
TEST(XmlRecords, NamesAndPlacesPastSixteenBits) {
  constexpr int count = 70000;
  std::string text = "<r><a x=\"1\"/>";
  for (int i = 0; i < count; ++i) text += "<e" + std::to_string(i) + "/>";
  text += "<s>";
  for (int i = 0; i < count; ++i) text += "<i>" + std::to_string(i) + "</i>";
  text += "</s><a/></r>";
  auto read = parse_xml_document(text);
  ASSERT_TRUE(read.has_value());
  const XmlAdapter& a = *read;
  const XmlTree& t = a.tree();
  EXPECT_FALSE(t.nodes.far_names.empty());
  EXPECT_FALSE(t.nodes.far_places.empty());
  const NodeId root = a.children(0).at(0);
  const NodeId s = root + 2 + count;
  for (const int i : {0, 5, 65533, 65534, 65535, 69999}) {
    const NodeId e = root + 2 + static_cast<NodeId>(i);
    const std::string name = "e" + std::to_string(i);
    EXPECT_EQ(a.name(e), name) << i;
    EXPECT_EQ(xml_node_path(t, e), "/r/" + name) << i;
    EXPECT_EQ(a.children_named(root, name), std::vector<NodeId>{e}) << i;
    const NodeId item = s + 1 + static_cast<NodeId>(i);
    EXPECT_EQ(xml_node_path(t, item), "/r/s/i[" + std::to_string(i + 1) + "]") << i;
    EXPECT_EQ(a.default_value(item)->as_text(), std::to_string(i)) << i;
  }
  EXPECT_EQ(xml_node_path(t, root + 1), "/r/a[1]");
  EXPECT_EQ(xml_node_path(t, s + 1 + count), "/r/a[2]");
  EXPECT_EQ(a.children_named(s, "i").size(), static_cast<std::size_t>(count));
  // The descendant scan finds a far name as the walk does.
  EXPECT_EQ(scanned(a, 0, "e69999"), (std::vector<DepthPair>{{root + 2 + 69999, 2}}));
  EXPECT_EQ(t.nodes[0].name, std::nullopt);
}

// Subtrees and texts past 16 bits are kept beside the records too, and the few
// elements with attributes are found by their marks: an element of 70000
// children, one of 70000 bytes of text after it, attributes every 61st child
// (so marks fall in every word) and on the last element.
TEST(XmlRecords, LongSubtreesTextsAndScatteredAttributes) {
  constexpr int count = 70000;
  const std::string long_text(70000, 'x');
  std::string text = "<r><s>";
  std::string items;
  for (int i = 0; i < count; ++i) {
    text += i % 61 == 0 ? "<i n=\"" + std::to_string(i) + "\">" : std::string("<i>");
    text += std::to_string(i % 10) + "</i>";
    items += std::to_string(i % 10);
  }
  text += "</s><t>" + long_text + "</t><u a=\"1\" b=\"2\"/></r>";
  auto read = parse_xml_document(text);
  ASSERT_TRUE(read.has_value());
  const XmlAdapter& a = *read;
  const NodeId root = 1;
  const NodeId s = 2;
  const NodeId t = s + count + 1;
  const NodeId u = t + 1;
  EXPECT_EQ(a.children(root), (std::vector<NodeId>{s, t, u}));
  EXPECT_EQ(a.children(s).size(), static_cast<std::size_t>(count));
  EXPECT_EQ(a.default_value(s)->as_text(), items);
  EXPECT_EQ(a.default_value(t)->as_text(), long_text);
  EXPECT_EQ(a.default_value(0)->as_text(), items + long_text);
  EXPECT_EQ(a.parent(u), root);
  EXPECT_EQ(a.field_names(u), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a.property(u, "b")->as_text(), "2");
  EXPECT_TRUE(a.field_names(root).empty());
  EXPECT_TRUE(a.field_names(t).empty());
  for (int i = 0; i < count; ++i) {
    const NodeId item = s + 1 + static_cast<NodeId>(i);
    const std::optional<Value> n = a.property(item, "n");
    if (i % 61 == 0) {
      ASSERT_TRUE(n.has_value()) << i;
      EXPECT_EQ(n->as_text(), std::to_string(i));
    } else {
      EXPECT_FALSE(n.has_value()) << i;
    }
    EXPECT_EQ(a.metadata(item, "n-attrs")->as_int(), i % 61 == 0 ? 1 : 0) << i;
  }
  EXPECT_EQ(scanned(a, 0, "u"), (std::vector<DepthPair>{{u, 2}}));
}

TEST(XmlRecords, ChildViewsAndDescendantScansMatchTheWalk) {
  const std::string_view documents[] = {
      "<a/>",
      "<a><b><c/><d><e/></d></b><c/><b/><b><b/></b></a>",
      "<r><x><x><x/></x><y/><x/></x><y><x/></y></r>",
      "<?xml version=\"1.0\"?><!-- c --><r>t<p:a/>u<p:a><q/></p:a></r>",
  };
  for (std::string_view text : documents) {
    SCOPED_TRACE(std::string(text));
    auto read = parse_xml_document(text);
    ASSERT_TRUE(read.has_value());
    expect_views_and_scans_agree(*read);
  }
  // Only the named descendant step is the source's: a child step, or one with
  // no literal name, is the engine's, as is a node never issued.
  auto read = parse_xml_document("<a><b/></a>");
  ASSERT_TRUE(read.has_value());
  ChildStep child;
  child.name = "b";
  EXPECT_EQ(read->step_fast_path(1, child), std::nullopt);
  ChildStep any;
  any.descendant = true;
  EXPECT_EQ(read->step_fast_path(1, any), std::nullopt);
  ChildStep named = child;
  named.descendant = true;
  EXPECT_EQ(read->step_fast_path(9, named), std::nullopt);
  // The predicates stay the engine's.
  const Value two = Value::text("2");
  named.predicates.push_back(StepPredicate{StepPredicateKind::property_equals, "id", &two});
  const std::optional<StepAnswer> answer = read->step_fast_path(0, named);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->hits, (std::vector<DepthPair>{{2, 2}}));
  EXPECT_EQ(answer->applied, std::vector<bool>{false});
}

TEST(XmlRecords, ChildrenNamedAndNameTests) {
  auto read = parse_xml_document("<a><b/><c/><b><b/></b></a>");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->children_named(1, "b"), (std::vector<NodeId>{2, 4}));
  EXPECT_EQ(read->children_named(4, "b"), std::vector<NodeId>{5});
  EXPECT_TRUE(read->children_named(1, "a").empty());
  EXPECT_TRUE(read->children_named(1, "absent").empty());
  EXPECT_TRUE(read->children_named(99, "b").empty());
  EXPECT_TRUE(read->name_is(3, "c"));
  EXPECT_FALSE(read->name_is(3, "b"));
  EXPECT_FALSE(read->name_is(0, ""));
  EXPECT_FALSE(read->name_is(99, "c"));
}

// The name-id shortcut against the interface's default, which reads each
// child's label: every node and some ids never issued; the appending form keeps
// what the list held.
TEST(XmlRecords, ChildrenNamedAnswerAsTheDefault) {
  const std::string_view documents[] = {
      "<a><b/><c/><b><b/></b></a>",
      "<r>t<p:a/>u<p:a><q/></p:a><a/><!-- c --><a>v</a></r>",
      "<r><x><x><x/></x><y/><x/></x><y><x/></y><x a=\"1\"/></r>",
  };
  const std::string_view names[] = {"a", "b", "c", "p:a", "q", "r", "x", "y", "", "absent", "A", "p"};
  for (std::string_view text : documents) {
    SCOPED_TRACE(std::string(text));
    auto read = parse_xml_document(text);
    ASSERT_TRUE(read.has_value());
    const NodeId size = read->tree().nodes.records.size();
    for (NodeId node = 0; node < size + 3; ++node) {
      for (std::string_view name : names) {
        const std::vector<NodeId> expected = read->Adapter::children_named(node, name);
        EXPECT_EQ(read->children_named(node, name), expected) << node << " " << name;
        std::vector<NodeId> appended{NodeId{7}};
        read->children_named_into(node, name, appended);
        std::vector<NodeId> after_seven{NodeId{7}};
        after_seven.insert(after_seven.end(), expected.begin(), expected.end());
        EXPECT_EQ(appended, after_seven) << node << " " << name;
      }
    }
    // A frontier's children in one call: each node's in turn, forwards and
    // backwards, stale ids among them, named or all.
    std::vector<NodeId> nodes;
    for (NodeId node = 0; node < size + 3; ++node) nodes.push_back(node);
    const std::vector<NodeId> backwards(nodes.rbegin(), nodes.rend());
    for (const std::vector<NodeId>* order : {static_cast<const std::vector<NodeId>*>(&nodes), &backwards}) {
      for (std::string_view name : names) {
        std::vector<NodeId> expected{NodeId{7}};
        for (NodeId node : *order) read->children_named_into(node, name, expected);
        std::vector<NodeId> each{NodeId{7}};
        ASSERT_TRUE(read->children_of_each(*order, name, each));
        EXPECT_EQ(each, expected) << name;
      }
      std::vector<NodeId> expected;
      for (NodeId node : *order) {
        const std::vector<NodeId> children = read->children(node);
        expected.insert(expected.end(), children.begin(), children.end());
      }
      std::vector<NodeId> each;
      ASSERT_TRUE(read->children_of_each(*order, std::nullopt, each));
      EXPECT_EQ(each, expected);
    }
  }
}

// A name asked of one document in turn and then of another: each answers from
// its own names, whichever was asked last, a copy too, and from other threads.
TEST(XmlRecords, NamedChildrenAnswerFromTheirOwnDocumentInTurn) {
  auto first = parse_xml_document("<r><a/><b><a/></b><c/></r>");
  auto second = parse_xml_document("<r><c/><a/><a/></r>");
  auto third = parse_xml_document("<x/>");
  ASSERT_TRUE(first && second && third);
  const XmlAdapter copy = *second;
  const auto named = [](const XmlAdapter& a, NodeId node, std::string_view name) {
    std::vector<NodeId> out;
    a.children_named_into(node, name, out);
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(named(*first, 1, "a"), std::vector<NodeId>{2});
    EXPECT_EQ(named(*first, 3, "a"), std::vector<NodeId>{4});
    EXPECT_EQ(named(*second, 1, "a"), (std::vector<NodeId>{3, 4}));
    EXPECT_TRUE(named(*third, 1, "a").empty());
    EXPECT_EQ(named(copy, 1, "a"), (std::vector<NodeId>{3, 4}));
    EXPECT_EQ(named(*first, 1, "a"), std::vector<NodeId>{2});
    EXPECT_EQ(named(*second, 1, "c"), std::vector<NodeId>{2});
    EXPECT_EQ(named(*first, 1, "c"), std::vector<NodeId>{5});
    EXPECT_EQ(named(*third, 0, "x"), std::vector<NodeId>{1});
  }
  std::vector<NodeId> elsewhere;
  std::thread([&] { elsewhere = named(*second, 1, "a"); }).join();
  EXPECT_EQ(elsewhere, (std::vector<NodeId>{3, 4}));
  EXPECT_EQ(named(*first, 1, "a"), std::vector<NodeId>{2});
}

class XmlHeldTextTest : public testing::ScratchDirectoryTest {};

// Every node the same, and the same message, when the reader gives back the held file's
// bytes as it passes them; a CDATA section and a long text cross the steps given back.
TEST_F(XmlHeldTextTest, GivingBackTheTextChangesNoNodeOrMessage) {
  std::string whole = "<?xml version=\"1.0\"?>\n<site>\n";
  for (int i = 0; i < 30000; ++i) {
    whole += "<item id=\"i" + std::to_string(i) + "\" kind='k&amp;" + std::to_string(i % 7) + "'><name>n" +
             std::to_string(i) + " &lt;x&gt;</name><![CDATA[c " + std::to_string(i) + "]]></item>\n";
    if (i == 15000) whole += "<long>" + std::string(std::size_t{1} << 20, 'z') + "</long>\n";
  }
  whole += "</site>\n";
  ASSERT_GT(whole.size(), std::size_t{3} << 20);
  std::vector<std::string> texts = {whole, whole.substr(0, whole.size() - 20), whole + "<second/>"};
  texts.push_back(whole);
  texts.back().replace(whole.rfind("</name>"), 7, "</nope>");
  // Read whole, or a step at a time (4 KiB steps cross every token kind; the long text
  // is longer than the first window), or from a file cut short after the first window.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const HeldReading readings[] = {{}, {.stepwise = true, .step = page}, {.stepwise = true, .step = std::size_t{1} << 20}};
  texts.push_back(whole.substr(0, whole.size() / 4 * 3));
  std::size_t at = 0;
  for (const std::string& text : texts) {
   for (const HeldReading& reading : readings) {
    const bool cut = ++at > 4 * std::size(readings);
    write("doc.xml", cut ? whole : text);
    auto held = hold_file_text("doc.xml", reading);
    ASSERT_TRUE(held.has_value());
    if (cut) {
      if (!reading.stepwise) continue;
      ASSERT_EQ(::truncate("doc.xml", static_cast<off_t>(text.size())), 0);
    }
    const char* const start = held->text().data();
    auto read = parse_xml_shared_document(held->text(), &*held);
    EXPECT_EQ(held->complete(), true);
    EXPECT_EQ(held->text().size(), text.size());
    EXPECT_EQ(held->text().data(), start);
    EXPECT_GT(held->kept(), held->text().data() + (std::size_t{1} << 20));
    auto plain = parse_xml_shared_document(text);
    ASSERT_EQ(read.has_value(), plain.has_value()) << text.substr(text.size() - 40);
    if (!plain) {
      EXPECT_EQ(read.error().message(), plain.error().message());
      continue;
    }
    ASSERT_EQ((*read)->tree().nodes.records.size(), (*plain)->tree().nodes.records.size());
    for (NodeId node = 0; node < (*plain)->tree().nodes.records.size(); node += 97)
      ASSERT_EQ(node_line(**read, node), node_line(**plain, node)) << node;
    EXPECT_TRUE((*read)->tree().text == (*plain)->tree().text);
    EXPECT_TRUE((*read)->tree().nodes.values == (*plain)->tree().nodes.values);
   }
  }
}

}  // namespace
}  // namespace nilvo
