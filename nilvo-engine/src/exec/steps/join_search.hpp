#pragma once

// Whether a candidate satisfies a step's predicates; inside a join, the search
// for the first assignment of the join's positions under which they hold, which
// is recorded per node in `env.join->first_bindings` and never replaced.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/correlate/join_state.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <optional>
#include <span>
#include <vector>

namespace nilvo {

// `assignment` is the search stack, empty at the outer call; it comes back at
// its entry length. Predicates reach `eval_predicate` with `env.bound` set to
// the assignment under test. The positions are `env.join->joined_results`
// (none without a join state), optional where `outer_flags` holds 1.
bool filter_step_candidates(const Adapter& source, NodeId node, std::span<const Predicate* const> predicates,
                            EvalEnv env, std::vector<BoundNode>& assignment);

// Whether the predicate reads, anywhere inside it, a bound node "$$N" whose
// entry lies within the assignment and is empty. "$$0" reads the first entry;
// an entry beyond the assignment's end does not count.
bool predicate_mentions_empty_position(const Predicate& predicate, std::span<const BoundNode> assignment);

// The assignment recorded for the node, as the search wrote it; none when the
// node never passed a search with positions. `first_bindings` keeps each entry
// as two words, present (0 or 1) then node.
std::optional<std::vector<BoundNode>> recorded_binding(const JoinState& state, NodeId node);

// Records the assignment for the node unless one is recorded already (the
// first stays for the whole evaluation); true when it was recorded now.
bool record_first_binding(JoinState& state, NodeId node, std::span<const BoundNode> assignment);

}  // namespace nilvo
