#pragma once

// A small graph source for the closure tests (child lists, labelled outgoing
// references, traits, a quantifier hint), the step and group builders, and
// stand-in evaluation services that count what they are asked.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/context.hpp"
#include "nilvo-engine/src/exec/steps/path_record.hpp"
#include "nilvo-engine/src/exec/steps/step_services.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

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
  ClosureGraph& link(NodeId from, std::string label, NodeId to) {
    links_[from].push_back(Link{std::move(label), to});
    return *this;
  }
  ClosureGraph& trait(NodeId node, std::string word) {
    traits_[node].push_back(std::move(word));
    return *this;
  }

  NodeId root() const override { return 1; }
  std::vector<NodeId> children(NodeId node) const override {
    ++children_calls;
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
  std::vector<Link> links(NodeId node) const override {
    ++links_calls;
    auto it = links_.find(node);
    return it == links_.end() ? std::vector<Link>{} : it->second;
  }
  std::uint32_t quantifier_hint() const override {
    ++hint_calls;
    return hint;
  }

  std::uint32_t hint = 32;
  mutable int children_calls = 0;
  mutable int links_calls = 0;
  mutable int trait_calls = 0;
  mutable int hint_calls = 0;

 private:
  std::map<NodeId, std::vector<NodeId>> kids_;
  std::map<NodeId, NodeId> parents_;
  std::map<NodeId, std::vector<Link>> links_;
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

inline Step link_hop() {
  PlainStep step;
  step.test.node = NameTestAny{};
  step.axis = Axis(AxisKind::LinksOut);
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

inline void add_condition(GroupStep& group) {
  group.predicates.push_back(StepFilter{StepFilterExpr{Predicate{}}});
}

inline PathRecord start_path(NodeId node) {
  PathRecord path;
  path.visited = {node};
  path.current = node;
  return path;
}

// What the stand-ins were asked.
struct ServiceLog {
  std::vector<NodeId> hops_from;        // the node of each hop evaluation
  std::vector<NodeId> predicates_at;    // the node of each predicate evaluation
  std::vector<NodeId> operands_at;
  std::vector<NodeId> subcontexts_at;
  std::vector<std::size_t> marks_seen;  // the mark count the hop was given
};

// The hop answers the children of the node for child steps and the targets of its
// references for reference steps; the predicate asks `condition`; the operand
// notes `operand_nodes` in the scratch collector and answers `operand_values`.
struct StandIns {
  ServiceLog log;
  std::function<bool(NodeId, EvalEnv)> condition = [](NodeId, EvalEnv) { return true; };
  std::vector<Value> operand_values;
  std::vector<NodeId> operand_nodes;
  SubcontextResult subcontext_result;

  StepServices services() {
    StepServices s;
    s.hop = [this](const Adapter& source, NodeId node, const PlainStep& step, EvalEnv, std::span<const Mark> marks,
                   std::span<const Register>, std::vector<NodeId>& out) {
      log.hops_from.push_back(node);
      log.marks_seen.push_back(marks.size());
      if (step.axis.kind == AxisKind::Children) {
        for (NodeId kid : source.children(node)) out.push_back(kid);
      } else if (step.axis.kind == AxisKind::LinksOut) {
        for (const Link& link : source.links(node)) out.push_back(link.node);
      }
    };
    s.predicate = [this](const Adapter&, NodeId node, const Predicate&, EvalEnv env) {
      log.predicates_at.push_back(node);
      return condition(node, env);
    };
    s.operand = [this](const Adapter&, NodeId node, const Expr&, EvalEnv) {
      log.operands_at.push_back(node);
      for (NodeId n : operand_nodes) note_sample_node(n);
      return operand_values;
    };
    s.subcontext = [this](const Adapter&, NodeId node, const Query&, EvalEnv) {
      log.subcontexts_at.push_back(node);
      return subcontext_result;
    };
    return s;
  }
};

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
