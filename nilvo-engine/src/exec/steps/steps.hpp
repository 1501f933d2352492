#pragma once

// Path steps: a path walked from one context node over the source's tree and
// references, and what a reached node answers as a value.
//
// A walk keeps a frontier of partial paths (registers, marks, the node, the
// edges it arrived by) and takes the path's elements in written order: a mark
// records the node, a push files a register, a hop replaces each path by one
// per node the hop reaches, a quantified group by the paths its rounds end on.
// A hop gathers the candidates of its axis, applies its node test (name,
// traits, leaf flag), then its parts in written order: positions select from
// the survivors so far, predicates hold through the join search when a join is
// in force. The frontier is de-duplicated after every element, so equal paths
// never multiply (over a tree source a hop that cannot reach a path twice is
// not keyed at all), and every list keeps the order the source gave.
// The paths a hop grows from one path share its registers and marks: the
// frontier holds a node id per path and runs of paths sharing one carriage; a
// mark or a push gives each path a carriage of its own. Over a tree source
// (`is_tree`) `//` walks without a cycle set, reading `children_view`s. A child
// hop's request is prepared once per frontier (`child_hop_plan`); a hop with
// nothing to test appends `children_named_into` straight to its list, which
// over a frontier without keys is the next frontier, and where no arrival is
// kept asks a whole run's children in one call (`children_of_each`); over a
// long frontier the source is told the next paths' nodes (`warm`). Nothing here
// throws: what a source cannot answer is empty or Null, and a walk that cannot
// go on records the run's source error and answers empty.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// A path walked from one context node: marks, hops, quantified groups and
// pushes, in order, over a frontier of partial paths that is de-duplicated after
// every element.

// One answer of the walk.
struct StepPath {
  std::vector<Register> registers;  // in push order; the walk merges their samples
  std::vector<Mark> marks;          // one per mark element passed
  NodeId node = 0;
  std::vector<PathEdge> edges;      // the distinct arrivals of the last hop or group
};

// The distinct ways the path can end, in frontier order; empty when it leads nowhere.
std::vector<StepPath> walk_step(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                                std::span<const Mark> marks, std::span<const Register> registers);

// The nodes of the walk's ends, one per end in frontier order, for a caller
// that reads nothing else of them; `distinct` when no node stands twice (no
// end took a register or a mark, so the ends differ by node alone). Over a
// tree source the ends' arrivals are not computed.
struct StepEnds {
  std::vector<NodeId> nodes;
  bool distinct = true;
};
StepEnds walk_step_ends(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                        std::span<const Mark> marks, std::span<const Register> registers);

// How many distinct nodes the walk reaches and the first `noted` of them in
// first-reached order, for a caller that counts (the count shortcut). Over a
// tree whose nodes host their own children, the child steps after the last
// other step are walked depth first a block of paths at a time, so no level's
// ends are held whole; a last descendant step from one path with nothing but
// its test is counted as its walk meets the ends; elsewhere the last hop's
// ends are taken by blocks where they cannot repeat.
struct CountedEnds {
  std::uint64_t count = 0;
  std::vector<NodeId> first;
};
CountedEnds count_step_ends(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                            std::size_t noted);

// The distinct ends of a walk of plain steps handed to `visit` in the order
// `walk_step_ends` gives them, for a caller that reads each end once and holds
// none: over a tree, the child steps after the last other step are walked a
// block at a time, as `count_step_ends` walks them, and each block's ends are
// visited while they are near. `visit` answers false to decline the rest.
// `all` when every end was visited, once. Otherwise `visit` has seen some
// ends and the caller starts over: with `ends`, the walk's ends as
// `walk_step_ends` gives them (the walk went on without `visit`); without,
// nothing was walked (steps not all plain, or the fast paths off).
struct VisitedEnds {
  bool all = false;
  std::optional<std::vector<NodeId>> ends;
};
VisitedEnds visit_step_ends(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                            const std::function<bool(std::span<const NodeId>)>& visit);

// The walk reduced to the nodes it reaches, once each, in first-reached order.
std::vector<NodeId> walk_step_to_nodes(std::span<const Step> elements, const Adapter& source, NodeId start, EvalEnv env,
                                       std::span<const Mark> marks, std::span<const Register> registers);

// The whole arbor of a source, as "=>" and "<--" without a scope search it:
// the root, every node below it in pre-order (the descendant walk, with its
// cycle guard), then the source's non-tree nodes, unchecked against the tree.
std::vector<NodeId> list_arbor_nodes(const Adapter& source);

// Where a path starts: the start nodes of a path anchor for one capsa.

// The current node, the source's root, or nodes of the marks in scope (by name
// the innermost of that name, by 1-based position from the outermost, the
// last, all, all of a name), or the nodes an expression names. Only the
// expression kind evaluates anything (`eval_operand` in `env`): inside a
// scratch collector whose gathering is dropped, giving ids without repeats that
// `is_attached` accepts. Nothing found is an empty list, never an error.
std::vector<NodeId> resolve_anchor(const Adapter& source, const Anchor& anchor, NodeId current, EvalEnv env,
                                   std::span<const Mark> marks);

// What a push in a path files: one register holding the value of its body,
// evaluated at the node the path stands on.

// The body sees `edge` (null: none) as the edge in scope and nothing else of the
// path. An expression is folded into one value and the nodes it read become the
// sample; a sub-query answers its value, reached nodes and part list itself.
// Failures are the evaluators' own and leave what they answered (Null at worst).
Register push_register(const Adapter& source, const ExprPushStep& push, NodeId node, const PathEdge* edge, EvalEnv env);

// A step's name test applied to a label, and to a node of a source.

// A literal is compared byte for byte, a glob must match the whole label, a
// regular expression matches when found anywhere in it (unless the pattern
// anchors itself); both wildcards match every label.
bool name_matches_pattern(const NameTest& test, std::string_view label);

// Wildcards match without asking the source, unlabelled nodes too. A literal
// is one `name_is` call (every source answers it, most from their own index);
// a glob or a regular expression reads `name`, and an unlabelled node fails.
bool node_name_matches(const Adapter& source, NodeId node, const NameTest& test);

// A step's positional parts.

// The zero-based run [begin, end) that a part selects of a list of `length`:
// positions from 1, negative ones from the end (-1 the last), both range bounds
// included and clamped to the list; a range without start starts at the first,
// one whose end is 0 is empty. The whole list for a part that is not positional.
struct PositionWindow {
  std::size_t begin = 0;
  std::size_t end = 0;
};
PositionWindow position_window(std::size_t length, const StepFilter& part);

// Whether a candidate satisfies a step's predicates; inside a join, the search
// for the first assignment of the join's positions under which they hold, which
// is recorded per node in `env.join->first_bindings` and never replaced.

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

// How a query turns a reached node into a value: a property ("::name", the
// node's text for a bare "::"), core metadata (":::key") or the source's own
// metadata ("::::key").

// Never fails: whatever the source does not answer is Null. A property wins
// over metadata of the same name; the metadata is asked only when the
// property gives nothing and the source lists the name in `metadata_names`.
Value eval_projection(const Adapter& source, NodeId node, const Projection& projection);

// The same read as a view where the source keeps the value (a property
// projection only; none elsewhere, and where the source answers none), and
// the Value a view stands for (Null for none). `eval_projection` reads the
// view first with the fast paths on; `viewed_projection` always (for a caller
// on a fast path already), `projection_value` never (for one that has had the
// view's none).
ScalarView projection_scalar(const Adapter& source, NodeId node, const Projection& projection);
Value scalar_view_value(const ScalarView& view);
Value viewed_projection(const Adapter& source, NodeId node, const Projection& projection);
Value projection_value(const Adapter& source, NodeId node, const Projection& projection);

// The built-in attributes every node of every source answers, read in a query
// as ":::" and a name: its id, label, position, depth, paths, neighbour counts
// and origins, computed from the source's tree operations and origin records.

// The answer for one of the 31 names (matched exactly), possibly Null; none for
// any other text. Origin records are read only for the origin names.
std::optional<Value> core_metadata(const Adapter& source, NodeId node, std::string_view name);

// The text under which a value takes part in path keys (and in the keys that
// fold duplicate capsae): its display text, or
// for a list of more than 15 elements "@list:{count}:{16 hex digits}".
std::string display_key_text(const Value& value);

}  // namespace nilvo
