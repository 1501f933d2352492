#pragma once

// Binding each capsa of an evaluation to its joined expressions: the first
// witness of each, in depth-first order, or none for an outer expression that
// has no witness.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/correlate/join_state.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace nilvo {

// The nodes of the joined expression at absolute `position` worth testing for
// the capsa of `scope`, in that expression's order. So far every node: the
// search tests every condition on every candidate, so narrowing only saves work.
JoinedNodes build_correlation_groups(const Adapter& source, const OperandScope& scope,
                                     std::span<const Predicate> conditions, const JoinState& state,
                                     std::size_t position, std::span<const BoundNode> bindings);

// Completes `bindings` (which holds the `inherited` positions) with one entry
// per condition list: candidates in order, each kept when its conditions hold
// in written order and the later lists can still be completed under it; an
// outer position takes none only after every candidate failed. True when
// complete; false with `bindings` as it came in. `driver` is the scope of the
// capsa being bound.
bool correlate_branches(const Adapter& source, const OperandScope& driver,
                        std::span<const std::vector<Predicate>> conditions, JoinState& state, std::size_t inherited,
                        std::vector<BoundNode>& bindings);

// The capsae that have a witness, in their order, each with its bindings in
// `bound`; the others are dropped. The context keeps its storage. `outer` is
// the evaluation's outer scope (null at top level).
Context correlate_step(Context context, std::size_t inherited, const Adapter& source,
                       std::span<const std::vector<Predicate>> conditions, JoinState& state,
                       const OperandScope* outer);

}  // namespace nilvo
