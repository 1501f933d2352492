// A fragment's branches spliced into a walk as steps, and the budget on the
// syntax nodes that splices copy into one parse.

#include "nilvo-syntax/src/walk/tree_walk.hpp"
#include "nilvo-syntax/src/parser/doors.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"
#include "nilvo-syntax/src/parser/query.hpp"

#include <utility>

namespace nilvo {

namespace {

// Counts visited nodes, stopping once the count passes `limit`.
class NodeCount final : public TreeVisitor {
 public:
  // The limit is inclusive: visiting stops at node limit + 1, so a final count above the limit
  // tells the caller that the tree was too big. In that case the count is not the size of the
  // tree.
  explicit NodeCount(std::uint64_t limit) : limit_(limit) {}
  std::uint64_t count = 0;

  WalkStep visit(const TreeNode&) override {
    ++count;
    return count > limit_ ? WalkStep::Stop : WalkStep::Enter;
  }

 private:
  std::uint64_t limit_;
};

std::string fragment_text(std::string_view name) { return "fragment '&" + std::string(name) + "'"; }

// "(" and "&" are in the set because a group or another fragment reference would carry the walk on
// just as a hop does. End of input gives false.
bool continues_past_projection(const Token* t) noexcept {
  if (t == nullptr) return false;
  const TokenKind k = t->kind;
  return is_tree_hop_token(k) || is_projection_token(k) || is_edge_hop_token(k) || k == TokenKind::LParen ||
         k == TokenKind::Amp;
}

// "<name>" not followed by a name or a regex literal: a trait selector
// written after the reference.
bool trailing_trait_selector(const QueryParser& parser) noexcept {
  // End of input after ">" still counts as a selector, while "<name>" with another name or a regex
  // after it is left for other syntax.
  if (!parser.next_is(TokenKind::Lt) || !parser.next_is(TokenKind::Name, 1) || !parser.next_is(TokenKind::Gt, 2)) {
    return false;
  }
  const Token* after = parser.peek(3);
  return after == nullptr || (after->kind != TokenKind::Name && after->kind != TokenKind::Regex);
}

// A group of exactly one pass with no predicates and no reach adds nothing beyond its
// alternatives, so new bounds can be written straight into it. Any other group carries settings
// that an overwrite would lose. A single-branch fragment whose only step is such a group matches
// too.
bool is_plain_union_group(const std::vector<Step>& steps) noexcept {
  if (steps.size() != 1) return false;
  const auto* group = std::get_if<GroupStep>(&steps.front().node);
  return group != nullptr && group->max == std::optional<std::int64_t>(1) && group->min == 1 &&
         group->predicates.empty() && group->reach == Reach::None;
}

}  // namespace

std::expected<void, QueryError> charge_splice(QueryParser& parser, std::string_view name, const Query& body) {
  // The inner min keeps the subtraction from dropping below zero once the budget is spent. With a
  // budget of 100 and 90 used, 10 are left: a body of 10 nodes passes, and an 11th stops the walk
  // and refuses the splice.
  const std::uint64_t left = max_spliced_nodes - std::min(parser.spliced_nodes, max_spliced_nodes);
  NodeCount counter(left);
  walk_tree(TreeNode{&body}, counter);
  if (counter.count > left) {
    return std::unexpected(parse_error(fragment_text(name) + " splices more than " +
                                       std::to_string(max_spliced_nodes) + " syntax nodes into the query"));
  }
  // Charged only on success, so a refused splice leaves the running total as it was.
  parser.spliced_nodes += counter.count;
  return {};
}

// Reads the suffixes that follow a fragment reference in a fixed order: quantifier, predicates,
// reach. A projection survives into the result only when no bounds apply. The node budget is not
// touched here; charge_splice accounts for it.
std::expected<SplicedSteps, QueryError> splice_fragment_branches(QueryParser& parser, std::string_view name,
                                                                 std::vector<Branch> branches,
                                                                 std::optional<bool> repetition,
                                                                 bool in_group_alternative) {
  SplicedSteps result;
  // 1. Shape.
  if (branches.size() == 1) {
    result.steps = std::move(branches.front().steps);
    result.projection = std::move(branches.front().projection);
  } else {
    GroupStep group;
    group.min = 1;
    group.max = 1;
    for (Branch& branch : branches) {
      // A group alternative holds steps alone, so a branch's projection would have nowhere to go.
      if (branch.projection) {
        return std::unexpected(parse_error(
            fragment_text(name) + " is a projected union; it splices whole at branch head, not inside a walk"));
      }
      group.alternatives.push_back(std::move(branch.steps));
    }
    result.steps.push_back(Step{std::move(group)});
  }

  // 2. Bounds.
  std::optional<Quantifier> bounds;
  if (repetition) {
    // A repetition decided by the caller replaces the suffix, which is then not parsed: true means
    // one or more, false zero or more, both without an upper limit.
    bounds = Quantifier{*repetition ? 1u : 0u, std::nullopt};
  } else {
    auto quantifier = parse_quantifier_suffix(parser);
    if (!quantifier) return std::unexpected(std::move(quantifier.error()));
    bounds = *quantifier;
  }

  // 3. Without a quantifier.
  if (!bounds) {
    // A bare "[" implies bounds of exactly one, which sends the fragment through step 4, so the
    // predicates filter its walk as a whole rather than its last step.
    if (parser.next_is(TokenKind::LBracket)) {
      bounds = Quantifier{1, 1};
    } else if (result.projection) {
      if (in_group_alternative) {
        return std::unexpected(parse_error(
            fragment_text(name) +
            " ends in a projection; a group alternative walks on — invoke it where the branch ends"));
      }
      if (continues_past_projection(parser.peek())) {
        return std::unexpected(parse_error(
            fragment_text(name) +
            " ends in a projection; navigation cannot continue past it — invoke it where the branch ends"));
      }
    }
  }

  // 4. With bounds.
  if (bounds) {
    // Bounds from any source end up here: the caller's repetition, a written quantifier or an
    // opening "[".
    if (result.projection) {
      return std::unexpected(parse_error(
          fragment_text(name) + " ends in a projection; refinement cannot follow it — refine through the pipe instead"));
    }
    std::vector<StepFilter> predicates;
    while (parser.next_is(TokenKind::LBracket)) {
      auto predicate = parse_predicate_nested(parser);
      if (!predicate) return std::unexpected(std::move(predicate.error()));
      predicates.push_back(std::move(*predicate));
    }
    const Reach reach = parse_reach_suffix(parser);
    const std::int64_t min = group_bound(bounds->min);
    std::optional<std::int64_t> max;
    if (bounds->max) max = group_bound(*bounds->max);
    // A union repeated one or more times stays a single group, with its alternatives kept and min
    // 1 and no max written in. Without this case it would be wrapped in a second group.
    if (is_plain_union_group(result.steps)) {
      auto& group = std::get<GroupStep>(result.steps.front().node);
      group.min = min;
      group.max = max;
      group.predicates = std::move(predicates);
      group.reach = reach;
    } else {
      // The whole step sequence becomes the sole alternative, so bounds and predicates apply to
      // the sequence and not to its last step.
      GroupStep group;
      group.min = min;
      group.max = max;
      group.alternatives.push_back(std::move(result.steps));
      group.predicates = std::move(predicates);
      group.reach = reach;
      // The steps were just moved from, which leaves the vector valid but with unspecified
      // contents; it must be emptied before the wrapping group goes in.
      result.steps.clear();
      result.steps.push_back(Step{std::move(group)});
    }
  }

  // 5. A trailing trait selector.
  if (trailing_trait_selector(parser)) {
    return std::unexpected(parse_error(
        "a fragment does not take a trailing trait selector; put the trait inside a definition: 'def &errs: "
        "/entry<error> ;'"));
  }
  return result;
}

}  // namespace nilvo
