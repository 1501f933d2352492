/*
 * Builds models from hand-written lists of lowered nodes and checks what the build derives from
 * them: tree, names, metadata, call and definition indexes, locator paths. The small helpers fill
 * in a LoweredNode, a test passes a list of them to CodeModel::build, and the assertions query the
 * finished model by id. Two numberings meet here: a parent is a zero-based index into the lowered
 * list, while id 0 of the model is the root, so list entry i becomes node i + 1. Reordering a list
 * therefore changes the ids its assertions must use.
 */
#include "nilvo-code/src/lib/code_model.hpp"
#include "nilvo-code/tests/values.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using code_tests::integer_of;
using code_tests::text_of;

// At namespace scope because the nodes take their traits as a span, which does not own its
// elements: the arrays have to outlive the nodes that refer to them.
constexpr std::array<std::string_view, 1> function_traits = {"function"};
constexpr std::array<std::string_view, 1> call_traits = {"call"};

// An empty parent puts the node under the root; parent 0 means the first entry of the lowered
// list, not the root.
LoweredNode lowered(std::optional<std::uint64_t> parent, std::string kind, std::string_view construct,
                    std::span<const std::string_view> traits) {
  LoweredNode node;
  node.parent = parent;
  node.kind = std::move(kind);
  node.construct = construct;
  node.traits = traits;
  return node;
}

LoweredNode function(std::optional<std::uint64_t> parent, std::string name) {
  LoweredNode node = lowered(parent, "function_definition", "function", function_traits);
  node.name = std::move(name);
  return node;
}

// Leaves the name unset, so the model names such a node by its construct, "call", in name() and in
// paths.
LoweredNode call(std::optional<std::uint64_t> parent, std::string callee) {
  LoweredNode node = lowered(parent, "call", "call", call_traits);
  node.callee = std::move(callee);
  return node;
}

// Carries no traits, and the kind is made from the construct: "else" gives "else_statement".
LoweredNode plain(std::optional<std::uint64_t> parent, std::string_view construct) {
  return lowered(parent, std::string(construct) + "_statement", construct, {});
}

// Also checks the label of every link it passes, so each comparison of ids below covers the labels
// too.
std::vector<NodeId> link_ids(const std::vector<Link>& links) {
  std::vector<NodeId> ids;
  for (const Link& link : links) {
    EXPECT_EQ(link.label, "definition");
    ids.push_back(link.node);
  }
  return ids;
}

TEST(CodeModel, RootLinesAndAttributes) {
  struct Row {
    std::string source;
    std::int64_t end_line;
  };
  // The end line counts newlines, plus one if text follows the last of them, and is at least 1.
  // "a\nb" has one newline and a tail, so 2; "a\n\nb\n" has three newlines and no tail, so 3.
  for (const Row& row : {Row{"", 1}, Row{"\n", 1}, Row{"a", 1}, Row{"a\n", 1}, Row{"a\nb", 2}, Row{"\n\n", 2},
                         Row{"a\n\nb\n", 3}}) {
    const CodeModel model = CodeModel::build(row.source, CodeLanguage::Rust, {});
    EXPECT_EQ(integer_of(model.metadata(0, "end-line")), row.end_line) << row.source;
    EXPECT_EQ(integer_of(model.metadata(0, "start-line")), 1);
    EXPECT_EQ(text_of(model.default_value(0)), row.source);
  }
  const CodeModel model = CodeModel::build("", CodeLanguage::Python, {});
  EXPECT_EQ(model.nodes().size(), 1u);
  EXPECT_TRUE(model.children(0).empty());
  EXPECT_EQ(model.name(0), std::nullopt);
  EXPECT_EQ(model.parent(0), std::nullopt);
  // The root has no value for "kind", "construct" or "n-params". "Kind" and "lang " show that
  // lookup is exact: case and a trailing space both matter.
  for (std::string_view absent : {"kind", "construct", "n-params", "Kind", "lang ", "doc"})
    EXPECT_FALSE(model.metadata(0, absent).has_value()) << absent;
  EXPECT_EQ(text_of(model.metadata(0, "lang")), "python");
  EXPECT_EQ(integer_of(model.metadata(0, "n-children")), 0);
  EXPECT_TRUE(model.traits(0).empty());
  // The list of names is wider than the values present: "kind", "construct" and "n-params" are
  // listed for the root although they were just found absent.
  const std::vector<std::string_view> names(model.metadata_names(0).begin(), model.metadata_names(0).end());
  EXPECT_EQ(names, (std::vector<std::string_view>{"kind", "construct", "start-line", "end-line", "lang", "n-children",
                                                   "n-params"}));
  for (auto [language, word] : {std::pair{CodeLanguage::Rust, "rust"}, {CodeLanguage::C, "c"},
                                {CodeLanguage::JavaScript, "javascript"}})
    EXPECT_EQ(text_of(CodeModel::build("", language, {}).metadata(0, "lang")), word);
}

TEST(CodeModel, NodesFieldsAndLabels) {
  LoweredNode main = function(std::nullopt, "main");
  main.n_params = 2;
  main.signature = "def main(a, b)";
  main.start_byte = 0;
  main.end_byte = 8;
  main.start_line = 1;
  main.end_line = 2;
  // Parent 0 is list entry 0, main, which becomes node 1.
  LoweredNode inner = call(0, "go()");
  inner.start_byte = 4;
  inner.end_byte = 99;  // past the source: clamped
  const CodeModel model =
      CodeModel::build("def main\n", CodeLanguage::Python, {main, inner, plain(0, "else"), plain(std::nullopt, "for")});
  // The four entries become nodes 1 to 4. Only main and the "for" have no parent, so the root
  // holds 1 and 4 while main holds 2 and 3.
  EXPECT_EQ(model.children(0), (std::vector<NodeId>{1, 4}));
  EXPECT_EQ(model.children(1), (std::vector<NodeId>{2, 3}));
  EXPECT_EQ(model.parent(2), NodeId{1});
  EXPECT_EQ(model.name(1), "main");
  // Nodes 2 to 4 were given no name and fall back to their construct.
  EXPECT_EQ(model.name(2), "call");
  EXPECT_EQ(model.name(3), "else");
  EXPECT_EQ(model.name(4), "for");
  EXPECT_EQ(model.traits(1), std::vector<std::string>{"function"});
  EXPECT_TRUE(model.traits(3).empty());
  EXPECT_EQ(integer_of(model.metadata(1, "n-params")), 2);
  // An unset parameter count is absent rather than 0.
  EXPECT_FALSE(model.metadata(2, "n-params").has_value());
  EXPECT_EQ(text_of(model.metadata(1, "kind")), "function_definition");
  EXPECT_EQ(text_of(model.metadata(1, "construct")), "function");
  EXPECT_EQ(integer_of(model.metadata(1, "end-line")), 2);
  EXPECT_EQ(integer_of(model.metadata(1, "n-children")), 2);
  EXPECT_EQ(text_of(model.property(1, "signature")), "def main(a, b)");
  EXPECT_EQ(text_of(model.property(1, "doc")), "<none>");  // none, not ""
  // A function answers "doc" even without one, but has no "callee" property at all, and the name
  // is reachable through name(), not as a property.
  EXPECT_FALSE(model.property(1, "callee").has_value());
  EXPECT_EQ(text_of(model.property(2, "callee")), "go()");
  EXPECT_FALSE(model.property(1, "name").has_value());
  // The value is the source from start_byte up to, not including, end_byte: bytes 0 to 8 give "def
  // main". For node 2 the end 99 is cut to the source's 9 bytes, so bytes 4 to 9 remain, newline
  // included.
  EXPECT_EQ(text_of(model.default_value(1)), "def main");
  EXPECT_EQ(text_of(model.default_value(2)), "main\n");
}

TEST(CodeModel, CallKeys) {
  struct Row {
    std::string_view callee;
    std::optional<std::string_view> key;
  };
  // The key is the identifier that ends the callee, once trailing "!" and "?" are dropped:
  // "run!?!" gives "run". "make()?" still ends in a parenthesis after that and has no key. "$" and
  // non-ASCII letters belong to the identifier; a lone byte that is not valid UTF-8 does not.
  for (const Row& row : {Row{"self.save", "save"}, Row{"std::mem::swap", "swap"}, Row{"make()", std::nullopt},
                         Row{"make()?", std::nullopt}, Row{"bar!", "bar"}, Row{"run!?!", "run"},
                         Row{"a.$b_1", "$b_1"}, Row{"obj.größe", "größe"}, Row{"", std::nullopt},
                         Row{"x[0]", std::nullopt}, Row{"p->run", "run"}, Row{"\xff", std::nullopt}})
    EXPECT_EQ(call_key(row.callee), row.key) << row.callee;
}

TEST(CodeModel, DefinitionsAndCallsIndexes) {
  // 1 run, 2 run, 3 main { 4 run(), 5 missing(), 6 make()() }
  const CodeModel model = CodeModel::build(
      "", CodeLanguage::Python,
      {function(std::nullopt, "run"), function(std::nullopt, "run"), function(std::nullopt, "main"), call(2, "run"),
       call(2, "missing"), call(2, "make()")});
  EXPECT_EQ(model.definitions().at("run"), (std::vector<NodeId>{1, 2}));
  EXPECT_EQ(model.calls().at("run"), (std::vector<NodeId>{4}));
  // A key enters calls() only when something defines it. "missing" has no definition and "make()"
  // has no key, which leaves "run" as the single entry.
  EXPECT_FALSE(model.calls().contains("missing"));
  EXPECT_EQ(model.calls().size(), 1u);
  // A call links to every definition of its key, and each of those definitions lists the call in
  // return.
  EXPECT_EQ(link_ids(model.links(4)), (std::vector<NodeId>{1, 2}));
  EXPECT_EQ(link_ids(model.backlinks(1)), (std::vector<NodeId>{4}));
  EXPECT_EQ(link_ids(model.backlinks(2)), (std::vector<NodeId>{4}));
  EXPECT_TRUE(model.links(5).empty());
  EXPECT_TRUE(model.links(6).empty());
  EXPECT_TRUE(model.backlinks(3).empty());  // never called
  for (NodeId quiet : {NodeId{0}, NodeId{1}, NodeId{3}}) EXPECT_TRUE(model.links(quiet).empty());
  for (NodeId quiet : {NodeId{0}, NodeId{4}}) EXPECT_TRUE(model.backlinks(quiet).empty());
}

TEST(CodeModel, QualifiedCallsNarrowToTheirOwner) {
  LoweredNode stack = plain(std::nullopt, "type");
  stack.name = "Stack";
  LoweredNode queue = plain(std::nullopt, "type");
  queue.name = "Queue";
  // 1 Stack { 2 new }, 3 Queue { 4 new }, then calls 5..
  std::vector<LoweredNode> nodes = {stack, function(0, "new"), queue, function(2, "new")};
  // The segment just before the key is the qualifier. When a definition sits under a node of that
  // name, only such definitions are kept: "a.Queue.new" gives node 4 alone. When none does, as for
  // "Other" or "self", all definitions of the key stay, so a link is not lost to an unknown owner.
  // Both "::" and "." separate segments, although the model's language is Rust.
  const std::vector<std::string> callees = {"Stack::new", "Other::new", "self.new", "Self::new", "this.new",
                                            "super.new",  "crate::new", "a.Queue.new", "p->new", "Queue::new!",
                                            "Queue.new"};
  for (const std::string& callee : callees) nodes.push_back(call(std::nullopt, callee));
  const CodeModel model = CodeModel::build("", CodeLanguage::Rust, nodes);
  const std::vector<std::vector<NodeId>> expected = {{2}, {2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4},
                                                     {2, 4}, {4}, {2, 4}, {4}, {4}};
  // Four definitions come before the calls, so callee i is node 5 + i.
  for (std::size_t i = 0; i < callees.size(); ++i)
    EXPECT_EQ(link_ids(model.links(5 + i)), expected[i]) << callees[i];
  // Referrers are not narrowed: every call ending in "new".
  EXPECT_EQ(model.backlinks(2).size(), callees.size());
  // The types are indexed by name as well, even though plain() gave them no traits.
  EXPECT_EQ(model.definitions().at("Stack"), (std::vector<NodeId>{1}));
}

TEST(CodeModel, NodePaths) {
  const CodeModel model = CodeModel::build(
      "", CodeLanguage::Python,
      {function(std::nullopt, "main"), call(0, "a"), call(0, "b"), plain(0, "for"), call(3, "c"),
       function(std::nullopt, "solo"), call(5, "d"), function(std::nullopt, "main")});
  // A step gets a bracketed number only when siblings under the same parent share its label. The
  // two mains are numbered although "solo" stands between them, while the call inside "for" is
  // alone there and stays bare.
  EXPECT_EQ(model.node_path(0), "/");
  EXPECT_EQ(model.node_path(1), "/main[1]");
  EXPECT_EQ(model.node_path(2), "/main[1]/call[1]");
  EXPECT_EQ(model.node_path(3), "/main[1]/call[2]");
  EXPECT_EQ(model.node_path(5), "/main[1]/for/call");
  EXPECT_EQ(model.node_path(7), "/solo/call");
  EXPECT_EQ(model.node_path(8), "/main[2]");
}

// Each node's place among its same-named siblings comes from the build: many siblings of two
// labels, interleaved, each numbered in its own run.
TEST(CodeModel, NodePathsAmongManySiblings) {
  // Round i adds three nodes: "f" as 3i + 1, its call as 3i + 2 and "g" as 3i + 3. The ids below
  // are written in that form.
  std::vector<LoweredNode> nodes;
  constexpr std::size_t pairs = 20000;
  for (std::size_t i = 0; i < pairs; ++i) {
    nodes.push_back(function(std::nullopt, "f"));
    // The size is read before the push, so size - 1 is the index of the "f" just added.
    nodes.push_back(call(nodes.size() - 1, "f"));
    // One "g" in the middle becomes "once", which gives a label without siblings and leaves 19999
    // nodes named "g".
    nodes.push_back(function(std::nullopt, i == pairs / 2 ? "once" : "g"));
  }
  const CodeModel model = CodeModel::build("", CodeLanguage::Python, std::move(nodes));
  // Known from the build, so a locator costs its depth, not its siblings.
  const auto place = [&](NodeId id) {
    return std::pair{model.nodes()[id].label_position, model.nodes()[id].label_count};
  };
  EXPECT_EQ(place(3 * 4999 + 1), (std::pair<std::uint64_t, std::uint64_t>{5000, pairs}));
  EXPECT_EQ(place(3 * 4999 + 2), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
  EXPECT_EQ(place(3 * (pairs / 2) + 3), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
  EXPECT_EQ(place(3 * (pairs - 1) + 3), (std::pair<std::uint64_t, std::uint64_t>{pairs - 1, pairs - 1}));
  EXPECT_EQ(model.node_path(1), "/f[1]");
  EXPECT_EQ(model.node_path(2), "/f[1]/call");
  EXPECT_EQ(model.node_path(3), "/g[1]");
  EXPECT_EQ(model.node_path(3 * 9999 + 1), "/f[10000]");
  EXPECT_EQ(model.node_path(3 * (pairs / 2) + 3), "/once");
  // Round 10001 follows 10000 rounds with a "g" and the one with "once", so this is the 10001st
  // "g", not the 10002nd.
  EXPECT_EQ(model.node_path(3 * (pairs / 2 + 1) + 3), "/g[10001]");
  EXPECT_EQ(model.node_path(3 * (pairs - 1) + 1), "/f[20000]");
  EXPECT_EQ(model.node_path(3 * (pairs - 1) + 2), "/f[20000]/call");
  EXPECT_EQ(model.node_path(3 * (pairs - 1) + 3), "/g[19999]");
}

TEST(CodeModel, BadIdsAnswerNothing) {
  const CodeModel model = CodeModel::build("def f(): f()", CodeLanguage::Python,
                                           {function(std::nullopt, "f"), call(0, "f")});
  // The model holds ids 0 to 2, so 3 is the first one past the end. The second would become the
  // valid id 1 if cut to 32 bits, and the last would wrap to 0 if one were added to it.
  for (NodeId bad : {NodeId{3}, NodeId{1} << 60 | 1, ~NodeId{0}}) {
    EXPECT_TRUE(model.children(bad).empty());
    EXPECT_EQ(model.name(bad), std::nullopt);
    EXPECT_EQ(model.parent(bad), std::nullopt);
    EXPECT_TRUE(model.traits(bad).empty());
    EXPECT_FALSE(model.property(bad, "doc").has_value());
    EXPECT_FALSE(model.default_value(bad).has_value());
    EXPECT_FALSE(model.metadata(bad, "lang").has_value());
    EXPECT_TRUE(model.metadata_names(bad).empty());
    EXPECT_TRUE(model.links(bad).empty());
    EXPECT_TRUE(model.backlinks(bad).empty());
    EXPECT_EQ(model.node_path(bad), "");
    // Filled beforehand, so that a view over leftover contents would show up as non-empty.
    std::vector<NodeId> scratch{7};
    EXPECT_TRUE(model.children_view(bad, scratch).empty());
  }
}

TEST(CodeModel, ParentNotBeforeItsNodeHangsUnderTheRoot) {
  // Lowered index 1 names itself as parent, index 2 a later node, index 3 one past the list.
  const CodeModel model = CodeModel::build(
      "", CodeLanguage::Python,
      {function(std::nullopt, "a"), call(1, "x"), call(3, "y"), call(99, "z"), call(0, "w")});
  // A parent counts only if its index is lower than the node's own, which rules out cycles.
  // Entries 1 to 3 break that and move to the root; the last entry, with parent 0, stays under
  // "a".
  EXPECT_EQ(model.children(0), (std::vector<NodeId>{1, 2, 3, 4}));
  EXPECT_EQ(model.children(1), (std::vector<NodeId>{5}));
  for (NodeId id : {NodeId{2}, NodeId{3}, NodeId{4}}) {
    EXPECT_EQ(model.parent(id), NodeId{0});
    // Node 2 is the first call under the root, hence id - 1. Node 5 lies under "a" and does not
    // count in this numbering.
    EXPECT_EQ(model.node_path(id), "/call[" + std::to_string(id - 1) + "]");
  }
}

}  // namespace
}  // namespace nilvo
