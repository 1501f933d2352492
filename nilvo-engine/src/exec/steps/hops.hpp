#pragma once

// The pieces of a hop, for the files of this folder and their tests: the
// candidates of each axis and the edge each is reached by, the node test and
// the step's parts applied to them, the downward hops and their descendant
// walk, the partial paths of quantified groups, and the tree readings behind
// the core metadata.

#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/identity/identity.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {

// The labelled edge of one hop of a path step: "[child]", "[parent]", "[next]",
// "[prev]", a reference's label, "ref", "a=b".

// None when the hop has no labelled edge (an unlabelled reference). A resolution
// arrives by the reference's own label, as its predicates see it; "ref" only on a
// source that names no reference property for the node.
std::optional<PathEdge> hop_edge(const Adapter& source, NodeId current, const PlainStep& step, NodeId reached);

// The label a source gives a reference through the property, else the property's name.
std::string reference_label(const Adapter& source, NodeId node, const std::string& property);

// How an edge hop ("->", "<-", "--") lists one direction's references, reduced
// to the entry for `reached`: without a label selection the first entry to it
// whose label passes the name test; with one, the node's first label when every
// label group holds for the labels of all its entries. None when no entry
// qualifies or the qualifying label is empty.
std::optional<std::string_view> hop_reference_label(std::span<const Link> references, const PlainStep& step,
                                                    NodeId reached);

// Whether every label group of an edge hop's label selection holds for the
// labels of the edges to one node: a group holds when one of its alternatives
// does; a plain alternative when some label passes its test, a negated one
// when none does.
bool label_groups_hold(std::span<const std::string_view> labels, const PlainStep& step);

// The edges an edge hop takes of one direction's list, in edge order. Without
// a label selection, every edge whose label passes the name test (two edges to
// one node stay two); with one, each node once, labelled by its first edge,
// when the selection holds for the labels of all its edges.
std::vector<Link> select_edges_by_label(std::span<const Link> edges, const PlainStep& step);

// Each ancestor of `context` with the node just below it on the climb: the
// parent maps to `context`, the grandparent to the parent, and so on. The climb
// stops at the top, or at a node met before (a source whose parents form a
// cycle).
using AncestorMap = std::unordered_map<NodeId, NodeId, KeyedWordHash>;
AncestorMap ancestor_map_of(const Adapter& source, NodeId context);

// The candidates of "\\": every ancestor of `context` that passes the step's
// node test, nearest first, with its distance (1 for the parent), and in
// `below` the node under each on the climb. A parent met a second time stops
// the climb there with one recorded source error.
void climb_ancestors(const Adapter& source, NodeId context, const PlainStep& step, AncestorMap& below,
                     std::vector<DepthPair>& out);

// The test of one run of a step's predicates on one candidate: the edge by which
// the candidate was reached is put in the predicates' scope, then the run holds
// in order under the binding in force, or through the join search when none is.

// A reference of "--": its label, the other end, and whether it is one of the
// context node's outgoing references (else an incoming one).
struct DirectedLink {
  std::string label;
  NodeId node = 0;
  bool outgoing = false;

  friend bool operator==(const DirectedLink&, const DirectedLink&) = default;
};

// A candidate of "<--": the referring node and the property it refers through.
struct ReferringPair {
  NodeId node = 0;
  std::string property;

  friend bool operator==(const ReferringPair&, const ReferringPair&) = default;
};

// Which edge a candidate carries: the step's axis, or the evaluation driver's
// child walk, whose parentless candidates are their own edge's start.
enum class CandidateRole : std::uint8_t { step = 0, child_walk = 1 };

// What the test of one run over one context node holds; all but the two
// property names borrowed from the step.
struct StepCandidateTest {
  const Adapter* source = nullptr;
  NodeId context = 0;
  CandidateRole role = CandidateRole::step;
  AxisKind kind = AxisKind::Children;
  const AncestorMap* ancestors = nullptr;  // "\\": the node below each ancestor
  std::string property;                    // "-->": the property followed; "=>": the left name
  std::string target_property;             // "=>": the right name
  EvalEnv env;                             // `scope` is the enclosing one; `bound` the binding in force
  std::span<const Mark> marks;
  std::span<const Register> registers;
  std::span<const Predicate* const> run;
};

// The test for a step from `context`, with an empty run. For "-->" the
// property is the step's, else the source's `reference_property` of the
// context (empty when it has none; such a step has no candidates).
StepCandidateTest step_candidate_test(const Adapter& source, NodeId context, const PlainStep& step, EvalEnv env,
                                      std::span<const Mark> marks, std::span<const Register> registers);

// The test of the driver's child walk: no marks, registers or binding in force.
StepCandidateTest child_walk_test(const Adapter& source, NodeId context, EvalEnv env);

// The edge a candidate of each form was reached by, as the predicates see it.
// A bare node or a (node, count) pair serves the structural kinds, "-->" and
// "=>"; the labelled forms serve the reference kinds.
PathEdge candidate_edge(const StepCandidateTest& test, NodeId candidate);
PathEdge candidate_edge(const StepCandidateTest& test, const Link& candidate);
PathEdge candidate_edge(const StepCandidateTest& test, const DirectedLink& candidate);
PathEdge candidate_edge(const StepCandidateTest& test, const ReferringPair& candidate);

// The scope the run's predicates see for a candidate reached by `edge`
// (borrowed): no ordinal or node of its own, the test's marks and registers,
// the edge, and the enclosing scope as its outer one.
OperandScope condition_scope(const StepCandidateTest& test, const PathEdge& edge);

// Whether every predicate of the run holds on the node in that scope. With a
// binding in force the run is evaluated in order; otherwise through
// `filter_step_candidates`.
bool condition_run_test(const StepCandidateTest& test, NodeId node, const PathEdge& edge);

// `candidate_edge`, then `condition_run_test` on the candidate's node.
bool test_step_candidate(const StepCandidateTest& test, NodeId candidate);
bool test_step_candidate(const StepCandidateTest& test, const DepthPair& candidate);
bool test_step_candidate(const StepCandidateTest& test, const Link& candidate);
bool test_step_candidate(const StepCandidateTest& test, const DirectedLink& candidate);
bool test_step_candidate(const StepCandidateTest& test, const ReferringPair& candidate);

// The node test of a path step: its name test, its trait groups, its childless
// flag, in that order, each asked of the source only when the earlier passed.

// The trait groups (`node_traits_match`), then the childless flag; the name is
// taken as matched. Children are asked only for a childless step whose traits held.
bool node_passes_step_filters(const Adapter& source, NodeId node, const PlainStep& step);

// The whole test: `node_name_matches` first, so a refused name costs no trait
// or child lookup.
bool node_passes_step_test(const Adapter& source, NodeId node, const PlainStep& step);

// The same, for a caller that already holds the node's children (a walk that
// descends anyway): they answer the childless flag without a second lookup.
bool node_passes_step_test(const Adapter& source, NodeId node, const PlainStep& step,
                           std::span<const NodeId> children);

// The node test applied to a step's gathered candidates before its predicates
// and positions: reference pairs of one direction, references of both
// directions pulled one survivor at a time, and child candidates. Every filter
// works in place and keeps the survivors in the order they came.

// Keeps the pairs whose target passes the trait groups and the childless flag;
// the label is tested elsewhere (it is the reference's, not the node's name).
void retain_reference_pairs(const Adapter& source, const PlainStep& step, std::vector<Link>& pairs);

// A position in one borrowed reference list, and which side its survivors come from.
struct DirectedLinkCursor {
  std::span<const Link> links;
  bool outgoing = true;
  std::size_t next = 0;
};

// The next pair of the cursor's list whose target passes, with its side; none
// once the list is exhausted.
std::optional<DirectedLink> next_directed_reference(DirectedLinkCursor& cursor, const Adapter& source,
                                                    const PlainStep& step);

// The survivors of both lists in one pass, outgoing first: a target reached both
// ways stands twice, its outgoing occurrence first.
std::vector<DirectedLink> collect_directed_references(const Adapter& source, const PlainStep& step,
                                                      std::span<const Link> outgoing, std::span<const Link> incoming);

// The targets, in order, for after the step's predicates and positions ran.
void append_reference_targets(std::span<const Link> survivors, std::vector<NodeId>& out);
void append_reference_targets(std::span<const DirectedLink> survivors, std::vector<NodeId>& out);

// Candidates from a lookup by literal name, which already matched the name:
// the trait groups and the childless flag only.
void retain_child_candidates(const Adapter& source, const PlainStep& step, std::vector<NodeId>& candidates);
void retain_child_candidates(const Adapter& source, const PlainStep& step, std::vector<DepthPair>& candidates);

// Whether the retains below keep every candidate (no trait group, no leaf
// flag, and for the named form a "*" or "." test): the source is asked nothing.
bool step_filters_keep_all(const PlainStep& step);
bool step_test_keeps_all(const PlainStep& step);

// Candidates of any other name test: the whole node test.
void retain_named_child_candidates(const Adapter& source, const PlainStep& step, std::vector<NodeId>& candidates);
void retain_named_child_candidates(const Adapter& source, const PlainStep& step,
                                   std::vector<DepthPair>& candidates);

// Small candidate lists gathered before a step tests or returns them: marks of
// one name, the one node a parent or sibling step reaches, a step's predicate
// parts, and the references whose label passes the step's name test.

// The nodes of the marks named exactly `name`, oldest first; unnamed marks never match.
std::vector<std::uint64_t> marks_named(std::span<const Mark> marks, std::string_view name);

// The node a parent, next-sibling or previous-sibling step reaches, when there
// is one and it passes the step's node test; the step's parts are the caller's.
std::vector<NodeId> single_step_candidate(const Adapter& source, std::optional<NodeId> node, const PlainStep& step);

// The predicates of the step's parts in written order; positions are left out,
// as they mean nothing when one node is tested against a whole step.
std::vector<const Predicate*> step_predicate_parts(std::span<const StepFilter> parts);

// Copies of the references whose label passes the step's name test, in order.
std::vector<Link> references_matching_name(std::span<const Link> references, const PlainStep& step);

// The one-node axes: "\" (the parent), ">" (the next sibling), "<" (the
// previous sibling). Each reaches at most one node, which the step's node test
// then admits or refuses; the step's parts are the caller's.

// The node the axis reaches from `node`: the parent, or the neighbour of the
// node's first occurrence in its parent's child list (the run's cached list).
// None from the root, past either end of the list, for a node its parent does
// not list, and for every other axis.
std::optional<NodeId> near_step_target(const Adapter& source, NodeId node, AxisKind kind);

// That node when it passes the step's node test, else nothing.
std::vector<NodeId> near_step_candidates(const Adapter& source, NodeId node, const PlainStep& step);

// The candidates of "<--" when the source itself lists the nodes that refer to
// the start node: each referrer that passes the step's trait groups and
// childless flag, with the property it refers through.

// In the source's order, repeats and the start node itself kept. The property
// is the one the step names ("::*" names none), else the first of the source's
// `link_properties` from the referrer to `start`, else "ref". The step's name
// test is not applied: a referrer is not chosen by its name.
std::vector<ReferringPair> referrer_edges(const Adapter& source, const PlainStep& step, NodeId start,
                                          std::span<const NodeId> referrers);

// A step's parts after its own tests, in written order: a positional part
// selects from the candidates that survived the parts before it; each maximal
// run of predicate parts is one in-place pass of the step candidate test; a
// part of another kind changes nothing. Every filter keeps the order.

// The elements in the part's window, in order, in the list's own storage.
std::vector<NodeId> select_by_position(std::vector<NodeId> list, const StepFilter& part);
std::vector<DepthPair> select_by_position(std::vector<DepthPair> list, const StepFilter& part);
std::vector<Link> select_by_position(std::vector<Link> list, const StepFilter& part);
std::vector<DirectedLink> select_by_position(std::vector<DirectedLink> list, const StepFilter& part);
std::vector<ReferringPair> select_by_position(std::vector<ReferringPair> list, const StepFilter& part);

// Keeps the candidates the test (with its run) passes, asked once each in list
// order; a rejected candidate's texts are released when it is rejected.
void retain_step_candidates(std::vector<NodeId>& list, const StepCandidateTest& test);
void retain_step_candidates(std::vector<DepthPair>& list, const StepCandidateTest& test);
// Reference pairs ("->", "<-"), directed triples ("--"), referring pairs ("<--").
void retain_reference_candidates(std::vector<Link>& list, const StepCandidateTest& test);
void retain_reference_candidates(std::vector<DirectedLink>& list, const StepCandidateTest& test);
void retain_reference_candidates(std::vector<ReferringPair>& list, const StepCandidateTest& test);

// The parts applied in written order. `test` is the step's test from its
// context node; each run of predicate parts is set as its run for one pass.
void apply_step_parts(std::vector<NodeId>& list, std::span<const StepFilter> parts, StepCandidateTest test);
void apply_step_parts(std::vector<DepthPair>& list, std::span<const StepFilter> parts, StepCandidateTest test);
void apply_step_parts(std::vector<Link>& list, std::span<const StepFilter> parts, StepCandidateTest test);
void apply_step_parts(std::vector<DirectedLink>& list, std::span<const StepFilter> parts, StepCandidateTest test);
void apply_step_parts(std::vector<ReferringPair>& list, std::span<const StepFilter> parts, StepCandidateTest test);

// A hop's predicates over a node list the caller collected itself: each node
// with the edge "[child]" from its parent (from itself without one) in scope.
std::vector<NodeId> filter_by_hop_predicates(const Adapter& source, std::vector<NodeId> nodes, const PlainStep& hop,
                                             EvalEnv env, std::span<const Mark> marks,
                                             std::span<const Register> registers);

// One hop of a path from one node: the candidates of the hop's axis, filtered
// by its own tests and parts, appended to `out` in order.

// Every axis answers; only the reference hops record refusals (and notices),
// appending nothing for that node.
void evaluate_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                  std::span<const Register> registers, std::vector<NodeId>& out);

// The three downward hops: "/" (the children, through the node's child host),
// "//" (every descendant in document order, with its depth, for the reach) and
// "*//" (the node itself, its descendants, then the source's non-tree nodes).
// Each produces its candidates, filters them by name test, trait groups and
// leaf flag, applies the predicates and positions in written order, and
// appends the survivors to `out`. "/" and a literal "//" ask the source's own
// step answer first, handing it the first predicate when a source can apply
// it, unless the run turns the fast paths off.

void child_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
               std::span<const Register> registers, std::vector<NodeId>& out);

// What a child hop asks alike of every node it is given, prepared once for a
// frontier: the literal name, and the source's step request when the run takes
// the shortcuts.
struct ChildHopPlan {
  const std::string* literal = nullptr;
  bool fast = false;
  ChildStep request;
};
ChildHopPlan child_hop_plan(const PlainStep& hop);
// `child_hop` under a plan made from the same hop.
void child_hop(const Adapter& source, NodeId node, const PlainStep& hop, const ChildHopPlan& plan, EvalEnv env,
               std::span<const Mark> marks, std::span<const Register> registers, std::vector<NodeId>& out);

// A run of predicate parts read once for all its candidates, when each is of a
// shape tested without the evaluator: a property of the candidate, or of its
// children of one name, compared with a literal number or text ("::price >
// 10", "/profile::income > 50000", "::id = \"p1\""), or a child step of one
// name with positions at most, true when it reaches a node ("/bidder[6]").
// Each holds as the evaluator would decide it; none for any other run, for a
// run inside a join or under a binding, and with the fast paths off.
class ConditionRun {
 public:
  static std::optional<ConditionRun> compile(std::span<const Predicate* const> run, const StepCandidateTest& test);

  bool holds(const Adapter& source, NodeId node) const;

 private:
  struct Leaf {
    const PlainStep* step = nullptr;  // none: the candidate's own property
    ChildHopPlan plan;
    const Projection* projection = nullptr;  // none: the step's truth
    CompareOp op = CompareOp::Eq;
    const Value* literal = nullptr;
    std::optional<TextComparison> comparison;
  };

  static bool compares(const Adapter& source, NodeId node, const Leaf& leaf);
  bool leaf_holds(const Adapter& source, NodeId node, const Leaf& leaf) const;

  std::vector<Leaf> leaves_;
  mutable std::vector<NodeId> reached_;  // a step's nodes, one leaf at a time
};

void descendant_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                    std::span<const Register> registers, std::vector<NodeId>& out);

// The ends `descendant_hop` gives from `node`, counted as the walk meets them,
// the first `noted` of them kept in `first`: over a tree of millions of
// nodes the ends are never held together. None (`first` untouched) where the
// hop has more than its test to apply (predicates, a reach) or the walk would
// not be the tree's.
std::optional<std::uint64_t> count_descendant_hop(const Adapter& source, NodeId node, const PlainStep& hop,
                                                  std::size_t noted, std::vector<NodeId>& first);

void whole_arbor_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                     std::span<const Register> registers, std::vector<NodeId>& out);

// The hops up and sideways: "\" (the parent), "\\" (the ancestors, nearest
// first, with the reach), ">" and "<" (the neighbours of the node's first
// occurrence in its parent's cached child list) and ">>", "<<" (the siblings on
// one side, in document order, with their distance for the reach). Each
// applies the node test, then the parts in written order.

void near_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
              std::span<const Register> registers, std::vector<NodeId>& out);

void ancestor_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                  std::span<const Register> registers, std::vector<NodeId>& out);

void sibling_run_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env,
                     std::span<const Mark> marks, std::span<const Register> registers, std::vector<NodeId>& out);

// The edge hops "->", "<-" and "--": the node's outgoing and incoming
// references through the run's edge memos, selected by label
// (`select_edges_by_label`); the node test's traits and leaf flag apply to the
// node reached, the parts to the items ("--": outgoing first).
void edge_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
              std::span<const Register> registers, std::vector<NodeId>& out);

// Where a reference that leaves the document lands; the run's entry is
// `resolve_external_target`, a test hands in its own. The walk is the hop's
// context, for a path into the document reached.
using ExternalTargetResolver =
    std::function<TargetOutcome(const Adapter&, std::string_view target, NodeId node, const TargetWalk& walk)>;

// "-->": the node's reference property (the written one, else the source's
// own) followed to a node of the source, or out of the document through the
// resolver (with its fragment resolved inside the document reached). Refused
// on a source that defines no references, and for a property that declares no
// target when no label is written; a resolver's notice joins the run's
// notices.
void resolution_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env,
                    std::span<const Mark> marks, std::span<const Register> registers, std::vector<NodeId>& out,
                    const ExternalTargetResolver& resolver);

// "=>": the scope nodes whose target property equals the node's property.
// Candidates come from the source's scoped lookup, else the scope memo's value
// index, else a fresh walk of a scope whose text may depend on the context;
// unscoped, from the whole arbor's memo. Every candidate is checked by the
// language's equality.
void value_match_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env,
                     std::span<const Mark> marks, std::span<const Register> registers, std::vector<NodeId>& out);

// "<--": the nodes whose reference, through the named property, any property
// or the ones the source offers, leads back to the node. Candidates come from
// the source's own lookups, else the scope memo's reference index, else a
// fresh walk; every one but the whole-source lookup's is confirmed by following
// it back. Refused on a source without references, over an unwalkable whole
// arbor, and when nothing in the scope could point at the node's container.
void reverse_resolution_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env,
                            std::span<const Mark> marks, std::span<const Register> registers,
                            std::vector<NodeId>& out);

// The scopes of "=>" and "<--": the nodes a scope path reaches from the root,
// or the whole arbor, each walked once per run frame and source and kept with
// the indexes built over it.

// The scope path walked from the root under the hop's context, marks and
// registers: the nodes reached, once each, in first-reached order.
std::vector<NodeId> walk_scope_nodes(const Adapter& source, std::span<const Step> scope, EvalEnv env,
                                     std::span<const Mark> marks, std::span<const Register> registers);

// The frame's memo of the scope under (source serial, text), walked on a miss
// and stored after the walk (replacing what a nested evaluation stored).
ScopeMemoHandle memoized_scope(const Adapter& source, std::string_view text, std::span<const Step> scope, EvalEnv env,
                               std::span<const Mark> marks, std::span<const Register> registers);

// The same for the whole arbor, under the empty text.
ScopeMemoHandle memoized_whole_scope(const Adapter& source);

// What a child or descendant hop asks a source to answer itself: the literal
// name, whether the whole subtree is meant, and the hop's first predicate when
// it is the one form a source can apply, `::name = "text"`.

// The name of a literal name test; null for a glob, a regular expression or a wildcard.
const std::string* literal_step_name(const PlainStep& hop);

// The property name of "::name", a property of the candidate itself: a path
// operand with no anchor, no hops and a property projection that names one.
// Null for every other operand ("::", ":::k", "/b::k", "_::k", a literal, …).
const std::string* bare_property_name(const Expr& operand);

// The hop's first predicate as a source sees it: a comparison by "=" of a
// property of the candidate itself (no anchor, no hops, a named property) with
// a text literal, the literal borrowed from the hop. None for any other first
// predicate: another operator, a literal of another kind, a negated or combined
// condition, operands the other way round, a position.
std::optional<StepPredicate> pushdown_condition(const PlainStep& hop);

// The request for `step_fast_path`, carrying at most that one condition.
ChildStep fast_path_request(const PlainStep& hop, bool descendant);

// Whether the source applied the request's condition itself, so that the hop's
// first predicate is not evaluated again. A request without a condition, or an
// answer without a flag for it, leaves every predicate to the engine.
bool first_condition_applied(const ChildStep& request, const StepAnswer& answer);

// The lists a walk gathers over a tree (its candidates and its stack), charged
// to the memory budget of the run as their storage grows: past it the run is
// refused with the budget's message and the walk stops. A check is a compare
// of the list's room with what was charged last.
class NodeSetCharge {
 public:
  // After `list` grew: false, the refusal recorded, once the run is past its budget.
  template <class T>
  bool fits(const std::vector<T>& list) {
    const std::size_t bytes = list.capacity() * sizeof(T);
    if (bytes == bytes_) [[likely]]
      return true;
    bytes_ = bytes;
    charge_.settle(bytes);
    return within();
  }

 private:
  bool within();

  std::size_t bytes_ = 0;
  MemoryCharge charge_;
};

// Candidate lists lent per thread. A hop runs once per frontier path, so its
// lists are taken from a small per-thread pool and handed back with their
// storage instead of being allocated afresh. Hops nest (a predicate walks a
// path of its own), so every hop takes a list of its own from the pool.

template <class T>
class ScratchList {
 public:
  ScratchList() {
    std::vector<std::vector<T>>& pool = free_lists();
    if (!pool.empty()) {
      list_ = std::move(pool.back());
      pool.pop_back();
    }
  }
  ~ScratchList() {
    // A list grown by one huge hop is not kept: it would pin its memory for the thread's life.
    std::vector<std::vector<T>>& pool = free_lists();
    if (list_.capacity() > kept_capacity || pool.size() >= kept_lists) return;
    list_.clear();
    pool.push_back(std::move(list_));
  }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  std::vector<T>& get() noexcept { return list_; }

 private:
  static constexpr std::size_t kept_capacity = 1 << 16;
  static constexpr std::size_t kept_lists = 16;

  static std::vector<std::vector<T>>& free_lists() {
    thread_local std::vector<std::vector<T>> pool;
    return pool;
  }

  std::vector<T> list_;
};

// The reach written after a hop's operator: "?" keeps the candidates at the
// smallest depth among them, "!" those at the greatest, nothing written keeps
// all. It runs after the predicates, so it picks among their survivors.

// Appends the nodes of the kept pairs to `out`, in order, without their depths.
void filter_by_reach(std::span<const DepthPair> pairs, Reach reach, std::vector<NodeId>& out);

// The descendant walk: an explicit stack instead of recursion, filled so that
// the last entry is the next node in document pre-order.
//
// A source's children are meant to form a tree, but nothing stops one from
// listing an ancestor among a node's children. The walk keeps the chain of
// ancestors beside its stack and never descends into a node already on it,
// recording one source error per walk; a node shared by two parents is not a
// cycle and is visited at each occurrence, so trees answer unchanged. Over a
// source that is a tree (and with the run's shortcuts on) there is no chain:
// no node can lie below itself. Child lists are read as views.

// Appends the list's nodes last first, so the first is taken next; the list's
// storage is released.
void push_children_reversed(std::vector<NodeId>& stack, std::vector<NodeId> children);

// The same with depth + 1 for every child of a node taken at `depth`.
void push_children_with_depth(std::vector<DepthPair>& stack, std::vector<NodeId> children, std::uint64_t depth);

// Every descendant of `start` that passes the step's node test, in pre-order
// with its depth (1 for a child), once per occurrence; the start node itself is
// not tested. Each node's children are asked once, for the childless flag and
// the descent together.
void collect_descendants_with_depth(const Adapter& source, NodeId start, const PlainStep& step,
                                    std::vector<DepthPair>& out);

// The same walk, the nodes alone.
std::vector<NodeId> descendant_walk(const Adapter& source, NodeId start, const PlainStep& step);

// The nodes a step reached, each once, in the order they were first reached.

// Keyed afresh by every set made, so no input can aim at its buckets.
using NodeIdSet = std::unordered_set<NodeId, KeyedWordHash>;

// Drops every node already in `seen` and inserts the others, in place: the first
// occurrence stays and the kept nodes keep their order. A set carried across
// lists drops what an earlier list already gave.
void retain_unseen_node_ids(std::vector<NodeId>& nodes, NodeIdSet& seen);

// The reached node of every result, in walk order.
std::vector<NodeId> step_results_to_nodes(std::span<const StepPath> results);

// Runs one step walk and gives the nodes it reached, once each, in first-reached order.
using StepWalk = std::function<std::vector<StepPath>()>;
std::vector<NodeId> walk_step_to_nodes(const StepWalk& walk);

// A partial path of a quantified walk, and the de-duplication that keeps a
// repeated walk from multiplying equal paths.

struct PathRecord {
  std::vector<NodeId> visited;       // ascending, no repeats, the start included
  std::vector<Register> registers;   // in push order (sub-query captures too)
  std::vector<Mark> marks;           // in the order passed
  std::optional<PathEdge> last_edge;  // absent on a start path and after an unlabelled hop
  NodeId current = 0;
};

// A deep copy; the registers' part lists stay shared.
PathRecord copy_path_record(const PathRecord& path);

// The first path of each distinct key (visited, register names and value key
// texts, current node, last edge), in order of first occurrence, with the
// samples of its later duplicates merged in; marks are not part of the key.
std::vector<PathRecord> dedup_paths(std::vector<PathRecord> paths);

// Hashes a path key that is already a keyed digest: the digest is its own hash.
struct DigestHash {
  std::size_t operator()(std::uint64_t digest) const noexcept { return static_cast<std::size_t>(digest); }
};

// Quantified path-pattern groups: round by round within the quantifier bound,
// with the shortest and longest modes and the refusals of a closure the bound
// would cut short.

// Empty when the closure failed; the failure is recorded as the run's source error.
std::vector<PathRecord> bounded_closure_step(const Adapter& source, const GroupStep& group, PathRecord start,
                                             EvalEnv env);

// The steps of one alternative applied to the paths; empty as soon as a step
// leaves no path.
std::vector<PathRecord> walk_quantified_step(const Adapter& source, std::span<const Step> steps,
                                             std::vector<PathRecord> paths, EvalEnv env);

// How many paths one closure may hold at once, frontier and results together.
// Simple paths of a dense graph multiply with every round; past this the
// closure stops with a message instead of exhausting memory.

inline constexpr std::size_t closure_path_limit = 1'000'000;

// `bounded_closure_step` under another limit (nested groups inherit it).
std::vector<PathRecord> bounded_closure_step_within(const Adapter& source, const GroupStep& group, PathRecord start,
                                                    EvalEnv env, std::size_t path_limit);

// The pieces of the core metadata that read the tree.

// The number of ancestors; the root's is 0. Parent walks here stop at a node
// already passed, so a cyclic parent relation still ends.
std::uint64_t node_depth(const Adapter& source, NodeId node);
// The 1-based first position in the parent's cached child list; none without a
// parent or when the list lacks the node.
std::optional<std::uint64_t> node_index(const Adapter& source, NodeId node);
// "/" and the positions of the node and its ancestors below the root, root side
// first ("/3/2"); a level whose node its parent's list lacks is left out.
std::string index_path(const Adapter& source, NodeId node);
// "/" and the unsigned ids of the node and its ancestors below the root ("/7/42").
std::string id_path(const Adapter& source, NodeId node);

// Which of a source's named addresses may begin a node's address, for node
// identity when none of them is the node's address itself.

// In place, order kept: an entry stays when its address is not empty, does not
// end in a letter or digit of any script (so it ends in a separator: "/", ":",
// "#", ...), and its normalized form (`normalize_url`) begins `node_address`,
// which the caller has normalized. A kept entry holds the normalized form.
void address_prefix_candidates(std::vector<AnchorLocation>& entries, std::string_view node_address);

// Whether the text's last character is a letter or a digit of any script
// (Unicode Alphabetic, or a number); false for "".
bool ends_in_alphanumeric(std::string_view text);
// The UTF-8 bytes of the text's last character ("" for ""); a broken sequence
// gives its last byte.
std::string_view last_character(std::string_view text);

}  // namespace nilvo
