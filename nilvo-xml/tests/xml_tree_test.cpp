// Reading XML into the element tree: text content, failures, the id index and paths.

#include "nilvo-xml/src/tree/xml_tree.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

XmlTree read_tree(std::string_view text) {
  auto got = parse_xml_tree(text);
  EXPECT_TRUE(got.has_value()) << text << ": " << (got ? "" : got.error().message());
  return got ? std::move(*got) : XmlTree{};
}

std::vector<std::string> paths_of(const XmlTree& tree) {
  std::vector<std::string> out;
  for (NodeId id = 0; id < tree.nodes.size(); ++id) out.push_back(xml_node_path(tree, id));
  return out;
}

TEST(XmlTree, EmptyElementIsTheOneElement) {
  const XmlTree t = read_tree("<a/>");
  ASSERT_EQ(t.nodes.size(), 2u);
  EXPECT_EQ(t.nodes[1].parent, NodeId{0});
  EXPECT_EQ(t.nodes[0].children, std::vector<NodeId>{1});
  EXPECT_EQ(xml_node_text(t, 0), "");
  EXPECT_EQ(paths_of(t), (std::vector<std::string>{"/", "/a"}));
}

TEST(XmlTree, TextContent) {
  struct Case {
    std::string_view input;
    NodeId node;
    std::string_view text;
  };
  const Case cases[] = {
      // The prolog, the comment and the newline after the root leave nothing.
      {"<?xml version=\"1.0\"?><!-- c --><r>x</r>\n", 1, "x"},
      {"<?xml version=\"1.0\"?><!-- c --><r>x</r>\n", 0, "x"},
      {"<r>a<![CDATA[<b>]]>&lt;&#65;</r>", 1, "a<b><A"},
      // Every line end in text becomes one LF ...
      {"<r>a\r\nb\rc\xC2\x85" "d\xE2\x80\xA8" "e\r\xC2\x85" "f\r</r>", 1, "a\nb\nc\nd\ne\nf\n"},
      {"<r>a\r<!-- split -->\nb</r>", 1, "a\n\nb"},
      // ... inside CDATA too, but not one written as a reference.
      {"<r><![CDATA[a\r\nb\xE2\x80\xA8]]></r>", 1, "a\nb\n"},
      {"<r><![CDATA[a\r]]><![CDATA[\nb\rc]]></r>", 1, "a\n\nb\nc"},
      {"<r>&#13;&#xD;</r>", 1, "\r\r"},
      // Descendants' text in document order, white space exactly as written.
      {"<a>\n  <b>x</b>\n</a>", 1, "\n  x\n"},
      {"<a>1<b>2<c>3</c>4</b>5<d/>6</a>", 1, "123456"},
      {"<a>1<b>2<c>3</c>4</b>5<d/>6</a>", 2, "234"},
      {"<a>1<b>2<c>3</c>4</b>5<d/>6</a>", 3, "3"},
      {"<a>1<b>2<c>3</c>4</b>5<d/>6</a>", 4, ""},
      {"pre<a>in</a>post", 0, "in"},
      {"\xEF\xBB\xBF<a>bom</a>", 1, "bom"},
  };
  for (const Case& c : cases) {
    const XmlTree t = read_tree(c.input);
    EXPECT_EQ(xml_node_text(t, c.node), c.text) << c.input << " node " << c.node;
  }
}

TEST(XmlTree, FailuresWithTheirOwnTexts) {
  struct Case {
    std::string_view input;
    XmlError::Variant variant;
    std::string_view display;
  };
  using V = XmlError::Variant;
  const Case cases[] = {
      {"<r>&nbsp;</r>", V::UnknownEntity, "unknown entity reference '&nbsp;'"},
      {"<!DOCTYPE r [<!ENTITY nbsp \"&#160;\">]><r>&nbsp;</r>", V::UnknownEntity,
       "unknown entity reference '&nbsp;'"},
      {"&nbsp;<r/>", V::UnknownEntity, "unknown entity reference '&nbsp;'"},
      {"<a><b></b>", V::Unclosed, "unclosed element '<a>'"},
      {"<a><b>", V::Unclosed, "unclosed element '<b>'"},
      {"<p:a>", V::Unclosed, "unclosed element '<p:a>'"},
      {"", V::NoRoot, "no root element"},
      {"  ", V::NoRoot, "no root element"},
      {"<?xml version=\"1.0\"?><!-- only -->text", V::NoRoot, "no root element"},
      {"<a/><b/>", V::TrailingContent, "content after the root element"},
      {"<a/><a></a>", V::TrailingContent, "content after the root element"},
  };
  for (const Case& c : cases) {
    auto got = parse_xml_tree(c.input);
    ASSERT_FALSE(got.has_value()) << c.input;
    EXPECT_EQ(got.error().variant(), c.variant) << c.input;
    EXPECT_EQ(got.error().message(), c.display) << c.input;
  }
}

// `depth` nested <a> elements, the innermost written as `innermost`.
std::string nested(std::size_t depth, std::string_view innermost = "<a></a>") {
  std::string text;
  for (std::size_t i = 1; i < depth; ++i) text += "<a>";
  text += innermost;
  for (std::size_t i = 1; i < depth; ++i) text += "</a>";
  return text;
}

TEST(XmlTree, DepthBound) {
  // At the bound: read whole, the deepest element's path one step per level.
  for (std::string_view innermost : {"<a></a>", "<a/>"}) {
    const std::string text = nested(xml_max_depth, innermost);
    const XmlTree t = read_tree(text);
    ASSERT_EQ(t.nodes.size(), xml_max_depth + 1) << innermost;
    std::string deepest;
    for (std::size_t i = 0; i < xml_max_depth; ++i) deepest += "/a";
    EXPECT_EQ(xml_node_path(t, xml_max_depth), deepest);
  }
  // Depth is the open elements', not the count so far: two chains at the bound side by side.
  const std::string twice = "<r>" + nested(xml_max_depth - 1) + nested(xml_max_depth - 1) + "</r>";
  EXPECT_EQ(read_tree(twice).nodes.size(), 2 * (xml_max_depth - 1) + 2);

  // One past: refused at the start tag that opens it, closed or not, empty or not.
  const std::size_t deep_tag = 3 * xml_max_depth;  // the byte of the first start tag past the bound
  const std::string over_message = "document too deep: elements nest at most " + std::to_string(xml_max_depth) +
                                   " levels; the start tag at byte " + std::to_string(deep_tag) + " opens one deeper";
  const std::string over[] = {nested(xml_max_depth + 1), nested(xml_max_depth + 1, "<a/>"),
                              nested(xml_max_depth + 1).substr(0, deep_tag + 3), nested(100 * xml_max_depth)};
  for (const std::string& text : over) {
    auto got = parse_xml_tree(text);
    ASSERT_FALSE(got.has_value()) << text.size();
    EXPECT_EQ(got.error().variant(), XmlError::Variant::TooDeep);
    EXPECT_EQ(got.error().message(), over_message);
  }
}

// The tree is charged to the reading's budget as it grows, so a small package
// member of many tags is refused near the budget, not after its whole tree.
TEST(XmlTree, TheTreeIsChargedToTheReadingsBudget) {
  std::string many = "<r>";
  for (int i = 0; i < 400'000; ++i) many += "<p/>";
  many += "</r>";
  {
    const MemoryBudget budget(std::uint64_t{1} << 20);
    auto got = parse_xml_tree(many);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().variant(), XmlError::Variant::OverBudget);
    EXPECT_EQ(got.error().message(), "the document needs more than 1048576 bytes of memory");
    EXPECT_TRUE(memory_budget_refused().has_value());
    // Refused at the first charge past the bound, not at the end.
    EXPECT_LT(budget.peak(), std::int64_t{4} << 20);
  }
  {
    const MemoryBudget budget(std::uint64_t{64} << 20);
    EXPECT_EQ(read_tree(many).nodes.size(), 400'002u);
    EXPECT_GT(budget.peak(), std::int64_t{400'000} * 16);
  }
  // A small document (under one charge's count of tags) is charged at its end.
  const MemoryBudget tiny(16);
  auto small = parse_xml_tree("<r>" + std::string(200, 'x') + "</r>");
  ASSERT_FALSE(small.has_value());
  EXPECT_EQ(small.error().variant(), XmlError::Variant::OverBudget);
}

// The charge follows what the tree holds beside its records: the lists that
// grow (the open element's children, the attributes, the name table and its
// index, a tag's list of attributes as read); without a reading open the parse
// is held to the setting's budget, its text beside it.
TEST(XmlTree, TheChargeFollowsWhatTheTreeHolds) {
  std::string many = "<r>";
  for (int i = 0; i < 400'000; ++i) many += "<p/>";
  many += "</r>";
  {
    const MemoryBudget budget(std::uint64_t{64} << 20);
    ASSERT_TRUE(parse_xml_tree(many).has_value());
    // Each record, its gaps and its slot among the open element's children.
    EXPECT_GT(budget.peak(), std::int64_t{400'000} * (16 + 2 + 8));
  }
  std::string attributes = "<r";
  for (int i = 0; i < 300'000; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
  attributes += "/>";
  {
    // Its values and records alone would fit: its names and lists do not.
    const MemoryBudget budget(std::uint64_t{8} << 20);
    auto got = parse_xml_tree(attributes);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().variant(), XmlError::Variant::OverBudget);
    EXPECT_EQ(got.error().message(), "the document needs more than 8388608 bytes of memory");
    EXPECT_LT(budget.peak(), std::int64_t{24} << 20);
  }
  {
    const MemoryBudget budget(std::uint64_t{128} << 20);
    auto got = parse_xml_tree(attributes);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->nodes.attrs.size(), 300'000u);
  }
  {
    const DocumentMemorySetting setting(std::uint64_t{1} << 20);
    auto got = parse_xml_tree(many);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "the document needs more than 1048576 bytes of memory");
  }
}

TEST(XmlTree, ATreeMadeInsideAReadingStaysChargedToIt) {
  std::string many = "<r>";
  for (int i = 0; i < 400'000; ++i) many += "<p/>";
  many += "</r>";
  const std::int64_t records = std::int64_t{400'000} * (16 + 2);
  {
    // A run that grafts a member: its text while it is read, its tree while the run lasts.
    const MemoryBudget run(std::uint64_t{64} << 20);
    auto tree = parse_xml_tree(many);
    ASSERT_TRUE(tree.has_value());
    EXPECT_GE(run.held(), records);
    EXPECT_LT(run.held(), 2 * records);
    EXPECT_GE(run.peak(), records + static_cast<std::int64_t>(many.size()));
  }
  {
    // What the reading held already and the tree pass its bound together.
    const MemoryBudget run(std::uint64_t{16} << 20);
    charge_memory(std::int64_t{10} << 20);
    auto tree = parse_xml_tree(many);
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error().message(), "the document needs more than 16777216 bytes of memory");
  }
}

TEST(XmlTree, ReaderRefusalsAreSyntax) {
  const std::string_view leading[] = {"syntax error: ", "ill-formed document: ", "error while parsing attribute: ",
                                      "invalid character or entity reference"};
  const std::string_view cases[] = {
      R"(<a x="1" x="2"/>)",          // repeated attribute
      R"(<a x="1" y="2" x="3">)",     // repeated, before the element is found unclosed
      "<a>&</a>",                     // bare ampersand
      "<a>& b</a>",
      "<a>&amp</a>",
      "<a>&#0;</a>",                  // not a character
      "<a>&#x110000;</a>",
      R"(<a x="&nbsp;"/>)",           // unknown reference inside a value
      R"(<a x="&"/>)",
      R"(<a x="<"/>)",
      "<a x=1/>",                     // unquoted
      "<a x/>",                       // no value
      "<a></b>",                      // mismatched end tag
      "</a>",                         // end tag with nothing open
      "<a/></a>",
      "<a><!-- open </a>",
      "<a><![CDATA[ open </a>",
      "<a><!BOGUS></a>",
      "< a/>",
      R"(<a x="1></a>)",
  };
  for (std::string_view c : cases) {
    auto got = parse_xml_tree(c);
    ASSERT_FALSE(got.has_value()) << c;
    EXPECT_EQ(got.error().variant(), XmlError::Variant::Syntax) << c;
    const std::string shown = got.error().message();
    bool known = false;
    for (std::string_view l : leading) known = known || shown.starts_with(l);
    EXPECT_TRUE(known) << c << ": " << shown;
  }
}

// End tags are matched to their start tags as blocks of the name's bytes where the
// name is short and the text goes on for a block, by the name table otherwise: both
// must tell every difference, in the first word, the second and the length.
TEST(XmlTree, EndTagsMatchTheirStartTagsByteForByte) {
  struct Case {
    std::string_view doc;
    std::string_view found;  // the end tag refused, or empty when the document reads
  };
  const Case cases[] = {
      {"<abcdefgh></abcdefgh>", ""},
      {"<abcdefgh></abcdefgi>", "abcdefgi"},
      {"<abcdefghi></abcdefghj>", "abcdefghj"},
      {"<abcdefghijklmnop></abcdefghijklmnop>", ""},
      {"<abcdefghijklmnop></abcdefghijklmnoq>", "abcdefghijklmnoq"},
      {"<abcdefghijklmnopq></abcdefghijklmnopq>", ""},
      {"<abcdefghijklmnopq></abcdefghijklmnopr>", "abcdefghijklmnopr"},
      {"<abcdefghijklmnopq></abcdefghijklmnop>", "abcdefghijklmnop"},
      {"<ab></abc>", "abc"},
      {"<abc></ab>", "ab"},
      {"<x><y></x></y>", "x"},
      {"<x><y:z></y:z ></x>", ""},
  };
  // Without and with text after the root element, so that the last end tag is read
  // both near the input's end and a block before it.
  for (const std::string_view after : {"", "<!--                                        -->"}) {
    for (const Case& c : cases) {
      const std::string doc = std::string(c.doc) + std::string(after);
      auto got = parse_xml_tree(doc);
      if (c.found.empty()) {
        EXPECT_TRUE(got.has_value()) << doc << ": " << got.error().message();
        continue;
      }
      ASSERT_FALSE(got.has_value()) << doc;
      EXPECT_NE(got.error().message().find(", found '</" + std::string(c.found) + ">'"), std::string::npos)
          << doc << ": " << got.error().message();
    }
  }
}

TEST(XmlTree, AttributesAndTheIdIndex) {
  const XmlTree t = read_tree(
      "<a>"
      "<b id=\"x\" v=\"&lt; &#65;\r\n z\tq&#10;&#9;\r\"/>"
      "<c xml:id=\"y\"/>"
      "<b id=\"x\" p:id=\"z\" ID=\"w\"/>"
      "<d id=\" x \"/>"
      "</a>");
  ASSERT_EQ(t.nodes.size(), 6u);
  ASSERT_EQ(t.nodes[2].attrs.size(), 2u);
  // A literal tab or line end is a space (CR LF one), then references resolve: "&#10;" stays a line end.
  EXPECT_EQ(t.nodes[2].attrs[1].value, "< A  z q\n\t ");
  ASSERT_EQ(t.ids.size(), 3u);
  EXPECT_EQ(t.ids.find("x")->second, NodeId{2});  // the first of two wins
  EXPECT_EQ(t.ids.find("y")->second, NodeId{3});
  EXPECT_EQ(t.ids.find(" x ")->second, NodeId{5});
  EXPECT_EQ(t.ids.count("z"), 0u);
  EXPECT_EQ(t.ids.count("w"), 0u);
}

// Many ids, with long shared prefixes and repeats in shuffled order: the index
// answers each with its first element in document order.
TEST(XmlTree, IdIndexOverManyRepeatedIds) {
  std::string text = "<r>";
  std::vector<std::string> values;
  std::uint32_t seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned pick = (seed >> 8) % 400;
    // "person_000" shares eight bytes with every other; some ids are short.
    values.push_back(pick % 7 == 0 ? std::to_string(pick) : "person_000" + std::to_string(pick));
    text += "<p id=\"" + values.back() + "\"/>";
  }
  text += "</r>";
  const XmlTree t = read_tree(text);
  std::map<std::string, NodeId> first;
  for (std::size_t i = 0; i < values.size(); ++i) first.emplace(values[i], NodeId{i + 2});
  ASSERT_EQ(t.ids.size(), first.size());
  for (const auto& [value, node] : first) {
    const auto found = t.ids.find(value);
    ASSERT_TRUE(found) << value;
    EXPECT_EQ(found->first, value);
    EXPECT_EQ(found->second, node) << value;
  }
  EXPECT_FALSE(t.ids.find("person_000"));
  EXPECT_FALSE(t.ids.find("person_0001x"));
}

// Names of one length and outer bytes meet in the reader's name cache: each
// element still keeps its own name, and same-named siblings their places.
TEST(XmlTree, NamesSharingTheirOuterBytes) {
  std::string text = "<r>";
  std::vector<std::string> names;
  for (int round = 0; round < 3; ++round)
    for (char c = 'a'; c <= 'z'; ++c) {
      names.push_back(std::string("n") + c + "x" + c + "z");
      names.push_back(std::string("nm") + c + "qz");
    }
  for (const std::string& name : names) text += "<" + name + "></" + name + ">";
  text += "</r>";
  const XmlTree t = read_tree(text);
  ASSERT_EQ(t.nodes.size(), names.size() + 2);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const NodeId node = i + 2;
    EXPECT_EQ(xml_node_name(t, node), names[i]);
    EXPECT_EQ(xml_node_path(t, node), "/r/" + names[i] + "[" + std::to_string(i / 52 + 1) + "]");
  }
}

TEST(XmlTree, QualifiedNamesStayAsWritten) {
  const XmlTree t = read_tree(R"(<p:r xmlns:p="urn:x" p:id="k"><p:c/></p:r>)");
  ASSERT_EQ(t.nodes.size(), 3u);
  EXPECT_EQ(xml_node_name(t, 1), "p:r");
  ASSERT_EQ(t.nodes[1].attrs.size(), 2u);
  EXPECT_EQ(t.names.names[t.nodes[1].attrs[0].name], "xmlns:p");
  EXPECT_EQ(t.names.names[t.nodes[1].attrs[1].name], "p:id");
  EXPECT_TRUE(t.ids.empty());
  EXPECT_EQ(xml_node_path(t, 2), "/p:r/p:c");
}

TEST(XmlTree, PathsCountSameNamedSiblings) {
  const XmlTree t = read_tree("<a><b/><c/><b><d/><d/><e/></b></a>");
  EXPECT_EQ(paths_of(t), (std::vector<std::string>{"/", "/a", "/a/b[1]", "/a/c", "/a/b[2]", "/a/b[2]/d[1]",
                                                   "/a/b[2]/d[2]", "/a/b[2]/e"}));
}

TEST(XmlTree, DeepestNestingHoldsTheTextOnce) {
  std::string text;
  constexpr int depth = static_cast<int>(xml_max_depth);
  for (int i = 0; i < depth; ++i) text += "<e>";
  text += "x";
  for (int i = 0; i < depth; ++i) text += "</e>";
  const XmlTree t = read_tree(text);
  ASSERT_EQ(t.nodes.size(), static_cast<std::size_t>(depth) + 1);
  EXPECT_EQ(xml_node_text(t, 1), "x");
  EXPECT_EQ(xml_node_text(t, depth), "x");
  // One buffer: the text is held once, not once per ancestor.
  EXPECT_EQ(t.text.size(), 1u);
  EXPECT_EQ(xml_node_path(t, 3), "/e/e/e");
}

// The common blank runs between tags are kept as codes, out of the text buffer;
// every text still reads as written, and the rest stays in the buffer.
TEST(XmlTree, BlankRunsBetweenTagsLeaveTheBuffer) {
  const std::string long_indent = "\n" + std::string(130, ' ');
  struct Case {
    std::string input;
    std::string buffer;              // what the text buffer holds
    std::vector<std::string> texts;  // by node, from the root element
  };
  const Case cases[] = {
      {"<r>\n  <a>x</a>\n  <b>y</b>\n</r>", "xy", {"\n  x\n  y\n", "x", "y"}},
      {"<r>\r\n\t\t<a/> <b> </b>\n</r>", "", {"\n\t\t  \n", "", " "}},
      // Around comments, instructions, CDATA and references a run is the whole
      // text between two tags.
      {"<r>\n <!-- c --> <a/><?p i?>\n<![CDATA[ ]]><b/>&#32;<c/></r>", "", {"\n  \n  ", "", "", ""}},
      // Not one of the common runs: kept in the buffer as it is.
      {"<r>\n\n<a/>\n \t<b/>\t<c/>" + long_indent + "<d/></r>", "\n\n\n \t\t" + long_indent,
       {"\n\n\n \t\t" + long_indent, "", "", "", ""}},
      // Text beside a run is not a run.
      {"<r>a\n  <b>\n  c</b>\n  d</r>", "a\n  \n  c\n  d", {"a\n  \n  c\n  d", "\n  c"}},
  };
  for (const Case& c : cases) {
    const XmlTree t = read_tree(c.input);
    EXPECT_EQ(t.text, c.buffer) << c.input;
    ASSERT_EQ(t.nodes.size(), c.texts.size() + 1) << c.input;
    EXPECT_EQ(xml_node_text(t, 0), c.texts[0]) << c.input;
    for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(xml_node_text(t, i + 1), c.texts[i]) << c.input << " node " << i + 1;
  }
}

TEST(XmlTree, DeclaredEncoding) {
  EXPECT_EQ(xml_declared_encoding("<?xml version=\"1.0\" encoding='UTF-8'?><a/>"), "UTF-8");
  EXPECT_EQ(xml_declared_encoding("<?xml version=\"1.0\" encoding=\" koi8-r \"?>"), "koi8-r");
  EXPECT_EQ(xml_declared_encoding("<?xml version=\"1.0\"?><a encoding='x'/>"), std::nullopt);
  EXPECT_EQ(xml_declared_encoding("<a/>"), std::nullopt);
  EXPECT_EQ(xml_declared_encoding("<?xml encoding=''?>"), std::nullopt);
}

}  // namespace
}  // namespace nilvo
