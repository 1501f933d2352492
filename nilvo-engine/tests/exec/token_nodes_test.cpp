/*
 * Checks collect_token_nodes, which walks down from a start node and gathers the nodes named
 * "token" without going below one it has found. The trees are built in memory by Arena, whose node
 * ids are indexes into its vector, and each test compares the ids collected with those returned
 * while building. The cases cover order, nesting, exact names, depth and a child list that leads
 * back to its ancestor.
 */
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// Named nodes with child lists; node 0 is the root.
class Arena final : public Adapter {
 public:
  struct Node {
    std::optional<std::string> name;
    std::vector<NodeId> children;
    std::optional<NodeId> parent;
  };

  // The id is the vector's size before the push, so the first node added is 0. A parent must have
  // been added already, since it is used as an index without a check.
  NodeId add(std::optional<std::string> name, std::optional<NodeId> parent) {
    const NodeId id = nodes.size();
    nodes.push_back(Node{std::move(name), {}, parent});
    if (parent) nodes[*parent].children.push_back(id);
    return id;
  }

  // An id outside the vector has no children, and in the same way no name and no parent.
  std::vector<NodeId> children(NodeId node) const override {
    return node < nodes.size() ? nodes[node].children : std::vector<NodeId>{};
  }
  std::optional<std::string> name(NodeId node) const override {
    return node < nodes.size() ? nodes[node].name : std::nullopt;
  }
  std::optional<NodeId> parent(NodeId node) const override {
    return node < nodes.size() ? nodes[node].parent : std::nullopt;
  }

  // Open to the tests, so that one of them can add a link that add() would not make.
  std::vector<Node> nodes;
};

// The collector appends to the vector it is given; starting from an empty one leaves just this
// walk's result.
std::vector<NodeId> tokens_below(const Adapter& source, NodeId start) {
  std::vector<NodeId> out;
  collect_token_nodes(source, start, out);
  return out;
}

TEST(TokenNodes, OnlyTheOuterTokensInDocumentOrder) {
  Arena a;
  const NodeId sentence = a.add("sentence", std::nullopt);
  const NodeId t1 = a.add("token", sentence);
  a.add("token", t1);  // a token inside a token is not searched for
  const NodeId group = a.add("group", sentence);
  // This token lies one level deeper than t1 and t3 but between them in the document. A walk level
  // by level would give t1, t3, t2.
  const NodeId t2 = a.add("token", group);
  a.add(std::nullopt, group);
  const NodeId t3 = a.add("token", sentence);
  a.add("token", t3);
  EXPECT_EQ(tokens_below(a, sentence), (std::vector<NodeId>{t1, t2, t3}));
}

// The start is tested like any other node, and once it matches, the token below it is not reached.
TEST(TokenNodes, AStartLabelledTokenGivesItself) {
  Arena a;
  const NodeId token = a.add("token", std::nullopt);
  a.add("token", token);
  EXPECT_EQ(tokens_below(a, token), std::vector<NodeId>{token});
}

TEST(TokenNodes, LabelsMatchExactly) {
  Arena a;
  const NodeId root = a.add("sentence", std::nullopt);
  a.add("Token", root);
  a.add("tokens", root);
  a.add("token ", root);
  EXPECT_EQ(tokens_below(a, root), std::vector<NodeId>{});
}

TEST(TokenNodes, ATokenFarDownIsFound) {
  Arena a;
  NodeId node = a.add("root", std::nullopt);
  // Levels 1 to 200 hang below root 0, so the token has id 201.
  for (int depth = 0; depth < 200; ++depth) node = a.add("level", node);
  const NodeId deep = a.add("token", node);
  EXPECT_EQ(tokens_below(a, 0), std::vector<NodeId>{deep});
}

TEST(TokenNodes, ACycleEnds) {
  Arena a;
  const NodeId root = a.add("root", std::nullopt);
  const NodeId loop = a.add("loop", root);
  const NodeId token = a.add("token", loop);
  // Only the child list is changed, not the root's parent. A walk that did not remember the nodes
  // it had visited would go round root and loop for ever, or give the token again and again.
  a.nodes[loop].children.push_back(root);  // a source that answers a cycle
  EXPECT_EQ(tokens_below(a, root), std::vector<NodeId>{token});
}

}  // namespace
}  // namespace nilvo
