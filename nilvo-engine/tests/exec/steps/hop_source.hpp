#pragma once

// A graph source for the step routines, built by hand (named nodes, child
// lists, traits, labelled references, reference properties and labels), that
// counts what it is asked; its properties make the conditions the engine
// evaluates observable: every read is logged as "name@node". And conditions
// and edges written out.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo::testing {

class GraphSource : public Adapter {
 public:
  struct Node {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    std::vector<NodeId> children;
    std::vector<std::string> traits;
    std::vector<Link> links;
    std::vector<Link> backlinks;
    std::optional<std::string> reference_property;
    std::map<std::string, std::string> reference_labels;  // property -> label
  };

  explicit GraphSource(NodeId root_id = 0) : root_id_(root_id) { nodes_[root_id]; }

  GraphSource& add(NodeId id, NodeId parent, std::optional<std::string> name = std::nullopt) {
    Node& node = nodes_[id];
    node.parent = parent;
    node.name = std::move(name);
    nodes_[parent].children.push_back(id);
    return *this;
  }
  // A reference from `from` to `to`, listed on both ends.
  GraphSource& link(NodeId from, std::string label, NodeId to) {
    nodes_[from].links.push_back(Link{label, to});
    nodes_[to].backlinks.push_back(Link{std::move(label), from});
    return *this;
  }
  Node& at(NodeId id) { return nodes_[id]; }

  NodeId root() const override { return root_id_; }
  std::vector<NodeId> children(NodeId node) const override {
    ++children_calls;
    const Node* n = find(node);
    return n ? n->children : std::vector<NodeId>{};
  }
  std::optional<std::string> name(NodeId node) const override {
    const Node* n = find(node);
    return n ? n->name : std::nullopt;
  }
  std::optional<NodeId> parent(NodeId node) const override {
    ++parent_calls;
    const Node* n = find(node);
    return n ? n->parent : std::nullopt;
  }
  std::vector<std::string> traits(NodeId node) const override {
    const Node* n = find(node);
    return n ? n->traits : std::vector<std::string>{};
  }
  std::vector<Link> links(NodeId node) const override {
    ++links_calls;
    const Node* n = find(node);
    return n ? n->links : std::vector<Link>{};
  }
  std::vector<Link> backlinks(NodeId node) const override {
    ++backlinks_calls;
    const Node* n = find(node);
    return n ? n->backlinks : std::vector<Link>{};
  }
  std::optional<std::string> reference_property(NodeId node) const override {
    ++reference_property_calls;
    const Node* n = find(node);
    return n ? n->reference_property : std::nullopt;
  }
  std::optional<std::string> reference_label_of(NodeId node, std::string_view property) const override {
    ++reference_label_calls;
    const Node* n = find(node);
    if (n == nullptr) return std::nullopt;
    auto it = n->reference_labels.find(std::string(property));
    if (it == n->reference_labels.end()) return std::nullopt;
    return it->second;
  }
  // A value set for the node, else whether the rule holds (true without a
  // rule): "::name" holds where the rule says so. Logged as "name@node".
  std::optional<Value> property(NodeId node, std::string_view name) const override {
    reads.push_back(std::string(name) + "@" + std::to_string(node));
    if (auto it = values.find({node, std::string(name)}); it != values.end()) return it->second;
    return Value::boolean(!rule || rule(std::string(name), node));
  }
  GraphSource& set(NodeId node, std::string name, Value value) {
    values.insert_or_assign({node, std::move(name)}, std::move(value));
    return *this;
  }

  std::map<std::pair<NodeId, std::string>, Value> values;
  std::function<bool(const std::string& name, NodeId node)> rule;
  mutable std::vector<std::string> reads;

  mutable int children_calls = 0;
  mutable int parent_calls = 0;
  mutable int links_calls = 0;
  mutable int backlinks_calls = 0;
  mutable int reference_property_calls = 0;
  mutable int reference_label_calls = 0;

 private:
  const Node* find(NodeId id) const {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
  }

  NodeId root_id_;
  std::map<NodeId, Node> nodes_;
};

// "::name": the truth of the node's property, which the source answers.
inline Predicate named_condition(std::string name) {
  return Predicate(PredicateTruth{test::property(std::move(name))});
}

// "$$level" (the truth of the bound node).
inline Predicate bound_condition(std::int64_t level) {
  ExprContext context;
  context.level = level;
  return Predicate(PredicateTruth{Expr(std::move(context))});
}

// The condition written in a step, "[...]", as the parser builds it; in the
// fourth joined expression, where conditions may read the bound nodes "$$1"
// to "$$3".
inline Predicate condition_of(std::string_view text) {
  std::optional<Query> query = parse_text("/z <=> /y <=> /x <=> /w <=> /a[" + std::string(text) + "]");
  if (!query || query->correlations.empty()) return Predicate{};
  auto& step = std::get<PlainStep>(query->correlations.back().branches.at(0).steps.at(0).node);
  return std::move(std::get<StepFilterExpr>(step.predicates.at(0).node).predicate);
}

// An edge as "(label, from, to)"; no edge as "none".
inline std::string edge_text(const PathEdge& edge) {
  return "(" + edge.label + ", " + std::to_string(edge.from) + ", " + std::to_string(edge.to) + ")";
}
inline std::string edge_text(const std::optional<PathEdge>& edge) { return edge ? edge_text(*edge) : "none"; }

}  // namespace nilvo::testing
