// The object tree: its fixed nodes and numbering, names, properties, values,
// references both ways, the operations' bounds and node paths.

#include "nilvo-pdf/src/tree/tree.hpp"
#include "nilvo-pdf/tests/pdf_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::hand_pdf;
using testing::pdf_fixture;

PdfAdapter tree_of(const std::string& bytes) {
  auto tree = pdf_structure(bytes);
  EXPECT_TRUE(tree.has_value()) << (tree ? "" : tree.error().message());
  if (!tree) return PdfAdapter({}, {});
  return std::move(*tree);
}

std::vector<std::string> child_names(const PdfAdapter& tree, NodeId node) {
  std::vector<std::string> out;
  for (NodeId child : tree.children(node)) out.push_back(tree.name(child).value_or("<none>"));
  return out;
}

std::vector<std::pair<std::string, NodeId>> pairs(const std::vector<Link>& links) {
  std::vector<std::pair<std::string, NodeId>> out;
  for (const Link& link : links) out.emplace_back(link.label, link.node);
  return out;
}

std::string shown(const std::optional<Value>& v) { return v ? display_text(*v) : "<none>"; }

// The same kind and the same value.
bool same(const std::optional<Value>& a, const std::optional<Value>& b) {
  if (!a || !b) return !a && !b;
  return a->tag() == b->tag() && values_equal(*a, *b);
}

// The first object node named `name` whose "id" is `id`.
NodeId object_node(const PdfAdapter& tree, const std::string& id) {
  for (NodeId n : tree.children(2))
    if (same(tree.property(n, "id"), Value::text(id))) return n;
  ADD_FAILURE() << "no object " << id;
  return 0;
}

NodeId child_named(const PdfAdapter& tree, NodeId node, const std::string& name) {
  const std::vector<NodeId> named = tree.children_named(node, name);
  EXPECT_FALSE(named.empty()) << name;
  return named.empty() ? 0 : named.front();
}

// Three objects and a trailer: the numbering, references and referrers.
const std::string small_document = hand_pdf(
    {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
    "/Size 4 /Root 1 0 R");

TEST(PdfTree, NodesAreNumberedTrailerObjectsThenWhatTheirExpansionMakes) {
  const PdfAdapter tree = tree_of(small_document);
  ASSERT_EQ(tree.nodes().size(), 12U);
  EXPECT_EQ(child_names(tree, 0), (std::vector<std::string>{"trailer", "objects"}));
  EXPECT_EQ(tree.name(0), std::nullopt);
  EXPECT_EQ(tree.parent(0), std::nullopt);
  EXPECT_EQ(child_names(tree, 2), (std::vector<std::string>{"Catalog", "Pages", "Page"}));
  EXPECT_EQ(tree.children(2), (std::vector<NodeId>{3, 4, 5}));
  EXPECT_EQ(shown(tree.property(3, "id")), "1 0");
  EXPECT_EQ(shown(tree.property(5, "Type")), "Page");
  EXPECT_EQ(shown(tree.property(4, "Count")), "1");
  EXPECT_EQ(tree.children(4), (std::vector<NodeId>{6}));
  EXPECT_TRUE(tree.children(6).empty());
  EXPECT_EQ(tree.children(7), (std::vector<NodeId>{8, 9, 10, 11}));
  EXPECT_EQ(shown(tree.default_value(10)), "612");
  EXPECT_FALSE(tree.default_value(7).has_value());

  using P = std::vector<std::pair<std::string, NodeId>>;
  EXPECT_EQ(pairs(tree.links(3)), (P{{"Pages", 4}}));
  EXPECT_EQ(pairs(tree.links(4)), (P{{"Kids", 5}}));
  EXPECT_EQ(pairs(tree.links(5)), (P{{"Parent", 4}}));
  EXPECT_EQ(shown(tree.property(1, "Size")), "4");
  EXPECT_EQ(pairs(tree.links(1)), (P{{"Root", 3}}));
  EXPECT_EQ(pairs(tree.backlinks(3)), (P{{"Root", 1}}));
  EXPECT_EQ(pairs(tree.backlinks(4)), (P{{"Pages", 3}, {"Parent", 5}}));
  EXPECT_EQ(pairs(tree.backlinks(5)), (P{{"Kids", 4}}));

  EXPECT_EQ(pdf_node_path(tree, 0), "/");
  EXPECT_EQ(pdf_node_path(tree, 1), "/trailer");
  EXPECT_EQ(pdf_node_path(tree, 5), "/objects/Page(3 0)");
  EXPECT_EQ(pdf_node_path(tree, 8), "/objects/Page(3 0)/MediaBox/item");
  EXPECT_EQ(pdf_node_path(tree, 12), "/");
}

TEST(PdfTree, AFileWithoutObjectsHasTheThreeFixedNodes) {
  const PdfAdapter tree = tree_of(hand_pdf({}, "/Size 1 /Note (empty)"));
  ASSERT_EQ(tree.nodes().size(), 3U);
  EXPECT_TRUE(tree.children(2).empty());
  EXPECT_EQ(shown(tree.property(1, "Note")), "empty");
}

TEST(PdfTree, NamesIdsAndReferencesOfTheEditedFile) {
  const PdfAdapter tree = tree_of(pdf_fixture("edited.pdf"));
  // A /Type string, or a /Type reference, leaves the name "object".
  const NodeId odd = object_node(tree, "15 0");
  EXPECT_EQ(tree.name(odd), "object");
  EXPECT_EQ(tree.name(object_node(tree, "16 0")), "object");
  // The object's own string "id" comes after the one the tree gives it.
  EXPECT_EQ(shown(tree.property(odd, "id")), "15 0");
  EXPECT_EQ(pdf_node_path(tree, odd), "/objects/object(15 0)");
  // A nested Page dictionary is named by its key, its keys in stored order.
  const NodeId inner = child_named(tree, odd, "Inner");
  EXPECT_EQ(shown(tree.property(inner, "Type")), "Page");
  EXPECT_EQ(tree.nodes()[inner].properties.size(), 3U);
  EXPECT_EQ(tree.name_text(tree.nodes()[inner].properties[1].first), "Zeta");
  // A name object is a leaf with its value.
  EXPECT_EQ(shown(tree.default_value(object_node(tree, "17 0"))), "Page");
  // An array object: one item per integer.
  const NodeId ints = object_node(tree, "18 0");
  EXPECT_EQ(child_names(tree, ints), (std::vector<std::string>{"item", "item", "item"}));
  EXPECT_EQ(shown(tree.default_value(tree.children(ints)[1])), "2");
  // A missing object makes neither a node nor a reference.
  const NodeId catalog = tree.children_named(2, "Catalog").at(0);
  for (const Link& link : tree.links(catalog)) EXPECT_NE(link.label, "Missing");
  EXPECT_FALSE(tree.property(catalog, "Missing").has_value());
  // The catalog's keys in stored order: Zeta and Alpha first.
  EXPECT_EQ(tree.name_text(tree.nodes()[catalog].properties[1].first), "Zeta");
  EXPECT_EQ(tree.name_text(tree.nodes()[catalog].properties[2].first), "Alpha");
}

TEST(PdfTree, ReferencesInArraysBelongToTheDictionaryOrObjectThatHoldsThem) {
  const PdfAdapter tree = tree_of(pdf_fixture("edited.pdf"));
  // 19: [ [ 4 0 R [ 5 0 R ] ] << /P 4 0 R /Q [ [ 5 0 R ] ] >> 4 0 R 99 0 R ]
  const NodeId array = object_node(tree, "19 0");
  const NodeId four = object_node(tree, "4 0");
  const NodeId five = object_node(tree, "5 0");
  EXPECT_EQ(child_names(tree, array), (std::vector<std::string>{"item", "item"}));
  using P = std::vector<std::pair<std::string, NodeId>>;
  EXPECT_EQ(pairs(tree.links(array)), (P{{"item", four}, {"item", five}, {"item", four}}));
  const NodeId dict = tree.children(array)[1];
  EXPECT_EQ(pairs(tree.links(dict)), (P{{"P", four}, {"Q", five}}));
  EXPECT_EQ(child_names(tree, dict), (std::vector<std::string>{"Q"}));
  // The Kids of the page tree belong to the Pages node, labelled Kids.
  const NodeId pages = tree.children_named(2, "Pages").at(0);
  std::size_t kids = 0;
  for (const Link& link : tree.links(pages)) kids += link.label == "Kids";
  EXPECT_EQ(kids, 2U);
  for (const Link& link : tree.backlinks(four)) EXPECT_NE(link.node, 0U);
}

TEST(PdfTree, ScalarValues) {
  const PdfAdapter tree = tree_of(pdf_fixture("edited.pdf"));
  const NodeId values = object_node(tree, "20 0");
  const struct {
    const char* key;
    std::optional<Value> value;
  } rows[] = {
      {"Null", std::nullopt},  // a null entry is an absent one
      {"True", Value::boolean(true)},
      {"Int", Value::integer(42)},
      {"Real", Value::real(0.10000000149011612)},
      {"Half", Value::real(1.5)},
      {"BadName", Value::text("caf\xEF\xBF\xBD")},
      {"AB", Value::text("AB")},
      {"Odd", Value::text("A")},
      {"Thorn", Value::text("\xC3\xBE")},
      {"Latin", Value::text("A\xC3\xA9")},
      {"Surrogate", Value::text("\xEF\xBF\xBD")},
  };
  for (const auto& row : rows)
    EXPECT_TRUE(same(tree.property(values, row.key), row.value)) << row.key << ": " << shown(tree.property(values, row.key));
}

TEST(PdfTree, OperationsAnswerNoneForIdsNeverIssuedAndTheListingIsEmpty) {
  const PdfAdapter tree = tree_of(pdf_fixture("report.pdf"));
  const NodeId past = tree.nodes().size();
  EXPECT_TRUE(tree.children(past).empty());
  EXPECT_EQ(tree.name(past), std::nullopt);
  EXPECT_EQ(tree.parent(past), std::nullopt);
  EXPECT_FALSE(tree.property(past, "id").has_value());
  EXPECT_FALSE(tree.default_value(past).has_value());
  EXPECT_FALSE(tree.metadata(past, "stream-length").has_value());
  EXPECT_TRUE(tree.links(past).empty());
  EXPECT_TRUE(tree.backlinks(past).empty());
  EXPECT_FALSE(tree.name_is(past, "item"));
  EXPECT_FALSE(tree.name_is(0, ""));
  EXPECT_TRUE(tree.name_is(1, "trailer"));
  EXPECT_FALSE(tree.defines_references());
  EXPECT_TRUE(tree.walks_for_references());
  std::size_t streams = 0;
  for (NodeId n = 0; n < past; ++n) {
    EXPECT_TRUE(tree.properties(n).empty());
    EXPECT_FALSE(tree.property(n, "stream-length").has_value());
    if (auto length = tree.metadata(n, "stream-length")) {
      ++streams;
      EXPECT_EQ(tree.nodes()[n].parent, 2U);
      EXPECT_TRUE(same(tree.property(n, "Length"), length));
    }
  }
  EXPECT_EQ(streams, 2U);  // the two pages' content streams
  EXPECT_EQ(tree.children_named(2, "Page").size(), 2U);
  const NodeId font = tree.children_named(2, "Font").at(0);
  EXPECT_EQ(shown(tree.property(font, "BaseFont")), "Helvetica");
  EXPECT_FALSE(tree.metadata(font, "stream-length").has_value());
}

TEST(PdfTree, ObjectStreamsGiveTheSameObjects) {
  const PdfAdapter plain = tree_of(pdf_fixture("report.pdf"));
  const PdfAdapter packed = tree_of(pdf_fixture("report-objstm.pdf"));
  for (const char* name : {"Catalog", "Pages", "Page", "Font", "Outlines"})
    EXPECT_EQ(plain.children_named(2, name).size(), packed.children_named(2, name).size()) << name;
  // Only the packed file has the object stream and the cross-reference stream.
  EXPECT_EQ(packed.children_named(2, "ObjStm").size(), 1U);
  EXPECT_EQ(packed.children_named(2, "XRef").size(), 1U);
  // Keys stored out of order inside an object stream keep their order.
  const PdfAdapter edited = tree_of(pdf_fixture("edited-objstm.pdf"));
  const NodeId catalog = edited.children_named(2, "Catalog").at(0);
  EXPECT_EQ(child_names(edited, catalog).at(0), "Zeta");
  const NodeId zeta = edited.children(catalog).at(0);
  ASSERT_EQ(edited.nodes()[zeta].properties.size(), 2U);
  EXPECT_EQ(edited.name_text(edited.nodes()[zeta].properties[0].first), "Zeta");
  EXPECT_EQ(edited.name_text(edited.nodes()[catalog].properties.at(1).first), "Alpha");
}

// Deep nesting is expanded without recursion; past what the reader parses the
// object is cut, never a crash.
TEST(PdfTree, DeeplyNestedArraysAreExpandedOrCut) {
  for (const std::size_t depth : {std::size_t{400}, std::size_t{20000}}) {
    const std::string nested = std::string(depth, '[') + "7" + std::string(depth, ']');
    auto tree = pdf_structure(hand_pdf({"<< /Type /Catalog >>", nested}, "/Size 3 /Root 1 0 R"));
    if (!tree) {
      EXPECT_GT(depth, 400U) << tree.error().message();
      continue;
    }
    const NodeId object = object_node(*tree, "2 0");
    std::size_t levels = 0;
    for (NodeId n = object; !tree->children(n).empty(); n = tree->children(n).front()) ++levels;
    if (depth == 400) EXPECT_EQ(levels, depth);  // the outer array is the object itself
    else EXPECT_LE(levels, depth);
  }
}

// Cut and overwritten copies of the fixtures: a tree or "not a PDF: …",
// whatever the damage.
TEST(PdfTree, DamagedFilesGiveATreeOrTheLoadError) {
  for (const char* name : {"report.pdf", "report-objstm.pdf", "edited-objstm.pdf"}) {
    const std::string whole = pdf_fixture(name);
    ASSERT_FALSE(whole.empty()) << name;
    for (std::size_t step = 1; step < 24; ++step) {
      const std::size_t at = whole.size() * step / 24;
      std::string cut = whole.substr(0, at);
      std::string overwritten = whole;
      for (std::size_t i = at; i < std::min(at + 16, whole.size()); ++i) overwritten[i] = static_cast<char>(i * 37);
      for (const std::string* bytes : {&cut, &overwritten}) {
        auto tree = pdf_structure(*bytes);
        if (tree) {
          EXPECT_GE(tree->nodes().size(), 3U);
          for (NodeId n = 0; n < tree->nodes().size(); ++n) (void)pdf_node_path(*tree, n);
        } else {
          EXPECT_TRUE(tree.error().message().starts_with("not a PDF: ")) << name << " at " << at;
        }
      }
    }
  }
}

TEST(PdfTree, ALoadFailureLeavesNoTree) {
  auto tree = pdf_structure("hello");
  ASSERT_FALSE(tree.has_value());
  EXPECT_TRUE(tree.error().message().starts_with("not a PDF: ")) << tree.error().message();
}

}  // namespace
}  // namespace nilvo
