#include "nilvo-engine/src/reflect/node_path.hpp"

#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace nilvo {
namespace {

TEST(QueryNodePath, NamesFromTheTopNamelessOnesLeftOut) {
  QueryArbor arbor = new_query_arbor("/a/b");
  const NodeId a = add_arbor_node(arbor, "a", 0);
  const NodeId b = add_arbor_node(arbor, "b", a);
  const NodeId nameless = add_arbor_node(arbor, std::nullopt, a);
  const NodeId deep = add_arbor_node(arbor, "b", nameless);
  const NodeId stray = add_arbor_node(arbor, "s", 999);  // no such parent: hangs nowhere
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
  const NodeId a = add_arbor_node(arbor, "a", 0);
  const NodeId b = add_arbor_node(arbor, "b", a);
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
  add_arbor_node(arbor, "query", 0);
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

}  // namespace
}  // namespace nilvo
