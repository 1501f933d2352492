// The query arbor's path texts, and the siblings that bear a node's name, by
// which an arbor path numbers it.

#include "nilvo-engine/src/reflect/query_arbor.hpp"

#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

TEST(QueryNodePath, NamesFromTheTopNamelessOnesLeftOut) {
  QueryArbor arbor = new_query_arbor("/a/b");
  const NodeId a = add_arbor_node(arbor, "a", {}, 0);
  const NodeId b = add_arbor_node(arbor, "b", {}, a);
  const NodeId nameless = add_arbor_node(arbor, std::nullopt, {}, a);
  const NodeId deep = add_arbor_node(arbor, "b", {}, nameless);
  const NodeId stray = add_arbor_node(arbor, "s", {}, 999);  // no such parent: hangs nowhere
  const struct {
    NodeId node;
    const char* path;
  } cases[] = {
      {0, "/"}, {a, "/a"}, {b, "/a/b"}, {nameless, "/a"}, {deep, "/a/b"}, {stray, "/"}, {12345, "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(query_node_path(arbor, c.node), c.path) << c.node;
  // The list walk agrees for the query's own nodes, except that a detached
  // node's name counts there before the walk stops.
  for (const auto& c : cases) {
    EXPECT_EQ(query_arena_node_path(arbor, c.node), c.node == stray ? "/s" : c.path) << c.node;
  }
  EXPECT_EQ(arbor.nodes[a].children, (std::vector<NodeId>{b, nameless}));
}

TEST(QueryNodePath, ArenaWalkStopsAtOddLinks) {
  QueryArbor arbor = new_query_arbor();
  const NodeId a = add_arbor_node(arbor, "a", {}, 0);
  const NodeId b = add_arbor_node(arbor, "b", {}, a);
  arbor.nodes[a].link = ArborLink{ArborLinkKind::child, 77};  // a parent outside the list
  EXPECT_EQ(query_arena_node_path(arbor, b), "/a/b");
  arbor.nodes[a].link = ArborLink{ArborLinkKind::child, b};  // a cycle
  EXPECT_FALSE(query_arena_node_path(arbor, b).empty());
  EXPECT_FALSE(query_node_path(arbor, b).empty());
  arbor.nodes[a].link = ArborLink{ArborLinkKind::root, 0};  // a second root: its name is not taken
  EXPECT_EQ(query_arena_node_path(arbor, b), "/b");
  EXPECT_EQ(query_node_path(arbor, b), "/b");
}

TEST(QueryNodePath, DataNodesSitUnderData) {
  auto data = std::make_shared<testing::TreeSource>();
  data->add(1, 0, "users").add(2, 1, std::nullopt).add(3, 2, "name");
  QueryArbor arbor = new_query_arbor();
  add_arbor_node(arbor, "query", {}, 0);
  arbor.data = data;
  const NodeId root = intern_data_node(arbor, 0);
  const NodeId name = intern_data_node(arbor, 3);
  EXPECT_EQ(intern_data_node(arbor, 3), name);  // one arbor id per data node
  EXPECT_EQ(query_node_path(arbor, root), "/data");
  EXPECT_EQ(query_node_path(arbor, name), "/data/users/name");
  EXPECT_EQ(arbor_parent(arbor, root), NodeId{0});
  EXPECT_EQ(arbor_name(arbor, name), "name");
  EXPECT_EQ(query_node_path(arbor, arbor_data_bit | 99), "/");  // past the interned ids
}

TEST(QueryNodePath, ADataSourceWhoseParentsCycleEnds) {
  auto data = std::make_shared<testing::TreeSource>();
  data->add(1, 0, "x").add(2, 1, "y");
  data->at(1).parent = 2;  // 1 and 2 name each other as parent
  QueryArbor arbor = new_query_arbor();
  arbor.data = data;
  const std::string path = query_node_path(arbor, intern_data_node(arbor, 2));
  EXPECT_TRUE(path.starts_with("/")) << path;
}

using Nodes = std::vector<NodeId>;

// Names by node; a node not listed is nameless.
ArborNameOf names_of(const std::map<NodeId, std::string>& names) {
  return [&names](NodeId node) -> std::optional<std::string_view> {
    auto it = names.find(node);
    if (it == names.end()) return std::nullopt;
    return std::string_view(it->second);
  };
}

TEST(SameNamedSiblings, ByName) {
  // 1 step, 2 (nameless), 3 step, 4 "", 5 (nameless), 6 steps, 7 "Step".
  const std::map<NodeId, std::string> names = {{1, "step"}, {3, "step"}, {4, ""}, {6, "steps"}, {7, "Step"}};
  const ArborNameOf name_of = names_of(names);
  const Nodes siblings = {1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char* name;
    Nodes siblings;
    NodeId reference;
    Nodes expected;
  };
  const Case cases[] = {
      {"a name matches the same bytes only", siblings, 3, {1, 3}},
      {"nameless matches nameless", siblings, 5, {2, 5}},
      {"the empty name is a name", siblings, 4, {4}},
      {"a lone name yields the node itself", siblings, 6, {6}},
      {"a lone node yields itself only", {6}, 6, {6}},
      {"a node not among the siblings", {1, 2}, 3, {1}},
      {"no siblings", {}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(same_named_siblings(name_of, c.siblings, c.reference), c.expected);
  }
}

TEST(SameNamedSiblings, TheWalkResumes) {
  const std::map<NodeId, std::string> names = {{1, "a"}, {2, "b"}, {3, "a"}, {4, "a"}};
  const ArborNameOf name_of = names_of(names);
  const Nodes siblings = {1, 2, 3, 4};
  std::size_t cursor = 0;
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 3, cursor), 1u);
  EXPECT_EQ(cursor, 1u);
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 3, cursor), 3u);
  EXPECT_EQ(cursor, 3u);
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 3, cursor), 4u);
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 3, cursor), std::nullopt);
  EXPECT_EQ(cursor, siblings.size());
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 3, cursor), std::nullopt);
  // A cursor past the end finds nothing and is brought back to the end.
  cursor = 99;
  EXPECT_EQ(next_same_named_sibling(name_of, siblings, 1, cursor), std::nullopt);
  EXPECT_EQ(cursor, siblings.size());
}

}  // namespace
}  // namespace nilvo
