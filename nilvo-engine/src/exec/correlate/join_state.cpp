/*
 * Backs each joined result with one immutable shared list, so the state of a nested evaluation
 * costs a handle per joined expression and not a copy of its nodes.
 */
#include "nilvo-engine/src/exec/correlate/join_state.hpp"

#include <utility>

namespace nilvo {

namespace {

const std::vector<std::uint64_t>& no_nodes() noexcept {
  // Static, so the reference handed out for a null handle stays valid after the call.
  static const std::vector<std::uint64_t> empty;
  return empty;
}

}  // namespace

JoinedNodes::JoinedNodes(std::vector<std::uint64_t> nodes)
    : nodes_(std::make_shared<const std::vector<std::uint64_t>>(std::move(nodes))) {}

JoinedNodes::JoinedNodes(std::initializer_list<std::uint64_t> nodes)
    : nodes_(std::make_shared<const std::vector<std::uint64_t>>(nodes)) {}

const std::vector<std::uint64_t>& JoinedNodes::nodes() const noexcept { return nodes_ ? *nodes_ : no_nodes(); }

JoinState inherited_join_state(const JoinState& incoming) {
  JoinState state;
  state.outer_flags = incoming.outer_flags;
  state.joined_results = incoming.joined_results;
  return state;
}

}  // namespace nilvo
