// Answers read off a source's nodes: the slash path up from a node and the
// trait filter at one node.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
  EXPECT_EQ(node_path_text(source, 3), "/docs/y");
  EXPECT_EQ(node_path_text(source, 2), "/docs");
  EXPECT_EQ(node_path_text(source, 0), "/");
  EXPECT_EQ(node_path_text(source, 42), "/");  // an id the source never issued
}

TEST(NodePathText, ANamedRootCountsOnlyForALocator) {
  const Parents source({{0, {std::nullopt, "top"}}, {1, {0, "a"}}, {2, {1, std::nullopt}}});
  EXPECT_EQ(node_path_text(source, 1, NamePathRoot::named), "/top/a");
  EXPECT_EQ(node_path_text(source, 1, NamePathRoot::unnamed), "/a");
  EXPECT_EQ(node_path_text(source, 2, NamePathRoot::named), "/top/a");
  EXPECT_EQ(node_path_text(source, 0, NamePathRoot::named), "/top");
  EXPECT_EQ(node_path_text(source, 0, NamePathRoot::unnamed), "/");
  EXPECT_EQ(node_path_text(source, 42, NamePathRoot::named), "/");
}

TEST(NodePathText, CyclicParentsEnd) {
  const Parents source({{1, {2, "a"}}, {2, {3, "b"}}, {3, {1, "c"}}});
  const Parents self({{5, {5, "s"}}});
  for (NamePathRoot root : {NamePathRoot::unnamed, NamePathRoot::named}) {
    EXPECT_EQ(node_path_text(source, 1, root), "/c/b/a");
    EXPECT_EQ(node_path_text(self, 5, root), "/s");
  }
}

// The same table answering as a tree, so the writer may keep the shared ancestors.
class TreeParents : public Parents {
 public:
  using Parents::Parents;
  bool is_tree() const override { return true; }
};

TEST(NodePathWriter, EveryOrderGivesTheSinglePaths) {
  // top / a / (unnamed) / "" / b, with siblings at each depth: an empty label
  // still takes its slash, an unnamed node adds none.
  const std::map<NodeId, Up> table = {
      {0, {std::nullopt, "top"}}, {1, {0, "a"}},  {2, {1, std::nullopt}}, {3, {2, ""}}, {4, {3, "b"}},
      {5, {3, "c"}},              {6, {2, "d"}},  {7, {0, "e"}},          {8, {7, ""}}, {9, {8, ""}},
      {10, {1, "f"}},
  };
  const TreeParents tree(table);
  const Parents cyclic({{1, {2, "a"}}, {2, {3, "b"}}, {3, {1, "c"}}, {4, {1, "d"}}});
  const std::vector<std::vector<NodeId>> orders = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
      {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
      {4, 4, 5, 0, 9, 4, 2, 10, 42, 3, 8, 1, 6, 6, 7},
  };
  for (NamePathRoot root : {NamePathRoot::unnamed, NamePathRoot::named}) {
    for (const Adapter* source : {static_cast<const Adapter*>(&tree), static_cast<const Adapter*>(&cyclic)}) {
      for (const auto& order : orders) {
        NodePathWriter writer(*source, root);
        for (NodeId node : order)
          EXPECT_EQ(writer.path(node), node_path_text(*source, node, root)) << "node " << node;
      }
    }
  }
  NodePathWriter writer(tree, NamePathRoot::named);
  EXPECT_EQ(writer.path(4), "/top/a//b");
  EXPECT_EQ(writer.path(9), "/top/e//");
}

TEST(NodePathWriter, DeepChainsMeetTheirSharedAncestorsAnywhere) {
  // A spine 0 - 1 - ... - 24 ("s0".."s24"), and at every depth a leaf of its own
  // (100 + depth, "l<depth>"): two paths in a row share a prefix near the root
  // or near the leaf, further up than the writer looks before climbing on.
  std::map<NodeId, Up> table = {{0, {std::nullopt, "s0"}}};
  for (NodeId depth = 1; depth <= 24; ++depth) table[depth] = {depth - 1, "s" + std::to_string(depth)};
  for (NodeId depth = 0; depth <= 24; ++depth) table[100 + depth] = {depth, "l" + std::to_string(depth)};
  const TreeParents tree(table);
  const std::vector<NodeId> order = {24, 2, 124, 101, 23, 0, 120, 24, 24, 110, 19, 103, 5, 124, 42, 111, 12, 100};
  for (NamePathRoot root : {NamePathRoot::unnamed, NamePathRoot::named}) {
    NodePathWriter writer(tree, root);
    for (NodeId node : order) EXPECT_EQ(writer.path(node), node_path_text(tree, node, root)) << "node " << node;
  }
}

// The table's ids in pre-order, each subtree one range: the writer may go down.
// Past `gives_up` (an id) no step down is answered; every answer is counted.
class RangedParents : public TreeParents {
 public:
  RangedParents(std::map<NodeId, Up> table, NodeId gives_up) : TreeParents(table), table_(std::move(table)),
                                                               gives_up_(gives_up) {}
  std::optional<ChildRange> child_toward(NodeId node, NodeId end, NodeId target, std::uint64_t) const override {
    ++asked;
    if (target >= gives_up_ || target <= node || !table_.contains(target)) return std::nullopt;
    end = std::min(end, table_.rbegin()->first + 1);
    std::optional<NodeId> holder;
    std::uint64_t place = 0;
    for (const auto& [id, up] : table_) {
      if (up.parent != node) continue;
      if (holder && id > target) return ChildRange{*holder, id, place - 1};
      holder = id;
      ++place;
    }
    if (!holder || target >= end) return std::nullopt;
    return ChildRange{*holder, end, place - 1};
  }
  mutable int asked = 0;

 private:
  std::map<NodeId, Up> table_;
  NodeId gives_up_;
};

TEST(NodePathWriter, GoingDownGivesTheClimbsPaths) {
  // top / a / (unnamed) / "" / b, c; a / (unnamed) / d; a / f; e / "" / "".
  const std::map<NodeId, Up> table = {
      {0, {std::nullopt, "top"}}, {1, {0, "a"}}, {2, {1, std::nullopt}}, {3, {2, ""}}, {4, {3, "b"}}, {5, {3, "c"}},
      {6, {2, "d"}},              {7, {1, "f"}}, {8, {0, "e"}},          {9, {8, ""}}, {10, {9, ""}},
  };
  const std::vector<std::vector<NodeId>> orders = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
      {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
      {4, 4, 5, 0, 9, 4, 2, 10, 42, 3, 8, 1, 6, 6, 7},
  };
  // Answered throughout; given up on from node 6 (the writer climbs from there
  // on); and taken the climb alone, never asked.
  for (NodeId gives_up : {NodeId{100}, NodeId{6}, NodeId{0}}) {
    for (NamePathRoot root : {NamePathRoot::unnamed, NamePathRoot::named}) {
      for (const auto& order : orders) {
        const RangedParents source(table, gives_up);
        NodePathWriter writer(source, root, gives_up == 0 ? PathRoad::climb : PathRoad::any);
        for (NodeId node : order)
          EXPECT_EQ(writer.path(node), node_path_text(source, node, root)) << "node " << node << " past " << gives_up;
        if (gives_up == 0) EXPECT_EQ(source.asked, 0);
        if (gives_up == 100) EXPECT_GE(source.asked, 10);
      }
    }
  }
  const RangedParents source(table, 100);
  NodePathWriter writer(source, NamePathRoot::named);
  EXPECT_EQ(writer.path(4), "/top/a//b");
  EXPECT_EQ(writer.path(10), "/top/e//");
  EXPECT_EQ(writer.path(7), "/top/a/f");
}

using Filter = std::vector<std::vector<std::string>>;
using Ids = std::vector<NodeId>;

// Nodes 1 {a}, 2 {b}, 3 {}, 4 {a, b}, 5 {""}; counts how often the trait list is built.
class Traited : public Adapter {
 public:
  std::vector<NodeId> children(NodeId node) const override { return node == 0 ? Ids{1, 2, 3, 4, 5} : Ids{}; }
  std::optional<std::string> name(NodeId) const override { return std::nullopt; }
  std::optional<NodeId> parent(NodeId node) const override {
    if (node == 0) return std::nullopt;
    return NodeId{0};
  }
  std::vector<std::string> traits(NodeId node) const override {
    ++trait_lists;
    auto it = table_.find(node);
    return it == table_.end() ? std::vector<std::string>{} : it->second;
  }
  bool has_trait(NodeId node, std::string_view word) const override {
    auto it = table_.find(node);
    if (it == table_.end()) return false;
    for (const std::string& trait : it->second) {
      if (trait == word) return true;
    }
    return false;
  }

  mutable int trait_lists = 0;

 private:
  std::map<NodeId, std::vector<std::string>> table_{{1, {"a"}}, {2, {"b"}}, {4, {"a", "b"}}, {5, {""}}};
};

Ids passing(const Traited& source, const Filter& filter) {
  Ids out;
  for (NodeId node : source.children(0)) {
    if (node_traits_match(source, node, filter)) out.push_back(node);
  }
  return out;
}

TEST(TraitMatch, FiltersOverTraitWords) {
  struct Case {
    Filter filter;
    Ids pass;
  };
  const Case cases[] = {
      {{{"*"}}, {1, 2, 4, 5}},           // any trait, the empty word included
      {{{"!*"}}, {3}},                   // none at all
      {{{"a", "!b"}}, {1, 3, 4, 5}},     // has a, or lacks b
      {{{"a"}, {"b"}}, {4}},             // every clause must hold
      {{{"!a"}}, {2, 3, 5}},
      {{{""}}, {5}},                     // only where the source has the empty word
      {{{"c"}}, {}},
      {{}, {1, 2, 3, 4, 5}},             // no clause: nothing to fail
      {{{}}, {}},                        // a clause with no literal never holds
  };
  const Traited source;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.filter));
    EXPECT_EQ(passing(source, c.filter), c.pass);
  }
}

TEST(TraitMatch, TraitListAskedOnceAndOnlyForWildcards) {
  const Traited source;
  EXPECT_TRUE(node_traits_match(source, 1, Filter{{"*"}, {"!*", "a"}, {"*"}}));
  EXPECT_EQ(source.trait_lists, 1);
  EXPECT_TRUE(node_traits_match(source, 4, Filter{{"a"}, {"!c"}}));
  EXPECT_EQ(source.trait_lists, 1);
}

TEST(TraitMatch, ClauseTakesTheCallersTraitAnswer) {
  const Traited source;
  const std::vector<std::string> clause{"*"};
  EXPECT_TRUE(trait_clause_holds(source, 3, true, clause));
  EXPECT_FALSE(trait_clause_holds(source, 1, false, clause));
  EXPECT_EQ(source.trait_lists, 0);
}

}  // namespace
}  // namespace nilvo
