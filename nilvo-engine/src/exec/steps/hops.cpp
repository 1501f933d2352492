/*
 * Carries out one hop of a path from a given node and appends the nodes it reaches to the caller's
 * list. The axis picks the routine; child and descendant hops may first offer the hop to the
 * source, and list children or walk the subtree when no answer comes. Candidates pass the name
 * test, then the predicates in written order, and for descendants the reach comes last, because
 * positions count whatever is left at that point. The later functions work out, for a node already
 * reached, the labelled edge leading to it, and climb towards the ancestors with a guard against
 * cycles.
 */
#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

void evaluate_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                  std::span<const Register> registers, std::vector<NodeId>& out) {
  switch (hop.axis.kind) {
    case AxisKind::Children:
      child_hop(source, node, hop, env, marks, registers, out);
      return;
    case AxisKind::Descendants:
      descendant_hop(source, node, hop, env, marks, registers, out);
      return;
    case AxisKind::WholeArbor:
      whole_arbor_hop(source, node, hop, env, marks, registers, out);
      return;
    case AxisKind::Parent:
    case AxisKind::NextSibling:
    case AxisKind::PrevSibling:
      near_hop(source, node, hop, env, marks, registers, out);
      return;
    case AxisKind::Ancestors:
      ancestor_hop(source, node, hop, env, marks, registers, out);
      return;
    case AxisKind::FollowingSiblings:
    case AxisKind::PrecedingSiblings:
      sibling_run_hop(source, node, hop, env, marks, registers, out);
      return;
    case AxisKind::LinksOut:
    case AxisKind::LinksIn:
    case AxisKind::LinksBoth:
      edge_hop(source, node, hop, env, marks, registers, out);
      return;
    case AxisKind::Resolve:
      resolution_hop(source, node, hop, env, marks, registers, out, resolve_external_target);
      return;
    case AxisKind::ReverseResolve:
      reverse_resolution_hop(source, node, hop, env, marks, registers, out);
      return;
    case AxisKind::ValueMatch:
      value_match_hop(source, node, hop, env, marks, registers, out);
      return;
  }
}

namespace {

// The hop's predicates and positions in written order, less the first when the
// source applied it. Each candidate is tested with the edge its axis gives it,
// from `node`, the node the hop was given.
template <class T>
void apply_hop_parts(std::vector<T>& list, const Adapter& source, NodeId node, const PlainStep& hop, bool first_applied,
                     EvalEnv env, std::span<const Mark> marks, std::span<const Register> registers) {
  std::span<const StepFilter> parts(hop.predicates);
  // Dropping the first part needs a non-empty list. That holds because the flag can be true only
  // when the request carried a condition or comparison, and both are built from the hop's first
  // predicate. A position after it still counts correctly: in a hop with `::a = "x"` followed by
  // position 2, the second of the nodes the source let through is meant.
  if (first_applied) parts = parts.subspan(1);
  if (parts.empty() || list.empty()) return;
  apply_step_parts(list, parts, step_candidate_test(source, node, hop, env, marks, registers));
}

}  // namespace

// Nothing in the plan depends on the node, so one plan can serve the same hop from many nodes. Its
// literal points into the hop, as do the values inside the request, so the hop must outlive the
// plan. The request is filled in only when fast paths are on; `fast` has to be checked before it
// is used.
ChildHopPlan child_hop_plan(const PlainStep& hop) {
  ChildHopPlan plan;
  plan.literal = literal_step_name(hop);
  plan.fast = read_fast_paths();
  if (plan.fast) plan.request = fast_path_request(hop, false);
  return plan;
}

void child_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
               std::span<const Register> registers, std::vector<NodeId>& out) {
  child_hop(source, node, hop, child_hop_plan(hop), env, marks, registers, out);
}

void child_hop(const Adapter& source, NodeId node, const PlainStep& hop, const ChildHopPlan& plan, EvalEnv env,
               std::span<const Mark> marks, std::span<const Register> registers, std::vector<NodeId>& out) {
  // The host answers every question below; the edge the predicates see still
  // starts at `node`.
  const NodeId host = source.child_host(node);
  const std::string* literal = plan.literal;
  std::optional<StepAnswer> answer;
  if (plan.fast) answer = source.step_fast_path(host, plan.request);

  // Nothing to test and no predicate or position: the children go straight to `out`.
  if (!answer && hop.predicates.empty()) {
    // The lookup by name settles the name itself, so here it is enough that the step's other
    // filters keep everything. Without a literal, the branch below needs the whole test to keep
    // everything before it may copy the children unseen.
    if (literal != nullptr && step_filters_keep_all(hop)) {
      source.children_named_into(host, *literal, out);
      return;
    }
    if (literal == nullptr && step_test_keeps_all(hop)) {
      // The buffer may back the returned view, so it has to stay alive until the children are
      // copied.
      std::vector<NodeId> own;
      const std::span<const NodeId> children = source.children_view(host, own);
      out.insert(out.end(), children.begin(), children.end());
      return;
    }
  }

  ScratchList<NodeId> scratch;
  std::vector<NodeId>& candidates = scratch.get();
  bool first_applied = false;
  if (answer) {
    candidates.reserve(candidates.size() + answer->hits.size());
    for (const DepthPair& hit : answer->hits) candidates.push_back(hit.node);
    // A source answering a literal name has matched it; any other test is ours.
    if (literal != nullptr) {
      retain_child_candidates(source, hop, candidates);
    } else {
      retain_named_child_candidates(source, hop, candidates);
    }
    // Only this branch can set the flag. The two listings below never showed the predicate to the
    // source, so the engine evaluates all the parts for them.
    first_applied = first_condition_applied(plan.request, *answer);
  } else if (literal != nullptr) {
    source.children_named_into(host, *literal, candidates);
    retain_child_candidates(source, hop, candidates);
  } else {
    std::vector<NodeId> own;
    const std::span<const NodeId> children = source.children_view(host, own);
    candidates.assign(children.begin(), children.end());
    retain_named_child_candidates(source, hop, candidates);
  }

  apply_hop_parts(candidates, source, node, hop, first_applied, env, marks, registers);
  out.insert(out.end(), candidates.begin(), candidates.end());
}

void descendant_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                    std::span<const Register> registers, std::vector<NodeId>& out) {
  ScratchList<DepthPair> scratch;
  std::vector<DepthPair>& pairs = scratch.get();
  bool first_applied = false;
  bool answered = false;

  // Only a literal name is worth a source's index; the walk answers the rest.
  // The node itself is asked, not its child host.
  if (literal_step_name(hop) != nullptr && read_fast_paths()) {
    const ChildStep request = fast_path_request(hop, true);
    if (std::optional<StepAnswer> answer = source.step_fast_path(node, request)) {
      // An empty answer is an answer: the walk is not tried behind it.
      answered = true;
      // The hits keep their depths because the reach compares them later. The list holds either
      // the source's hits or the walk's entries, never a mixture, so the depths being compared
      // come from one origin.
      pairs.insert(pairs.end(), answer->hits.begin(), answer->hits.end());
      retain_child_candidates(source, hop, pairs);
      first_applied = first_condition_applied(request, *answer);
    }
  }
  if (!answered) collect_descendants_with_depth(source, node, hop, pairs);

  // Positions count pairs; the reach then picks among the survivors.
  apply_hop_parts(pairs, source, node, hop, first_applied, env, marks, registers);
  filter_by_reach(pairs, hop.axis.reach, out);
}

void whole_arbor_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                     std::span<const Register> registers, std::vector<NodeId>& out) {
  ScratchList<DepthPair> scratch;
  std::vector<DepthPair>& pairs = scratch.get();

  // The walk yields what lies below its start and not the start itself, so the node is added here,
  // at depth 0 and ahead of its descendants.
  if (node_passes_step_test(source, node, hop)) pairs.push_back(DepthPair{node, 0});
  collect_descendants_with_depth(source, node, hop, pairs);
  // Not checked against the tree: a node met both ways is a candidate twice.
  for (NodeId other : source.non_tree_nodes()) {
    if (node_passes_step_test(source, other, hop)) pairs.push_back(DepthPair{other, 0});
  }

  // The source was sent no request on this axis, so no predicate can count as applied already.
  apply_hop_parts(pairs, source, node, hop, false, env, marks, registers);
  // The zero depths given to nodes outside the tree merely fill the pair: without a reach the
  // nodes are copied over and the depths are not read.
  filter_by_reach(pairs, Reach::None, out);
}

// An anchor or a hop would make the path read from somewhere other than the candidate, and a
// property projection without a key names no single property, so each of these gives null. The
// returned pointer reaches into the expression and is valid as long as that is.
const std::string* bare_property_name(const Expr& operand) {
  const auto* path = std::get_if<ExprPath>(&operand.node);
  if (path == nullptr) return nullptr;
  const Branch& branch = path->branch;
  if (branch.anchor.kind != AnchorKind::None || !branch.steps.empty()) return nullptr;
  if (!branch.projection || branch.projection->kind != ProjectionKind::Property || !branch.projection->key) {
    return nullptr;
  }
  return &*branch.projection->key;
}

namespace {

// Literals of other kinds give null here and so never become an equality condition;
// `pushdown_comparison` does accept them.
const Value* text_literal_operand(const Expr& operand) {
  const auto* literal = std::get_if<ExprLiteral>(&operand.node);
  if (literal == nullptr || literal->value.tag() != ValueTag::Text) return nullptr;
  return &literal->value;
}

}  // namespace

const std::string* literal_step_name(const PlainStep& hop) {
  const auto* literal = std::get_if<NameTestName>(&hop.test.node);
  return literal == nullptr ? nullptr : &literal->name;
}

std::optional<StepPredicate> pushdown_condition(const PlainStep& hop) {
  if (hop.predicates.empty()) return std::nullopt;
  const auto* first = std::get_if<StepFilterExpr>(&hop.predicates.front().node);
  if (first == nullptr) return std::nullopt;
  const auto* compare = std::get_if<PredicateCompare>(&first->predicate.node);
  if (compare == nullptr || compare->op != CompareOp::Eq) return std::nullopt;
  const std::string* name = bare_property_name(compare->left);
  const Value* value = text_literal_operand(compare->right);
  if (name == nullptr || value == nullptr) return std::nullopt;
  return StepPredicate{StepPredicateKind::property_equals, *name, value};
}

// The first predicate as a bare property against a literal, any comparison operator.
std::optional<StepComparison> pushdown_comparison(const PlainStep& hop) {
  if (hop.predicates.empty()) return std::nullopt;
  const auto* first = std::get_if<StepFilterExpr>(&hop.predicates.front().node);
  if (first == nullptr) return std::nullopt;
  const auto* compare = std::get_if<PredicateCompare>(&first->predicate.node);
  if (compare == nullptr) return std::nullopt;
  const std::string* name = bare_property_name(compare->left);
  const auto* literal = std::get_if<ExprLiteral>(&compare->right.node);
  if (name == nullptr || literal == nullptr) return std::nullopt;
  // The operator travels as the number of its enumerator, so reordering `CompareOp` changes the
  // byte a source receives. The literal is borrowed from the hop, as in the equality condition.
  return StepComparison{*name, static_cast<std::uint8_t>(compare->op), &literal->value};
}

ChildStep fast_path_request(const PlainStep& hop, bool descendant) {
  ChildStep request;
  if (const std::string* name = literal_step_name(hop)) request.name = *name;
  request.descendant = descendant;
  if (std::optional<StepPredicate> condition = pushdown_condition(hop)) {
    request.predicates.push_back(std::move(*condition));
  }
  // Both forms describe the same first predicate. For `::name = "a"` the request carries the
  // condition and the comparison; for `::size > 3` it carries the comparison alone, since the
  // condition is limited to equality with text.
  request.comparison = pushdown_comparison(hop);
  return request;
}

bool first_condition_applied(const ChildStep& request, const StepAnswer& answer) {
  // Either form being honoured settles the first predicate. The request is checked as well as the
  // answer, so a `compared` flag with no comparison behind it does not cause a predicate to be
  // skipped.
  if (answer.compared && request.comparison) return true;
  return !request.predicates.empty() && !answer.applied.empty() && answer.applied.front();
}

// With depths 2, 1, 3, 1 the question reach keeps both nodes at depth 1 and the other reach keeps
// the one at depth 3. Ties all survive, in the order they came, and no reach keeps all four. Since
// the caller filters first, the extreme is taken among nodes that passed the predicates: if those
// at depth 1 failed, the question reach keeps depth 2.
void filter_by_reach(std::span<const DepthPair> pairs, Reach reach, std::vector<NodeId>& out) {
  // The searches below dereference their result, which for an empty range would be its end.
  if (pairs.empty()) return;
  if (reach == Reach::None) {
    for (const DepthPair& pair : pairs) out.push_back(pair.node);
    return;
  }
  const auto by_depth = [](const DepthPair& a, const DepthPair& b) { return a.depth < b.depth; };
  const std::uint64_t kept = reach == Reach::Question ? std::min_element(pairs.begin(), pairs.end(), by_depth)->depth
                                                      : std::max_element(pairs.begin(), pairs.end(), by_depth)->depth;
  for (const DepthPair& pair : pairs) {
    if (pair.depth == kept) out.push_back(pair.node);
  }
}

namespace {

// `parent` is the node whose child list brought `node` up again. With 4 and 9 the message says
// that 4 is listed among the children of its descendant 9; with 4 and 4 that wording would be
// wrong, hence the separate sentence.
std::string cycle_message(NodeId node, NodeId parent) {
  const std::string id = std::to_string(node);
  if (node == parent) {
    return "node " + id + " is listed among its own children; the walk does not descend into it again";
  }
  return "node " + id + " is listed among the children of its own descendant " + std::to_string(parent) +
         "; the walk does not descend into it again";
}

}  // namespace

// A stack hands back the last entry first, so children a, b, c go on as c, b, a and come off as a,
// b, c. This keeps a depth-first walk in the order the source lists the children.
void push_children_reversed(std::vector<NodeId>& stack, std::vector<NodeId> children) {
  stack.insert(stack.end(), children.rbegin(), children.rend());
}

namespace {

void push_child_view_with_depth(std::vector<DepthPair>& stack, std::span<const NodeId> children, std::uint64_t depth) {
  // A depth this large cannot be reached by a walk held in memory; saturate anyway.
  const std::uint64_t child_depth = depth == UINT64_MAX ? depth : depth + 1;
  stack.reserve(stack.size() + children.size());
  for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, child_depth});
}

// The walk over a tree: no node lies below itself, so there is no chain to keep.
void collect_tree_descendants(const Adapter& source, NodeId start, const PlainStep& step,
                              std::vector<DepthPair>& out) {
  ScratchList<NodeId> scratch;
  ScratchList<DepthPair> stack_list;
  std::vector<DepthPair>& stack = stack_list.get();
  NodeSetCharge out_charge;
  NodeSetCharge stack_charge;
  // The start counts as depth 0, so its children go on the stack with depth 1.
  push_child_view_with_depth(stack, source.children_view(start, scratch.get()), 0);
  while (!stack.empty()) {
    const DepthPair entry = stack.back();
    stack.pop_back();
    // The view may rest on the scratch buffer, which the next round fills again. The children must
    // therefore be tested and pushed before another view is asked for.
    const std::span<const NodeId> children = source.children_view(entry.node, scratch.get());
    if (node_passes_step_test(source, entry.node, step, children)) out.push_back(entry);
    push_child_view_with_depth(stack, children, entry.depth);
    // A walk stopped by the memory bound gives back nothing, because a list cut off halfway would
    // look like a complete result.
    if (!out_charge.fits(out) || !stack_charge.fits(stack)) [[unlikely]] {
      out.clear();
      return;
    }
  }
}

}  // namespace

void push_children_with_depth(std::vector<DepthPair>& stack, std::vector<NodeId> children, std::uint64_t depth) {
  push_child_view_with_depth(stack, children, depth);
}

void collect_descendants_with_depth(const Adapter& source, NodeId start, const PlainStep& step,
                                    std::vector<DepthPair>& out) {
  // The tree walk has no cycle test, so it may run only when the source declares itself a tree; on
  // looping data it would keep descending through the same nodes. Everything else takes the
  // guarded walk below.
  if (read_fast_paths() && source.is_tree()) {
    collect_tree_descendants(source, start, step, out);
    return;
  }
  // `chain[d]` is the ancestor at depth d of the node being taken (the start at
  // 0); `on_chain` holds the same nodes for the cycle test. An entry taken at
  // depth d was pushed by the node then at chain[d - 1], and every node taken
  // since lay below that one, so trimming the chain to d leaves its ancestors.
  std::vector<NodeId> chain{start};
  std::unordered_set<NodeId, KeyedWordHash> on_chain{start};
  bool cycle_reported = false;

  std::vector<NodeId> scratch;
  std::vector<DepthPair> stack;
  NodeSetCharge out_charge;
  NodeSetCharge stack_charge;
  push_child_view_with_depth(stack, source.children_view(start, scratch), 0);
  while (!stack.empty()) {
    const DepthPair entry = stack.back();
    stack.pop_back();
    // Say the chain is start, A, B and the next entry is C at depth 1: B and A are dropped, and C
    // later takes index 1. Entries have depth 1 or more, so the start is never trimmed and
    // `chain.back()` is valid further down. The set must shrink together with the chain, or a node
    // in a finished branch would be taken for an ancestor.
    while (chain.size() > entry.depth) {
      on_chain.erase(chain.back());
      chain.pop_back();
    }
    // Only a node lying below itself is caught. A node listed under two separate parents is not on
    // the chain the second time, so it is walked again and can appear twice in the result. A
    // caught node is neither tested nor expanded, which is what ends the loop; one message is
    // recorded per walk, however many cycles it meets.
    if (on_chain.contains(entry.node)) {
      if (!cycle_reported) {
        cycle_reported = true;
        record_source_error(cycle_message(entry.node, chain.back()));
      }
      continue;
    }
    const std::span<const NodeId> children = source.children_view(entry.node, scratch);
    if (node_passes_step_test(source, entry.node, step, children)) out.push_back(entry);
    // The node joins the chain before any of its children are taken, even when it failed the test,
    // since the chain records ancestry and not matches.
    chain.push_back(entry.node);
    on_chain.insert(entry.node);
    push_child_view_with_depth(stack, children, entry.depth);
    if (!out_charge.fits(out) || !stack_charge.fits(stack)) [[unlikely]] {
      out.clear();
      return;
    }
  }
}

bool NodeSetCharge::within() {
  // The budget call yields the bound once it has been passed, so an empty result means there is
  // still room. The error is recorded here, which is why the walks merely drop their lists and
  // return.
  const std::optional<std::uint64_t> bound = memory_budget_passed();
  if (!bound) return true;
  record_source_error(document_memory_message(*bound));
  return false;
}

std::optional<std::uint64_t> count_descendant_hop(const Adapter& source, NodeId node, const PlainStep& hop,
                                                  std::size_t noted, std::vector<NodeId>& first) {
  // None means the hop cannot be counted this way and has to be evaluated, while 0 is a real
  // count. A predicate needs the candidate list, a reach needs the depths, and the loop below
  // keeps no chain, so it relies on the source being a tree.
  if (hop.axis.kind != AxisKind::Descendants || hop.axis.reach != Reach::None || !hop.predicates.empty() ||
      !read_fast_paths() || !source.is_tree())
    return std::nullopt;
  const auto note = [&](NodeId end) {
    // `first` collects nodes until it holds `noted` of them, while counting goes on: with 10
    // matches, `noted` at 3 and an empty list, the result is 10 and three nodes are noted. Nodes
    // already in the list use up that allowance.
    if (first.size() < noted) first.push_back(end);
  };
  // A source's own answer is taken as `descendant_hop` takes it.
  if (literal_step_name(hop) != nullptr) {
    // The hop has no predicates at this point, so the request carries no condition and there is no
    // applied flag to look at.
    const ChildStep request = fast_path_request(hop, true);
    if (std::optional<StepAnswer> answer = source.step_fast_path(node, request)) {
      std::vector<DepthPair> pairs(answer->hits.begin(), answer->hits.end());
      retain_child_candidates(source, hop, pairs);
      for (const DepthPair& pair : pairs) note(pair.node);
      return pairs.size();
    }
  }
  // The walk of `collect_tree_descendants`, its ends counted instead of kept.
  ScratchList<NodeId> scratch;
  ScratchList<DepthPair> stack_list;
  std::vector<DepthPair>& stack = stack_list.get();
  NodeSetCharge stack_charge;
  std::uint64_t count = 0;
  push_child_view_with_depth(stack, source.children_view(node, scratch.get()), 0);
  while (!stack.empty()) {
    const DepthPair entry = stack.back();
    stack.pop_back();
    const std::span<const NodeId> children = source.children_view(entry.node, scratch.get());
    if (node_passes_step_test(source, entry.node, hop, children)) {
      ++count;
      note(entry.node);
    }
    push_child_view_with_depth(stack, children, entry.depth);
    if (!stack_charge.fits(stack)) [[unlikely]] {
      // Matches the collecting walk, which leaves an empty list when memory runs out: no noted
      // nodes and a count of 0, with no partial figure.
      first.clear();
      return 0;
    }
  }
  return count;
}

// Lists the nodes below the start that pass the step's test, parents before their children.
// Predicates and reach are not applied, and repeats from the guarded walk stay in.
std::vector<NodeId> descendant_walk(const Adapter& source, NodeId start, const PlainStep& step) {
  std::vector<DepthPair> pairs;
  collect_descendants_with_depth(source, start, step, pairs);
  std::vector<NodeId> nodes;
  nodes.reserve(pairs.size());
  for (const DepthPair& pair : pairs) nodes.push_back(pair.node);
  return nodes;
}

namespace {

// The nodes a climb has met. Most climbs are short, so a few are scanned in
// place before a hash set takes over.
class MetNodes {
 public:
  // False when the node was met before.
  bool add(NodeId node) {
    // A filled set means the switch has happened, and `few_` is not read from then on.
    if (!many_.empty()) return many_.insert(node).second;
    for (NodeId seen : few_) {
      if (seen == node) return false;
    }
    if (few_.size() < few_limit) {
      few_.push_back(node);
      return true;
    }
    // Reached with the 17th distinct node: the 16 scanned ones move into the set first, so a later
    // return to any of them is still noticed.
    many_.insert(few_.begin(), few_.end());
    return many_.insert(node).second;
  }

 private:
  static constexpr std::size_t few_limit = 16;
  std::vector<NodeId> few_;
  std::unordered_set<NodeId, KeyedWordHash> many_;
};

// The last node of the climb from `current` before `target`: the node whose
// parent is the target, else the topmost node reached.
NodeId node_below_on_climb(const Adapter& source, NodeId current, NodeId target) {
  MetNodes met;
  met.add(current);
  NodeId node = current;
  for (;;) {
    const std::optional<NodeId> parent = source.parent(node);
    // For a climb 5, 3, 1 and target 1 the answer is 3. If the target is not on the climb, it ends
    // at the top and returns 1; a cycle ends it at the last node before the repeat.
    if (!parent || *parent == target || !met.add(*parent)) return node;
    node = *parent;
  }
}

bool label_alternative_holds(std::span<const std::string_view> labels, const LabelTest& alternative) {
  bool some = false;
  for (std::string_view label : labels) {
    if (name_matches_pattern(alternative.test, label)) {
      some = true;
      break;
    }
  }
  // Negation applies to the labels as a whole. For labels a and b, a negated test for a fails
  // although b does not match it, and a negated test for c holds. With no labels at all, a plain
  // test fails and a negated one holds.
  return some != alternative.negated;
}

std::optional<PathEdge> reference_edge(EdgeListHandle references, const PlainStep& step, NodeId current,
                                       NodeId reached, bool outgoing) {
  // The label is a view into the list that the handle refers to, so it is copied into the edge
  // while the handle is still held.
  const std::optional<std::string_view> label = hop_reference_label(*references, step, reached);
  if (!label) return std::nullopt;
  if (outgoing) return PathEdge{std::string(*label), current, reached};
  // An incoming reference keeps its own direction: the edge starts at the referrer that was
  // reached and ends at the current node, against the direction of the hop.
  return PathEdge{std::string(*label), reached, current};
}

}  // namespace

// Every group must hold, and a group holds when one of its alternatives does. With the groups "a
// or b" and "not c", labels a, d pass and labels a, c fail. A step without groups passes; an empty
// group cannot.
bool label_groups_hold(std::span<const std::string_view> labels, const PlainStep& step) {
  for (const std::vector<LabelTest>& group : step.labels) {
    bool holds = false;
    for (const LabelTest& alternative : group) {
      if (label_alternative_holds(labels, alternative)) {
        holds = true;
        break;
      }
    }
    if (!holds) return false;
  }
  return true;
}

std::vector<Link> select_edges_by_label(std::span<const Link> edges, const PlainStep& step) {
  std::vector<Link> items;
  // Without a label selection every matching edge is an item of its own, so a node reached by two
  // matching edges is listed twice. With one, a node gives at most one item.
  if (step.labels.empty()) {
    for (const Link& edge : edges) {
      if (name_matches_pattern(step.test, edge.label)) items.push_back(edge);
    }
    return items;
  }
  // Each reached node gathers its labels, in the order it is first reached.
  std::unordered_map<NodeId, std::size_t, KeyedWordHash> gathering_of;
  std::vector<std::pair<NodeId, std::vector<std::string_view>>> gatherings;
  for (const Link& edge : edges) {
    // The index stored for a new node is the slot about to be appended, so the append has to
    // follow at once.
    auto [it, fresh] = gathering_of.try_emplace(edge.node, gatherings.size());
    if (fresh) gatherings.emplace_back(edge.node, std::vector<std::string_view>{});
    gatherings[it->second].second.push_back(edge.label);
  }
  for (const auto& [node, labels] : gatherings) {
    // The groups are judged on all the node's labels, but the item bears the first. Edges x to 5,
    // y to 6 and z to 5, selected by label z, give one item: node 5, labelled x.
    if (label_groups_hold(labels, step)) items.push_back(Link{std::string(labels.front()), node});
  }
  return items;
}

std::optional<std::string_view> hop_reference_label(std::span<const Link> references, const PlainStep& step,
                                                    NodeId reached) {
  // These two branches mirror `select_edges_by_label`, so the edge shown agrees with the selection
  // that found the node. The view returned points into `references`.
  if (step.labels.empty()) {
    for (const Link& link : references) {
      if (link.node == reached && !link.label.empty() && name_matches_pattern(step.test, link.label)) {
        return std::string_view(link.label);
      }
    }
    return std::nullopt;
  }
  // The node's entries gather into one item labelled by its first entry.
  const Link* first = nullptr;
  for (const Link& link : references) {
    if (link.node == reached) {
      first = &link;
      break;
    }
  }
  // The first entry alone supplies the label. If it is empty, there is no edge to show, even when
  // a later entry to the same node has a label.
  if (first == nullptr || first->label.empty()) return std::nullopt;
  std::vector<std::string_view> labels;
  for (const Link& link : references) {
    if (link.node == reached) labels.push_back(link.label);
  }
  if (!label_groups_hold(labels, step)) return std::nullopt;
  return std::string_view(first->label);
}

// When the source has no label for the property, the property's own name stands in.
std::string reference_label(const Adapter& source, NodeId node, const std::string& property) {
  std::optional<std::string> label = source.reference_label_of(node, property);
  return label ? std::move(*label) : property;
}

std::optional<PathEdge> hop_edge(const Adapter& source, NodeId current, const PlainStep& step, NodeId reached) {
  const Axis& axis = step.axis;
  switch (axis.kind) {
    case AxisKind::Children:
    case AxisKind::Descendants:
    case AxisKind::WholeArbor:
      // The edge begins at the actual parent, not where the hop began: going from 1 down to 7,
      // whose parent is 4, gives 4 to 7. A node without a parent is joined to the current node
      // instead.
      return PathEdge{"[child]", source.parent(reached).value_or(current), reached};
    case AxisKind::Parent:
      return PathEdge{"[parent]", current, reached};
    case AxisKind::Ancestors:
      // Here too the edge covers the last stretch only, from the node just below the ancestor.
      return PathEdge{"[parent]", node_below_on_climb(source, current, reached), reached};
    case AxisKind::NextSibling:
    case AxisKind::FollowingSiblings:
      return PathEdge{"[next]", current, reached};
    case AxisKind::PrevSibling:
    case AxisKind::PrecedingSiblings:
      return PathEdge{"[prev]", current, reached};
    case AxisKind::LinksOut:
      return reference_edge(references_memo(source, current), step, current, reached, true);
    case AxisKind::LinksIn:
      return reference_edge(referrers_memo(source, current), step, current, reached, false);
    case AxisKind::LinksBoth:
      // Outgoing references are tried first, so when both directions qualify the outgoing edge is
      // the one given.
      if (auto edge = reference_edge(references_memo(source, current), step, current, reached, true)) return edge;
      return reference_edge(referrers_memo(source, current), step, current, reached, false);
    case AxisKind::Resolve: {
      std::optional<std::string> property = axis.property ? axis.property : source.reference_property(current);
      if (!property) return PathEdge{"ref", current, reached};
      return PathEdge{reference_label(source, current, *property), current, reached};
    }
    case AxisKind::ReverseResolve: {
      std::optional<std::string> label;
      // The node that was reached holds the reference, so it is asked for the property and its
      // label, and the edge runs from it to the current node. A property on the axis is used
      // directly unless any property is accepted, in which case its name says nothing about the
      // one involved.
      if (axis.property && !axis.any_property) {
        label = axis.property;
      } else {
        label = source.reference_property(reached);
      }
      return PathEdge{label ? reference_label(source, reached, *label) : std::string("ref"), reached, current};
    }
    case AxisKind::ValueMatch:
      return PathEdge{axis.property.value_or("") + "=" + axis.target, current, reached};
  }
  return std::nullopt;
}

AncestorMap ancestor_map_of(const Adapter& source, NodeId context) {
  AncestorMap below;
  MetNodes met;
  met.add(context);
  NodeId node = context;
  for (;;) {
    const std::optional<NodeId> parent = source.parent(node);
    // A repeated parent ends the climb before anything is stored, so no earlier entry is touched.
    // No error is recorded, unlike in `climb_ancestors`.
    if (!parent || !met.add(*parent)) return below;
    below.emplace(*parent, node);
    node = *parent;
  }
}

// Takes ancestors from the nearest upwards, the parent at depth 1. `below` gets entries just for
// those that pass, yet each maps to the node directly beneath it, passing or not. If 5 climbs to 3
// and then 1, and 3 fails the test, `out` receives 1 at depth 2 and `below` maps 1 to 3.
void climb_ancestors(const Adapter& source, NodeId context, const PlainStep& step, AncestorMap& below,
                     std::vector<DepthPair>& out) {
  MetNodes met;
  met.add(context);
  NodeId node = context;
  for (std::uint64_t depth = 1;; ++depth) {
    const std::optional<NodeId> parent = source.parent(node);
    if (!parent) return;
    if (!met.add(*parent)) {
      // Worded as the descendant walk words its own guard.
      record_source_error("node " + std::to_string(*parent) +
                          " is among its own ancestors; the climb does not go past it");
      return;
    }
    // A failing ancestor still counts for the depth of those above it.
    if (node_passes_step_test(source, *parent, step)) {
      out.push_back(DepthPair{*parent, depth});
      below.emplace(*parent, node);
    }
    node = *parent;
  }
}

}  // namespace nilvo
