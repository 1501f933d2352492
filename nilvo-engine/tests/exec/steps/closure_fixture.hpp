#pragma once

// A small graph source for the closure tests (child lists that may go round,
// traits, properties, a quantifier hint) that logs what the engine's own hops
// and conditions ask of it, and the step and group builders.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

class ClosureGraph : public Adapter {
 public:
  ClosureGraph& child(NodeId parent, NodeId kid) {
    kids_[parent].push_back(kid);
    parents_[kid] = parent;
    return *this;
  }
  ClosureGraph& trait(NodeId node, std::string word) {
    traits_[node].push_back(std::move(word));
    return *this;
  }

  NodeId root() const override { return 1; }
  // Every hop from a node asks for its children once: the log is the hops' trail.
  std::vector<NodeId> children(NodeId node) const override {
    ++children_calls;
    hops_from.push_back(node);
    auto it = kids_.find(node);
    return it == kids_.end() ? std::vector<NodeId>{} : it->second;
  }
  std::optional<std::string> name(NodeId node) const override { return "n" + std::to_string(node); }
  std::optional<NodeId> parent(NodeId node) const override {
    auto it = parents_.find(node);
    return it == parents_.end() ? std::nullopt : std::optional<NodeId>(it->second);
  }
  std::vector<std::string> traits(NodeId node) const override {
    auto it = traits_.find(node);
    return it == traits_.end() ? std::vector<std::string>{} : it->second;
  }
  bool has_trait(NodeId node, std::string_view word) const override {
    ++trait_calls;
    auto it = traits_.find(node);
    if (it == traits_.end()) return false;
    for (const std::string& t : it->second) {
      if (t == word) return true;
    }
    return false;
  }
  // "::name" holds unless the rule says otherwise; each read is logged as "name@node".
  std::optional<Value> property(NodeId node, std::string_view name) const override {
    reads.push_back(std::string(name) + "@" + std::to_string(node));
    if (auto it = values.find(node); it != values.end()) return it->second;
    return Value::boolean(!rule || rule(std::string(name), node));
  }
  std::uint32_t quantifier_hint() const override {
    ++hint_calls;
    return hint;
  }

  std::uint32_t hint = 32;
  std::map<NodeId, Value> values;  // answered for any property of the node
  std::function<bool(const std::string& name, NodeId node)> rule;
  mutable std::vector<NodeId> hops_from;
  mutable std::vector<std::string> reads;
  mutable int children_calls = 0;
  mutable int trait_calls = 0;
  mutable int hint_calls = 0;

 private:
  std::map<NodeId, std::vector<NodeId>> kids_;
  std::map<NodeId, NodeId> parents_;
  std::map<NodeId, std::vector<std::string>> traits_;
};

// Nodes 1..n, each the only child of the one before.
inline ClosureGraph chain_source(NodeId n) {
  ClosureGraph source;
  for (NodeId i = 1; i < n; ++i) source.child(i, i + 1);
  return source;
}

inline Step child_hop() {
  PlainStep step;
  step.test.node = NameTestAny{};
  step.axis = Axis(AxisKind::Children);
  return Step{std::move(step)};
}

inline Step mark_step(std::optional<std::string> name) { return Step{MarkStep{std::move(name)}}; }

// One alternative of one step; more are added by the caller.
inline GroupStep group_of(Step step, std::int64_t min, std::optional<std::int64_t> max, Reach reach = Reach::None) {
  GroupStep group;
  group.min = min;
  group.max = max;
  group.reach = reach;
  group.alternatives.emplace_back();
  group.alternatives.back().push_back(std::move(step));
  return group;
}

// "::name" as a condition of the group.
inline void add_condition(GroupStep& group, std::string name = "ok") {
  group.predicates.push_back(StepFilter{StepFilterExpr{Predicate(PredicateTruth{test::property(std::move(name))})}});
}

inline PathRecord start_path(NodeId node) {
  PathRecord path;
  path.visited = {node};
  path.current = node;
  return path;
}

// A run frame for the length of a scope.
class FrameScope {
 public:
  explicit FrameScope(RunSettings settings = RunSettings{}) { push_run_frame(std::move(settings)); }
  ~FrameScope() { pop_run_frame(); }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;

  static RunSettings bound(std::uint64_t b) {
    RunSettings settings;
    settings.quantifier_bound = b;
    return settings;
  }
};

inline std::optional<std::string> run_error() { return current_frame().source_error; }

}  // namespace nilvo::testing
