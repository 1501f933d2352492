#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

StepCandidateTest step_candidate_test(const Adapter& source, NodeId context, const PlainStep& step, EvalEnv env,
                                      std::span<const Mark> marks, std::span<const Register> registers) {
  StepCandidateTest test;
  test.source = &source;
  test.context = context;
  test.kind = step.axis.kind;
  test.env = env;
  test.marks = marks;
  test.registers = registers;
  if (step.axis.kind == AxisKind::Resolve) {
    if (step.axis.property) {
      test.property = *step.axis.property;
    } else if (std::optional<std::string> own = source.reference_property(context)) {
      test.property = std::move(*own);
    }
  } else if (step.axis.kind == AxisKind::ValueMatch) {
    test.property = step.axis.property.value_or("");
    test.target_property = step.axis.target;
  }
  return test;
}

StepCandidateTest child_walk_test(const Adapter& source, NodeId context, EvalEnv env) {
  StepCandidateTest test;
  test.source = &source;
  test.context = context;
  test.role = CandidateRole::child_walk;
  test.env = EvalEnv{env.join, {}, env.scope};
  return test;
}

PathEdge candidate_edge(const StepCandidateTest& test, NodeId candidate) {
  const Adapter& source = *test.source;
  if (test.role == CandidateRole::child_walk) {
    return PathEdge{"[child]", source.parent(candidate).value_or(candidate), candidate};
  }
  switch (test.kind) {
    case AxisKind::Children:
      return PathEdge{"[child]", test.context, candidate};
    case AxisKind::Descendants:
    case AxisKind::WholeArbor:
      return PathEdge{"[child]", source.parent(candidate).value_or(test.context), candidate};
    case AxisKind::Parent:
      return PathEdge{"[parent]", test.context, candidate};
    case AxisKind::Ancestors: {
      NodeId from = test.context;
      if (test.ancestors != nullptr) {
        if (auto it = test.ancestors->find(candidate); it != test.ancestors->end()) from = it->second;
      }
      return PathEdge{"[parent]", from, candidate};
    }
    case AxisKind::NextSibling:
    case AxisKind::FollowingSiblings:
      return PathEdge{"[next]", test.context, candidate};
    case AxisKind::PrevSibling:
    case AxisKind::PrecedingSiblings:
      return PathEdge{"[prev]", test.context, candidate};
    case AxisKind::Resolve:
      return PathEdge{reference_label(source, test.context, test.property), test.context, candidate};
    case AxisKind::ValueMatch:
      return PathEdge{test.property + "=" + test.target_property, test.context, candidate};
    case AxisKind::LinksOut:
    case AxisKind::LinksIn:
    case AxisKind::LinksBoth:
    case AxisKind::ReverseResolve:
      // These kinds hand in their labelled forms; a bare node has no label to carry.
      break;
  }
  return PathEdge{std::string(), test.context, candidate};
}

PathEdge candidate_edge(const StepCandidateTest& test, const Link& candidate) {
  if (test.kind == AxisKind::LinksIn) return PathEdge{candidate.label, candidate.node, test.context};
  return PathEdge{candidate.label, test.context, candidate.node};
}

PathEdge candidate_edge(const StepCandidateTest& test, const DirectedLink& candidate) {
  if (candidate.outgoing) return PathEdge{candidate.label, test.context, candidate.node};
  return PathEdge{candidate.label, candidate.node, test.context};
}

PathEdge candidate_edge(const StepCandidateTest& test, const ReferringPair& candidate) {
  return PathEdge{reference_label(*test.source, candidate.node, candidate.property), candidate.node, test.context};
}

OperandScope condition_scope(const StepCandidateTest& test, const PathEdge& edge) {
  // Steps nested in a predicate take the enclosing scope as theirs: this one
  // has no capsa, only what the path carries and the edge under test.
  OperandScope scope;
  scope.registers = test.registers;
  scope.marks = test.marks;
  scope.edge_label = &edge;
  scope.outer = test.env.scope;
  return scope;
}

bool condition_run_test(const StepCandidateTest& test, NodeId node, const PathEdge& edge) {
  const OperandScope scope = condition_scope(test, edge);
  if (!test.env.bound.empty()) {
    const EvalEnv env{test.env.join, test.env.bound, &scope};
    for (const Predicate* predicate : test.run) {
      if (!eval_predicate(*test.source, node, *predicate, env)) return false;
    }
    return true;
  }
  std::vector<BoundNode> assignment;
  return filter_step_candidates(*test.source, node, test.run, EvalEnv{test.env.join, {}, &scope}, assignment);
}

bool test_step_candidate(const StepCandidateTest& test, NodeId candidate) {
  return condition_run_test(test, candidate, candidate_edge(test, candidate));
}

bool test_step_candidate(const StepCandidateTest& test, const DepthPair& candidate) {
  return condition_run_test(test, candidate.node, candidate_edge(test, candidate.node));
}

bool test_step_candidate(const StepCandidateTest& test, const Link& candidate) {
  return condition_run_test(test, candidate.node, candidate_edge(test, candidate));
}

bool test_step_candidate(const StepCandidateTest& test, const DirectedLink& candidate) {
  return condition_run_test(test, candidate.node, candidate_edge(test, candidate));
}

bool test_step_candidate(const StepCandidateTest& test, const ReferringPair& candidate) {
  return condition_run_test(test, candidate.node, candidate_edge(test, candidate));
}

namespace {

// Positions are signed 64-bit; the sums below are ordered so that none can
// overflow, whatever the written numbers.
PositionWindow index_window(std::int64_t length, std::int64_t n) {
  if (n > 0) {
    if (n > length) return {};
    return {static_cast<std::size_t>(n - 1), static_cast<std::size_t>(n)};
  }
  if (n == 0 || n < -length) return {};
  const std::int64_t at = length + n;
  return {static_cast<std::size_t>(at), static_cast<std::size_t>(at + 1)};
}

PositionWindow range_window(std::int64_t length, std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
  std::int64_t begin = 0;
  if (from && *from > 0) {
    begin = std::min(*from - 1, length);
  } else if (from && *from < 0) {
    begin = *from < -length ? 0 : length + *from;
  }
  std::int64_t end = length;
  if (to) {
    if (*to == 0) return {};
    if (*to > 0) {
      end = std::min(*to, length);
    } else {
      end = *to < -length ? 0 : length + *to + 1;
    }
  }
  if (begin >= end) return {};
  return {static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
}

template <class T>
std::vector<T> select_window(std::vector<T> list, const StepFilter& part) {
  const PositionWindow window = position_window(list.size(), part);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(window.end), list.end());
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(window.begin));
  return list;
}

void release(NodeId&) {}
void release(DepthPair&) {}
void release(Link& item) { std::string().swap(item.label); }
void release(DirectedLink& item) { std::string().swap(item.label); }
void release(ReferringPair& item) { std::string().swap(item.property); }

template <class T>
void retain(std::vector<T>& list, const StepCandidateTest& test) {
  std::size_t write = 0;
  for (std::size_t read = 0; read < list.size(); ++read) {
    if (test_step_candidate(test, list[read])) {
      if (write != read) list[write] = std::move(list[read]);
      ++write;
    } else {
      release(list[read]);
    }
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(write), list.end());
}

// A compiled run reads nothing of the candidate's edge: bare nodes and pairs only.
template <class T>
bool retain_compiled(std::vector<T>& list, const StepCandidateTest& test) {
  if constexpr (std::is_same_v<T, NodeId> || std::is_same_v<T, DepthPair>) {
    const std::optional<ConditionRun> compiled = ConditionRun::compile(test.run, test);
    if (!compiled) return false;
    std::erase_if(list, [&](const T& item) {
      if constexpr (std::is_same_v<T, NodeId>) return !compiled->holds(*test.source, item);
      else return !compiled->holds(*test.source, item.node);
    });
    return true;
  } else {
    return false;
  }
}

template <class T>
void apply_parts(std::vector<T>& list, std::span<const StepFilter> parts, StepCandidateTest test) {
  std::vector<const Predicate*> run;
  std::size_t i = 0;
  while (i < parts.size()) {
    if (!std::holds_alternative<StepFilterExpr>(parts[i].node)) {
      // An index or a range selects; a part of another kind leaves the list.
      list = select_window(std::move(list), parts[i]);
      ++i;
      continue;
    }
    run.clear();
    for (; i < parts.size(); ++i) {
      const auto* predicate = std::get_if<StepFilterExpr>(&parts[i].node);
      if (predicate == nullptr) break;
      run.push_back(&predicate->predicate);
    }
    test.run = run;
    if (!retain_compiled(list, test)) retain(list, test);
  }
}

}  // namespace

PositionWindow position_window(std::size_t length, const StepFilter& part) {
  // No list holds more than INT64_MAX elements; the clamp keeps the casts exact.
  const auto signed_length =
      static_cast<std::int64_t>(std::min<std::size_t>(length, std::numeric_limits<std::int64_t>::max()));
  if (const auto* index = std::get_if<StepFilterIndex>(&part.node)) return index_window(signed_length, index->value);
  if (const auto* range = std::get_if<StepFilterRange>(&part.node)) {
    return range_window(signed_length, range->from, range->to);
  }
  return {0, length};
}

std::vector<NodeId> select_by_position(std::vector<NodeId> list, const StepFilter& part) {
  return select_window(std::move(list), part);
}
std::vector<DepthPair> select_by_position(std::vector<DepthPair> list, const StepFilter& part) {
  return select_window(std::move(list), part);
}
std::vector<Link> select_by_position(std::vector<Link> list, const StepFilter& part) {
  return select_window(std::move(list), part);
}
std::vector<DirectedLink> select_by_position(std::vector<DirectedLink> list, const StepFilter& part) {
  return select_window(std::move(list), part);
}
std::vector<ReferringPair> select_by_position(std::vector<ReferringPair> list, const StepFilter& part) {
  return select_window(std::move(list), part);
}

void retain_step_candidates(std::vector<NodeId>& list, const StepCandidateTest& test) { retain(list, test); }
void retain_step_candidates(std::vector<DepthPair>& list, const StepCandidateTest& test) { retain(list, test); }
void retain_reference_candidates(std::vector<Link>& list, const StepCandidateTest& test) { retain(list, test); }
void retain_reference_candidates(std::vector<DirectedLink>& list, const StepCandidateTest& test) {
  retain(list, test);
}
void retain_reference_candidates(std::vector<ReferringPair>& list, const StepCandidateTest& test) {
  retain(list, test);
}

void apply_step_parts(std::vector<NodeId>& list, std::span<const StepFilter> parts, StepCandidateTest test) {
  apply_parts(list, parts, std::move(test));
}
void apply_step_parts(std::vector<DepthPair>& list, std::span<const StepFilter> parts, StepCandidateTest test) {
  apply_parts(list, parts, std::move(test));
}
void apply_step_parts(std::vector<Link>& list, std::span<const StepFilter> parts, StepCandidateTest test) {
  apply_parts(list, parts, std::move(test));
}
void apply_step_parts(std::vector<DirectedLink>& list, std::span<const StepFilter> parts, StepCandidateTest test) {
  apply_parts(list, parts, std::move(test));
}
void apply_step_parts(std::vector<ReferringPair>& list, std::span<const StepFilter> parts, StepCandidateTest test) {
  apply_parts(list, parts, std::move(test));
}

std::vector<NodeId> filter_by_hop_predicates(const Adapter& source, std::vector<NodeId> nodes, const PlainStep& hop,
                                             EvalEnv env, std::span<const Mark> marks,
                                             std::span<const Register> registers) {
  if (hop.predicates.empty()) return nodes;
  StepCandidateTest test;
  test.source = &source;
  test.role = CandidateRole::child_walk;
  test.env = env;
  test.marks = marks;
  test.registers = registers;
  apply_step_parts(nodes, hop.predicates, std::move(test));
  return nodes;
}

}  // namespace nilvo
