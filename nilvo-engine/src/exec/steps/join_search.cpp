#include "nilvo-engine/src/exec/steps/steps.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

// The memo is borrowed only for one lookup or one insertion, never while a
// predicate runs, so a nested search over the same state cannot collide with
// an outer one. Debug builds check that no borrow is ever taken twice.
class MemoBorrow {
 public:
  explicit MemoBorrow([[maybe_unused]] const JoinState& state) {
#ifndef NDEBUG
    assert(borrowed_ != &state && "first_bindings borrowed twice");
    previous_ = borrowed_;
    borrowed_ = &state;
#endif
  }
  ~MemoBorrow() {
#ifndef NDEBUG
    borrowed_ = previous_;
#endif
  }
  MemoBorrow(const MemoBorrow&) = delete;
  MemoBorrow& operator=(const MemoBorrow&) = delete;

 private:
#ifndef NDEBUG
  static thread_local const JoinState* borrowed_;
  const JoinState* previous_ = nullptr;
#endif
};

#ifndef NDEBUG
thread_local const JoinState* MemoBorrow::borrowed_ = nullptr;
#endif

class EmptyPositionReads final : public TreeVisitor {
 public:
  explicit EmptyPositionReads(std::span<const BoundNode> assignment) : assignment_(assignment) {}

  bool found = false;

  WalkStep visit(const TreeNode& node) override {
    const auto* const* expr = std::get_if<const Expr*>(&node.node);
    if (expr == nullptr) return WalkStep::Enter;
    const auto* context = std::get_if<ExprContext>(&(*expr)->node);
    if (context == nullptr || !context->level || *context->level < 0) return WalkStep::Enter;
    const std::uint64_t level = static_cast<std::uint64_t>(*context->level);
    const std::uint64_t index = level == 0 ? 0 : level - 1;
    if (index < assignment_.size() && !assignment_[index].present) {
      found = true;
      return WalkStep::Stop;
    }
    return WalkStep::Enter;
  }

 private:
  std::span<const BoundNode> assignment_;
};

// Per open position, the next choice: a candidate's index, then the empty
// choice. A few positions live inline; a correlation of many takes the heap.
class Cursors {
 public:
  explicit Cursors(std::size_t count) {
    if (count > inline_.size()) heap_ = std::make_unique<std::size_t[]>(count);
  }
  std::size_t& operator[](std::size_t i) noexcept { return heap_ ? heap_[i] : inline_[i]; }

 private:
  std::array<std::size_t, 8> inline_{};
  std::unique_ptr<std::size_t[]> heap_;
};

struct Search {
  const Adapter& source;
  NodeId node;
  std::span<const Predicate* const> predicates;
  EvalEnv env;
  std::size_t positions;

  // Every predicate that does not read an empty position holds under the
  // complete assignment; the first binding is recorded after the last one.
  bool complete(std::span<const BoundNode> assignment) const {
    const EvalEnv bound_env{env.join, assignment, env.scope};
    for (const Predicate* predicate : predicates) {
      if (predicate_mentions_empty_position(*predicate, assignment)) continue;
      if (!eval_predicate(source, node, *predicate, bound_env)) return false;
    }
    if (positions == 0) return true;
    record_first_binding(*env.join, node, assignment);
    return true;
  }

  bool optional_at(std::size_t position) const {
    const std::vector<std::uint8_t>& flags = env.join->outer_flags;
    return position < flags.size() && flags[position] == 1;
  }
};

}  // namespace

bool predicate_mentions_empty_position(const Predicate& predicate, std::span<const BoundNode> assignment) {
  bool any_empty = false;
  for (const BoundNode& entry : assignment) {
    if (!entry.present) {
      any_empty = true;
      break;
    }
  }
  if (!any_empty) return false;
  EmptyPositionReads visitor(assignment);
  walk_tree(TreeNode{&predicate}, visitor);
  return visitor.found;
}

bool filter_step_candidates(const Adapter& source, NodeId node, std::span<const Predicate* const> predicates,
                            EvalEnv env, std::vector<BoundNode>& assignment) {
  const std::size_t positions = env.join ? env.join->joined_results.size() : 0;
  const Search search{source, node, predicates, env, positions};
  const std::size_t entry = assignment.size();
  if (entry >= positions) return search.complete(assignment);

  // Depth first over the open positions, without recursion: a correlation may
  // join any number of queries. Candidates in list order, then the empty choice
  // of an optional position; the first complete assignment that holds wins.
  assignment.reserve(positions);
  Cursors cursors(positions - entry);
  cursors[0] = 0;
  std::size_t position = entry;
  for (;;) {
    const std::vector<std::uint64_t>& candidates = env.join->joined_results[position];
    std::size_t& next = cursors[position - entry];
    if (next < candidates.size()) {
      assignment.push_back(BoundNode{true, candidates[next]});
    } else if (next == candidates.size() && search.optional_at(position)) {
      assignment.push_back(BoundNode{false, 0});
    } else {
      // This position is exhausted: the one before it tries its next choice.
      if (position == entry) return false;
      --position;
      assignment.pop_back();
      continue;
    }
    ++next;
    if (assignment.size() < positions) {
      ++position;
      cursors[position - entry] = 0;
      continue;
    }
    const bool holds = search.complete(assignment);
    assignment.pop_back();
    if (holds) {
      assignment.resize(entry);
      return true;
    }
  }
}

std::optional<std::vector<BoundNode>> recorded_binding(const JoinState& state, NodeId node) {
  const MemoBorrow borrow(state);
  const auto it = state.first_bindings.find(node);
  if (it == state.first_bindings.end()) return std::nullopt;
  const std::vector<std::uint64_t>& words = it->second;
  std::vector<BoundNode> out;
  out.reserve(words.size() / 2);
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) out.push_back(BoundNode{words[i] != 0, words[i + 1]});
  return out;
}

bool record_first_binding(JoinState& state, NodeId node, std::span<const BoundNode> assignment) {
  const MemoBorrow borrow(state);
  if (state.first_bindings.contains(node)) return false;
  std::vector<std::uint64_t> words;
  words.reserve(assignment.size() * 2);
  for (const BoundNode& entry : assignment) {
    words.push_back(entry.present ? 1 : 0);
    words.push_back(entry.present ? entry.node : 0);
  }
  state.first_bindings.emplace(node, std::move(words));
  return true;
}

}  // namespace nilvo
