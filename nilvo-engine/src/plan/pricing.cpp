/*
 * Prices a query without reading its data. price_plan walks queries, branches and steps, and keeps
 * for each path a list of names from the root; while that list is known, the source is asked to
 * estimate each child or descendant step. total_estimate then folds the stored answers: within a
 * path the node range of the last priced step stands, while across paths and joined queries the
 * ranges add up. Bytes and requests are summed throughout, and one part without a total leaves the
 * whole plan without one.
 */
#include "nilvo-engine/src/plan/plan.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

PlanAxis axis_word(const Axis& axis) {
  if (axis.kind == AxisKind::Children) return PlanAxis::child;
  // A descendant axis with any reach set falls through to walk, and a walk step is never sent to
  // the source.
  if (axis.kind == AxisKind::Descendants && axis.reach == Reach::None) return PlanAxis::descendant;
  return PlanAxis::walk;
}

PathPlan price_path(const Branch& branch, const Adapter& source, PlanCaps caps) {
  PathPlan path;
  // A branch of the query without an anchor of its own starts where the run
  // does, at the root; marks and node ids start elsewhere.
  path.anchored = branch.anchor.kind == AnchorKind::Anchored || branch.anchor.kind == AnchorKind::None;
  // Three states: absent means the place is unknown, an empty list means the root, and names mean
  // a fixed chain of children. For a, then b with a predicate, then c, the scopes are {}, {a} and
  // absent, so c gets no estimate.
  std::optional<std::vector<std::string>> scope;
  if (path.anchored) scope.emplace();
  for (const Step& step : branch.steps) {
    const auto* plain = std::get_if<PlainStep>(&step.node);
    if (plain == nullptr) {
      scope.reset();
      continue;
    }
    StepPlan plan;
    plan.axis = axis_word(plain->axis);
    if (const auto* literal = std::get_if<NameTestName>(&plain->test.node); literal && plain->labels.empty())
      plan.name = literal->name;
    for (std::string_view word : required_trait_names(*plain)) plan.traits.emplace_back(word);
    // Only an expression as the first predicate can give the conjunct; later ones are never read.
    if (!plain->predicates.empty()) {
      if (const auto* first = std::get_if<StepFilterExpr>(&plain->predicates.front().node)) {
        if (std::optional<ConjunctView> conjunct = pushable_comparison(first->predicate))
          plan.conjuncts.push_back(conjunct->copy());
      }
    }
    plan.scope = scope;
    plan.predicates = plain->predicates.size();
    if (plan.axis != PlanAxis::walk && scope) {
      ChildStep descriptor;
      descriptor.name = plan.name;
      descriptor.descendant = plan.axis == PlanAxis::descendant;
      descriptor.node_cap = caps.nodes;
      descriptor.byte_cap = caps.bytes;
      // A source must see that the step has further conditions, so trait tests
      // that are not plain words still go over, and every predicate goes as one
      // the source cannot apply.
      descriptor.traits = plan.traits;
      if (descriptor.traits.empty()) {
        for (const auto& clause : plain->traits) descriptor.traits.insert(descriptor.traits.end(), clause.begin(), clause.end());
      }
      // Static because the predicates keep its address, which must stay valid while the source
      // reads the descriptor.
      static const Value no_literal;
      descriptor.predicates.assign(plain->predicates.size(), StepPredicate{StepPredicateKind::other, {}, &no_literal});
      plan.estimate = source.estimate_step(std::span<const std::string>(*scope), descriptor);
    }
    const bool plain_child = plan.axis == PlanAxis::child && plan.name && plain->predicates.empty() &&
                             plain->traits.empty();
    // Only a named child without predicates or trait tests leads to one known chain of names;
    // after anything else later steps have no scope.
    if (plain_child && scope) {
      scope->push_back(*plan.name);
    } else {
      scope.reset();
    }
    path.steps.push_back(std::move(plan));
  }
  return path;
}

PlanBranch price_branch(const Query& query, const Adapter& source, PlanCaps caps) {
  PlanBranch branch;
  for (const Query& joined : query.correlations) branch.branches.push_back(price_branch(joined, source, caps));
  for (const Branch& path : query.branches) branch.paths.push_back(price_path(path, source, caps));
  return branch;
}

// Saturates instead of wrapping, so `unbounded_count` plus anything stays unbounded.
std::uint64_t add_u64(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
std::uint32_t add_u32(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

// Bytes, requests, latency and confidence; the node range is the caller's.
void fold_common(CostEstimate& into, const CostEstimate& next) {
  // A figure known on one side only is kept as it is, so a sum may cover just the parts that gave
  // one.
  if (into.bytes && next.bytes) {
    into.bytes = CountRange{add_u64(into.bytes->low, next.bytes->low), add_u64(into.bytes->high, next.bytes->high)};
  } else if (next.bytes) {
    into.bytes = next.bytes;
  }
  if (into.requests && next.requests) {
    into.requests = add_u32(*into.requests, *next.requests);
  } else if (next.requests) {
    into.requests = next.requests;
  }
  // The dearest cost class and the least sure exactness win; both rely on the numeric order of
  // their enums.
  into.cost = std::max(into.cost, next.cost);
  into.exactness = std::min(into.exactness, next.exactness);
}

std::optional<CostEstimate> path_total(const PathPlan& path) {
  std::optional<CostEstimate> total;
  for (const StepPlan& step : path.steps) {
    if (!step.estimate) {
      // A bare named child may lack an estimate without spoiling the path, but a path where no
      // step is priced still has no total.
      const bool skippable = step.axis == PlanAxis::child && step.name && step.traits.empty() && step.predicates == 0;
      if (skippable) continue;
      return std::nullopt;
    }
    if (!total) {
      total = *step.estimate;
      continue;
    }
    fold_common(*total, *step.estimate);
    total->nodes = step.estimate->nodes;  // a path reaches what its last priced step reaches
  }
  return total;
}

void fold_branch_part(std::optional<CostEstimate>& total, const CostEstimate& part) {
  if (!total) {
    total = part;
    return;
  }
  fold_common(*total, part);
  // Parts are separate results, so their node ranges add up: 1 to 5 and 2 to 10 give 3 to 15.
  total->nodes = CountRange{add_u64(total->nodes.low, part.nodes.low), add_u64(total->nodes.high, part.nodes.high)};
}

}  // namespace

PricedPlan price_plan(const Query& query, const Adapter& source, PlanCaps caps) {
  return price_branch(query, source, caps);
}

std::optional<CostEstimate> total_estimate(const PricedPlan& plan) {
  std::optional<CostEstimate> total;
  for (const PlanBranch& branch : plan.branches) {
    // PricedPlan is PlanBranch under another name, so this recurses into the joined queries.
    auto part = total_estimate(branch);
    if (!part) return std::nullopt;
    fold_branch_part(total, *part);
  }
  for (const PathPlan& path : plan.paths) {
    auto part = path_total(path);
    if (!part) return std::nullopt;
    fold_branch_part(total, *part);
  }
  return total;
}

}  // namespace nilvo
