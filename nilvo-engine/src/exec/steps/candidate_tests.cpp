/*
 * Decides whether one candidate of a step satisfies a run of predicates. A test object is filled
 * once per context node, then each candidate form is turned into the edge it was reached by, and
 * that edge is placed in a scope the predicates read. The run is then evaluated directly when a
 * binding is in force, or handed to the join search when there is none. The test borrows its
 * source, marks, registers and predicates, so these must outlive it.
 */
#include "nilvo-engine/src/exec/steps/candidate_tests.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/steps/join_search.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// The label a source gives a reference through the property, else the property's name.
std::string reference_label(const Adapter& source, NodeId node, const std::string& property) {
  std::optional<std::string> label = source.reference_label_of(node, property);
  return label ? std::move(*label) : property;
}

}  // namespace

// Leaves the role, ancestor map and run at their defaults. The caller sets the run, since an empty
// one lets any candidate through when a binding is in force, and the ancestor map if ancestor
// edges are to start at the node just below.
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
    // A property written in the step wins; the source is asked for the context's own one only when
    // the step names none.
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
  // The middle field is the binding. Leaving it empty sends the run through the join search, while
  // the join and the enclosing scope carry over.
  test.env = EvalEnv{env.join, {}, env.scope};
  return test;
}

PathEdge candidate_edge(const StepCandidateTest& test, NodeId candidate) {
  const Adapter& source = *test.source;
  if (test.role == CandidateRole::child_walk) {
    // A candidate without a parent gets an edge from itself to itself.
    return PathEdge{"[child]", source.parent(candidate).value_or(candidate), candidate};
  }
  switch (test.kind) {
    case AxisKind::Children:
      return PathEdge{"[child]", test.context, candidate};
    case AxisKind::Descendants:
    case AxisKind::WholeArbor:
      // A descendant's edge starts at its own parent, not at the context: for context 1 with child
      // 2 and grandchild 3, candidate 3 gives the edge 2 to 3. The context stands in when the
      // source reports no parent.
      return PathEdge{"[child]", source.parent(candidate).value_or(test.context), candidate};
    case AxisKind::Parent:
      return PathEdge{"[parent]", test.context, candidate};
    case AxisKind::Ancestors: {
      // Without a map, or for an ancestor missing from it, the edge starts at the context. With a
      // map, climbing from 3 over 2 to 1 gives candidate 1 the edge 2 to 1.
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
      // The label joins both property names, so a step matching "a" against "b" shows its
      // predicates the label "a=b".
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
  // An incoming link points at the context, so the candidate is the edge's start; other kinds run
  // from the context to the candidate.
  if (test.kind == AxisKind::LinksIn) return PathEdge{candidate.label, candidate.node, test.context};
  return PathEdge{candidate.label, test.context, candidate.node};
}

PathEdge candidate_edge(const StepCandidateTest& test, const DirectedLink& candidate) {
  // The direction comes from the candidate itself, because one step can mix both.
  if (candidate.outgoing) return PathEdge{candidate.label, test.context, candidate.node};
  return PathEdge{candidate.label, candidate.node, test.context};
}

PathEdge candidate_edge(const StepCandidateTest& test, const ReferringPair& candidate) {
  // The property belongs to the referring node, so the label is asked of the candidate and not of
  // the context.
  return PathEdge{reference_label(*test.source, candidate.node, candidate.property), candidate.node, test.context};
}

OperandScope condition_scope(const StepCandidateTest& test, const PathEdge& edge) {
  // Steps nested in a predicate take the enclosing scope as theirs: this one
  // has no capsa, only what the path carries and the edge under test.
  OperandScope scope;
  scope.registers = test.registers;
  scope.marks = test.marks;
  // The scope keeps only the address of the edge, so the edge must live until the predicates have
  // been evaluated.
  scope.edge_label = &edge;
  scope.outer = test.env.scope;
  return scope;
}

// Predicates hold on the node or the candidate fails; the scope lives in this frame and is
// reachable through the environment only during the call.
bool condition_run_test(const StepCandidateTest& test, NodeId node, const PathEdge& edge) {
  const OperandScope scope = condition_scope(test, edge);
  // With variables already bound there is nothing to search for: the predicates run in order under
  // that binding and the first failure ends the run. An empty run holds.
  if (!test.env.bound.empty()) {
    const EvalEnv env{test.env.join, test.env.bound, &scope};
    for (const Predicate* predicate : test.run) {
      if (!eval_predicate(*test.source, node, *predicate, env)) return false;
    }
    return true;
  }
  // Only the yes or no is used here; the bindings the search finds are discarded with this vector.
  std::vector<BoundNode> assignment;
  return filter_step_candidates(*test.source, node, test.run, EvalEnv{test.env.join, {}, &scope}, assignment);
}

bool test_step_candidate(const StepCandidateTest& test, NodeId candidate) {
  // The temporary edge lives to the end of this full expression, which covers the whole evaluation
  // that points to it.
  return condition_run_test(test, candidate, candidate_edge(test, candidate));
}

bool test_step_candidate(const StepCandidateTest& test, const DepthPair& candidate) {
  // The depth is not consulted; the pair is tested as its bare node.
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

}  // namespace nilvo
