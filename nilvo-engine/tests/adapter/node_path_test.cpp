/*
 * Checks the slash path that node_path_text builds by following parent links up from a node and
 * writing the names from the root down. Each source is a small table behind the Adapter interface,
 * so a test can state any parent relation, even a cycle.
 */
#include "nilvo-engine/src/adapter/node_path.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

struct Up {
  std::optional<NodeId> parent;
  std::optional<std::string> name;
};

// A parent relation given as a table; children are not needed for the path.
class Parents : public Adapter {
 public:
  explicit Parents(std::map<NodeId, Up> table) : table_(std::move(table)) {}
  std::vector<NodeId> children(NodeId) const override { return {}; }
  // An id outside the table and a node without a name both give nullopt.
  std::optional<std::string> name(NodeId node) const override {
    auto it = table_.find(node);
    return it == table_.end() ? std::nullopt : it->second.name;
  }
  std::optional<NodeId> parent(NodeId node) const override {
    auto it = table_.find(node);
    return it == table_.end() ? std::nullopt : it->second.parent;
  }

 private:
  std::map<NodeId, Up> table_;
};

TEST(NodePathText, NamesFromTheRootDown) {
  // root "top" / docs / (unnamed) / y
  const Parents source({{0, {std::nullopt, "top"}}, {1, {0, "docs"}}, {2, {1, std::nullopt}}, {3, {2, "y"}}});
  // The climb meets y, an unnamed node, docs and the root; the unnamed node adds no slash and the
  // root's name "top" is left out.
  EXPECT_EQ(node_path_text(source, 3), "/docs/y");
  EXPECT_EQ(node_path_text(source, 2), "/docs");
  EXPECT_EQ(node_path_text(source, 0), "/");
  EXPECT_EQ(node_path_text(source, 42), "/");  // an id the source never issued
}

TEST(NodePathText, CyclicParentsEnd) {
  // From 1 the climb goes to 2 and 3 and would return to 1, where it must stop: a, b, c, written
  // in reverse.
  const Parents source({{1, {2, "a"}}, {2, {3, "b"}}, {3, {1, "c"}}});
  EXPECT_EQ(node_path_text(source, 1), "/c/b/a");
  const Parents self({{5, {5, "s"}}});
  EXPECT_EQ(node_path_text(self, 5), "/s");
}

}  // namespace
}  // namespace nilvo
