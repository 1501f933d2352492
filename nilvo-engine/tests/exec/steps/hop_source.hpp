#pragma once

// Test doubles of the step routines: a graph source built by hand (named nodes,
// child lists, traits, labelled references, reference properties and labels)
// that counts what it is asked, and predicate evaluations that log each
// binding they are asked under; and edges written out.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-engine/src/exec/steps/step_services.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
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

// A condition named by its text: the truth of the literal text "name".
inline Predicate named_condition(std::string name) {
  return Predicate(PredicateTruth{Expr(ExprLiteral{Value::text(std::move(name))})});
}

// A condition reading "$$level" (the truth of the bound node).
inline Predicate bound_condition(std::int64_t level) {
  ExprContext context;
  context.level = level;
  return Predicate(PredicateTruth{Expr(std::move(context))});
}

// The name of a condition built above: its literal text, or "$$N".
inline std::string condition_name(const Predicate& predicate) {
  const auto* truth = std::get_if<PredicateTruth>(&predicate.node);
  if (truth == nullptr) return "?";
  if (const auto* literal = std::get_if<ExprLiteral>(&truth->expr.node)) return literal->value.as_text();
  if (const auto* context = std::get_if<ExprContext>(&truth->expr.node)) {
    return "$$" + std::to_string(context->level.value_or(-1));
  }
  return "?";
}

// One evaluation as the double saw it.
struct AskedCondition {
  std::string condition;
  NodeId node = 0;
  std::vector<BoundNode> bound;
  std::optional<PathEdge> edge;       // the edge in scope, when there is one
  std::optional<OperandScope> scope;  // a copy of the scope as it was asked
  std::uintptr_t scope_address = 0;   // tells scopes apart once they are gone
  std::uintptr_t edge_address = 0;
};

// Predicate evaluations that log what they are asked and answer from a rule.
struct ConditionLog {
  std::vector<AskedCondition> asked;
  // (condition, node, bound) -> holds; unset: every condition holds.
  std::function<bool(const std::string&, NodeId, std::span<const BoundNode>)> rule;

  StepServices services() {
    StepServices s;
    s.predicate = [this](const Adapter&, NodeId node, const Predicate& predicate, EvalEnv env) {
      AskedCondition a;
      a.condition = condition_name(predicate);
      a.node = node;
      a.bound.assign(env.bound.begin(), env.bound.end());
      if (env.scope != nullptr) {
        a.scope = *env.scope;
        a.scope_address = reinterpret_cast<std::uintptr_t>(env.scope);
        if (env.scope->edge_label != nullptr) {
          a.edge = *env.scope->edge_label;
          a.edge_address = reinterpret_cast<std::uintptr_t>(env.scope->edge_label);
        }
      }
      asked.push_back(a);
      return rule ? rule(a.condition, node, env.bound) : true;
    };
    return s;
  }

  // "name@node" for each evaluation, in order.
  std::vector<std::string> trail() const {
    std::vector<std::string> out;
    for (const AskedCondition& a : asked) out.push_back(a.condition + "@" + std::to_string(a.node));
    return out;
  }
};

// An edge as "(label, from, to)"; no edge as "none".
inline std::string edge_text(const PathEdge& edge) {
  return "(" + edge.label + ", " + std::to_string(edge.from) + ", " + std::to_string(edge.to) + ")";
}
inline std::string edge_text(const std::optional<PathEdge>& edge) { return edge ? edge_text(*edge) : "none"; }

}  // namespace nilvo::testing
