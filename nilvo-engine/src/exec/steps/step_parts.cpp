#include "nilvo-engine/src/exec/steps/step_parts.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace nilvo {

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
    retain(list, test);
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
