#pragma once

// The evaluator's own pieces, for the files of this folder and their tests:
// the first context of an evaluation, the folding of duplicate capsae, the
// result flag, the counting shortcut, and the joins (a joined expression split
// into its query and its conditions, and the correlation that binds them).

#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nilvo {

// The first context of an evaluation: one capsa per path its branches reach.
// Branch by branch, start node by start node, path by path: a capsa at the
// path's node with its registers, marks and edges, the outer scope's captures
// (none at top level), and, for a projecting branch, the projected value
// sampled at the node with the running stage's ordinal. Duplicates are then
// merged (`merge_duplicate_capsae`). `outer` is null at top level.
Context evaluate_branches(std::span<const Branch> branches, const Adapter& source, NodeId start, JoinState& state,
                          const OperandScope* outer);

// `merge_duplicate_capsae` (eval.hpp) with the key text of a register value
// computed by `key_text`; tests use it to make two different long lists share
// one key text.
using RegisterKeyText = std::string (*)(const Value& value);
Context merge_duplicate_capsae_keyed(Context context, RegisterKeyText key_text);

// Whether a query's result items are values or nodes, read from the query as
// written. True when any branch projects; then each stage in order: "group"
// and "window" save the flag and set it, "ungroup" restores the saved one
// (false with none saved), a nav stage sets it to whether it projects, and
// while it is false push, select, filter and the keyed aggregates keep it
// false while every other stage makes it true.
bool result_is_values(const Query& query);

// The counting shortcut offered every query before it is evaluated, unless the
// run turns the fast paths off: for one branch whose whole pipeline is
// "@| count" without arguments, one capsa at the source's root holding the
// count the general evaluation gives. The source counts the last step when it
// can (`child_count`, reached through literal child steps naming one node each);
// else, outside any outer scope or enclosing join, a path of plain child and
// descendant steps with per-node predicates is walked by the general walk
// (its one frontier, without arrivals and, over a tree, without keys) and its
// distinct ends counted, with no capsa per end. A projection samples the
// counted nodes. None: the general path answers.
std::optional<EvalResult> count_fast_path(const Query& query, const Adapter& source, NodeId start,
                                          const JoinState& state, const OperandScope* outer);

// A joined expression taken apart into the query evaluated on its own and the
// conditions the correlation tests per driver item.
struct SplitJoin {
  Query query;
  std::vector<Predicate> conditions;  // branch order, then written order
};

// Only the final step of each branch gives conditions, and only a plain one.
// A condition is a non-positional filter that reads the item being joined
// anywhere inside it (as `refers_to_context` sees it) or a bound node ("$$N");
// every other filter stays in its step, in its order.
SplitJoin split_joined_expression(const Query& joined);

// Binding each capsa of an evaluation to its joined expressions: the first
// witness of each, in depth-first order, or none for an outer expression that
// has no witness.

// The nodes of the joined expression at absolute `position` worth testing for
// the capsa of `scope`, in that expression's order, each once: with a join key
// in the conditions (`find_join_key`), those whose key texts meet the probe's
// and those without a key text; else every node. The groups are built once
// per evaluation, position and key name, and kept in `state`.
JoinedNodes build_correlation_groups(const Adapter& source, const OperandScope& scope,
                                     std::span<const Predicate> conditions, JoinState& state, std::size_t position,
                                     std::span<const BoundNode> bindings);

// The scope a join condition is evaluated in: the driver's lists, no node of
// its own, the driver as its parent (so "_" reaches the served item).
OperandScope driver_condition_scope(const OperandScope& driver);

// The candidate bindings one item's search may try; past them the search
// records a source error naming the joined expression and drops the item.
inline constexpr std::uint64_t join_binding_limit = 10'000'000;
// The bound in force on this thread: `join_binding_limit` unless a test lowers it.
std::uint64_t join_binding_bound();
void set_join_binding_bound(std::uint64_t bound);

// Completes `bindings` (which holds the `inherited` positions) with one entry
// per condition list: candidates in order, each kept when its conditions hold
// in written order and the later lists can still be completed under it; an
// outer position takes none only after every candidate failed. True when
// complete; false with `bindings` as it came in. `driver` is the scope of the
// capsa being bound.
bool correlate_branches(const Adapter& source, const OperandScope& driver,
                        std::span<const std::vector<Predicate>> conditions, JoinState& state, std::size_t inherited,
                        std::vector<BoundNode>& bindings, bool* runaway = nullptr);

// The capsae that have a witness, in their order, each with its bindings in
// `bound`; the others are dropped. The context keeps its storage. `outer` is
// the evaluation's outer scope (null at top level).
Context correlate_step(Context context, std::size_t inherited, const Adapter& source,
                       std::span<const std::vector<Predicate>> conditions, JoinState& state,
                       const OperandScope* outer);

}  // namespace nilvo
