/*
 * Reads one query expression from the parser's token stream into a Query: union members first,
 * then pipeline stages, then joined expressions. parse_correlation_chain calls parse_union, which
 * hands each member to parse_union_member; that routes to an expression head, a fragment or macro
 * reference, or an ordinary navigation path. A referenced body is either appended whole as
 * branches or turned into steps that the walk continues from, depending on what it carries and
 * which token follows. Shared state lives in the parser: the token position, the nesting and
 * sub-query depths, the memo of failed sub-queries and the running count of spliced nodes. Errors
 * travel back through std::expected and abandon the partly filled Query.
 */
#include "nilvo-syntax/src/parser/parser.hpp"

#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"

#include <array>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- unions and chains
// Query expressions: union members and their pipeline; flat correlation
// chains; sub-query bodies read at "(" with their failure memo.

std::expected<Query, QueryError> parse_union(QueryParser& parser) {
  // Members write straight into this object, so a spliced fragment can bring pipeline stages and
  // correlations as well as branches.
  Query expression;
  if (auto member = parse_union_member(parser, expression); !member) {
    return std::unexpected(std::move(member.error()));
  }
  while (at_union_operator(parser)) {
    // Catches a carrying fragment on the left of a union operator. The same fragment on the right
    // is refused in splice_query_body, which sees that branches already exist; both checks are
    // needed to cover both positions.
    if (!expression.pipeline.empty() || !expression.correlations.empty()) {
      return std::unexpected(
          parse_error("a fragment carrying a pipeline or a correlation must stand alone, not in a union"));
    }
    parser.advance();
    if (auto member = parse_union_member(parser, expression); !member) {
      return std::unexpected(std::move(member.error()));
    }
  }
  // Works out whether the stages about to be read start from projected values. One projected
  // branch is enough to set the flag, and stages already spliced in are then replayed in order
  // because a stage can change the mode. parse_pipeline appends behind those stages, so it must
  // start from the mode they leave.
  bool scalar = false;
  for (const Branch& b : expression.branches) scalar = scalar || b.projection.has_value();
  for (const Push& stage : expression.pipeline) scalar = scalar_mode_after(stage, scalar);
  if (auto piped = parse_pipeline(parser, expression.pipeline, scalar); !piped) {
    return std::unexpected(std::move(piped.error()));
  }
  return expression;
}

std::expected<Query, QueryError> parse_correlation_chain(QueryParser& parser) {
  auto driver = parse_union(parser);
  if (!driver) return driver;
  // Records how many pipeline stages run before the join. A driver that spliced in a chain already
  // has its mark from whole_splice, and overwriting it here would count that chain's later stages
  // as coming before the join.
  if (parser.next_is(TokenKind::Correlate) && driver->correlations.empty()) {
    driver->splice_mark = driver->pipeline.size();
  }
  while (parser.next_is(TokenKind::Correlate)) {
    parser.advance();
    bool outer = false;
    if (parser.next_is(TokenKind::Question)) {
      parser.advance();
      outer = true;
    }
    auto joined = parse_union(parser);
    if (!joined) return joined;
    // parse_union does not read the correlation operator itself, so correlations found here came
    // from a spliced fragment.
    if (!joined->correlations.empty()) {
      return std::unexpected(parse_error(
          "a joined expression cannot itself carry a correlation — chains are flat; splice a chain-carrying "
          "fragment at driver position"));
    }
    joined->outer = outer;
    driver->correlations.push_back(std::move(*joined));
  }
  // The last joined expression's parse_union also takes the stages written after the whole chain,
  // so they are moved to the driver to act on the join result. For 'A | p <=> B | q | r' the
  // driver starts with [p] and mark 1, B holds [q, r], and the result is driver [p, q, r], still
  // with mark 1, and an empty pipeline on B. Earlier joined expressions keep their own stages.
  if (!driver->correlations.empty()) {
    std::vector<Push>& last = driver->correlations.back().pipeline;
    for (Push& stage : last) driver->pipeline.push_back(std::move(stage));
    last.clear();
  }
  return driver;
}

// Tries to read a union closed by ")" and reports failure as an empty optional with the parser
// rewound, so the caller can try another reading from the same place. On success the ")" has been
// consumed. Failures are memoized, since nested parentheses would otherwise have the same text
// parsed again at each level.
std::optional<Query> try_subcontext_body(QueryParser& parser) {
  // Only whether the position is inside a sub-query matters to the grammar
  // (the expression head), so that is all the key keeps of its depth.
  const std::array<std::uint64_t, 6> key = {parser.position,
                                            parser.open_parens,
                                            parser.predicate_depth,
                                            parser.operand_depth,
                                            parser.subcontext_depth > 0 ? 1u : 0u,
                                            parser.bare_text ? 1u : 0u};
  // The stored value is the smallest nesting depth known to fail. An entry of 12 answers at depth
  // 12 or deeper, while depth 9 has more room and is tried again; an entry of 0 answers at every
  // depth.
  if (auto known = parser.failed_subcontext_attempts.find(key);
      known != parser.failed_subcontext_attempts.end() && parser.nesting_depth >= known->second) {
    return std::nullopt;
  }
  const ParserCheckpoint start = save_checkpoint(parser);
  // A depth refusal deep inside can be swallowed by an inner attempt that then fails for another
  // reason. Comparing this counter before and after catches that case, which the final error alone
  // would not show.
  const std::uint64_t refusals = parser.nesting_refusals;
  bool at_limit = false;
  {
    // The guard and the raised sub-query depth end with this block, so both are released before
    // the parser is rewound.
    auto guard = NestingGuard::enter(parser);
    if (guard) {
      const DepthRaise subcontext(parser.subcontext_depth);
      auto body = parse_union(parser);
      if (body && parser.next_is(TokenKind::RParen)) {
        parser.advance();
        return std::move(*body);
      }
      at_limit = !body && is_nesting_failure(body.error());
    } else {
      at_limit = true;
    }
  }
  at_limit = at_limit || parser.nesting_refusals != refusals;
  rewind_to(parser, start);
  // A failure that involved the nesting limit holds from the starting depth downwards, because a
  // shallower start might succeed. One that did not touch the limit is a property of the text and
  // is stored as 0.
  const std::uint64_t from_depth = at_limit ? start.nesting_depth : 0;
  auto [entry, added] = parser.failed_subcontext_attempts.try_emplace(key, from_depth);
  // A retry from a shallower depth lowers an existing entry; raising it would forget a failure
  // already established.
  if (!added && from_depth < entry->second) entry->second = from_depth;
  return std::nullopt;
}

// ---------------------------------------------------------------- union members
// One member of a union: an expression head "= expr", a fragment or macro
// written where a branch begins, or an ordinary branch.

namespace {

std::string amp(std::string_view name) { return "&" + std::string(name); }

// Navigation continues after a fragment reference at the branch head.
bool navigation_continues(const QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return false;
  const TokenKind k = t->kind;
  if (is_tree_hop_token(k) || is_near_sibling_token(k) || is_projection_token(k) || is_edge_hop_token(k)) return true;
  switch (k) {
    case TokenKind::Gt:
    case TokenKind::Lt:
    case TokenKind::LBracket:
    case TokenKind::LParen:
    case TokenKind::Amp:
    case TokenKind::Quant: return true;
    // An unquoted "*" or "+" name flagged as glued counts as a repetition mark; a quoted or
    // unglued one does not.
    case TokenKind::Name: return !t->quoted && t->glued && (t->text == "*" || t->text == "+");
    default: return false;
  }
}

// Accepts null for an unknown name, and answers false for a macro.
bool is_predicate_fragment(const Definition* d) {
  const auto* f = d == nullptr ? nullptr : std::get_if<Fragment>(&d->entry);
  return f != nullptr && f->body_kind == FragmentBodyKind::Predicates;
}

bool any_anchored(const Query& body) {
  for (const Branch& b : body.branches) {
    if (b.anchor.kind != AnchorKind::None) return true;
  }
  return false;
}

// A single projected branch does not count: it can still be spliced as steps with its projection
// kept. With two or more branches the projection has no place inside a group, so such a body must
// be spliced whole.
bool projected_union(const Query& body) {
  if (body.branches.size() < 2) return false;
  for (const Branch& b : body.branches) {
    if (b.projection) return true;
  }
  return false;
}

std::expected<void, QueryError> read_expression_head(QueryParser& parser, Query& expression) {
  parser.advance();  // "="
  auto expr = parse_expression(parser);
  if (!expr) return std::unexpected(std::move(expr.error()));
  // The expression becomes the first pipeline stage behind one anchored branch that has no steps,
  // so later stages follow it like any other pipeline.
  expression.branches.push_back(Branch());
  expression.branches.back().anchor = Anchor(AnchorKind::Anchored);
  expression.pipeline.push_back(Push{ExprStage{std::move(*expr)}});
  // parse_union would also refuse this because the pipeline is no longer empty, but with wording
  // about fragments; checking here gives the message that fits.
  if (at_union_operator(parser)) {
    return std::unexpected(parse_error(
        "an expression head stands alone; it cannot join a union — pipe from it instead: '= expr | …'"));
  }
  return {};
}

// Appends the body as it is: branches, then its pipeline and correlations.
std::expected<void, QueryError> whole_splice(QueryParser& parser, Query& expression, Query body) {
  // Must run before the stages are appended below. A body mark of 2 placed on an empty pipeline
  // stays 2; computed after adding the body's 3 stages it would come out as 5.
  if (!body.correlations.empty()) expression.splice_mark = body.splice_mark + expression.pipeline.size();
  for (Branch& b : body.branches) expression.branches.push_back(std::move(b));
  for (Push& p : body.pipeline) expression.pipeline.push_back(std::move(p));
  for (Query& q : body.correlations) expression.correlations.push_back(std::move(q));
  // A body appended whole leaves no single step for a trailing predicate, projection or trait to
  // refine, so the checks from here on turn each into an error that names the pipe or definition
  // form to use.
  if (parser.next_is(TokenKind::LBracket)) {
    return std::unexpected(parse_error(
        "a fragment carrying a pipeline, a correlation, or an anchor does not take trailing predicates; refine it "
        "with a pipeline filter: '&name | [cond]'"));
  }
  if (parser.next_is(TokenKind::ColonColon) || parser.next_is(TokenKind::ColonColonColon) ||
      parser.next_is(TokenKind::SemiSemiSemi)) {
    return std::unexpected(parse_error(
        "a fragment carrying a pipeline, a correlation, or an anchor does not take a trailing projection; project "
        "it through the pipe: '&name | ::key'"));
  }
  if (parser.next_is(TokenKind::Lt)) {
    return std::unexpected(parse_error(
        "a fragment does not take a trailing trait selector; put the trait inside a definition: 'def &errs: "
        "/entry<error> ;'"));
  }
  return {};
}

// Chooses between the two ways of splicing. Bodies with a pipeline, correlation, anchor or
// projected union go in whole; plain navigation becomes steps that the branch continues from. The
// repetition check comes first because a quantifier needs steps to repeat.
std::expected<void, QueryError> splice_query_body(QueryParser& parser, Query& expression, const FragmentRef& ref,
                                                  Query body) {
  const bool carries = !body.pipeline.empty() || !body.correlations.empty();
  if (ref.repetition && (carries || any_anchored(body) || projected_union(body))) {
    return std::unexpected(parse_error("fragment '" + amp(ref.name) +
                                       "' carries a pipeline, a correlation, or an anchor; a quantifier cannot "
                                       "ride it — quantify plain navigation"));
  }
  if (carries) {
    // The right-hand side of the rule parse_union enforces for the left: earlier members have
    // already added branches, and this body's stages would then apply to them too.
    if (!expression.branches.empty()) {
      return std::unexpected(
          parse_error("a fragment carrying a pipeline or a correlation must stand alone, not in a union"));
    }
    return whole_splice(parser, expression, std::move(body));
  }
  // With '&two' holding branches a and b, a bare reference adds two union branches, while '&two'
  // followed by a hop or a predicate forms one group of a and b and walks on from it.
  const bool several = body.branches.size() >= 2;
  if (any_anchored(body) || projected_union(body) || (several && !ref.repetition && !navigation_continues(parser))) {
    return whole_splice(parser, expression, std::move(body));
  }
  auto spliced = splice_fragment_branches(parser, ref.name, std::move(body.branches), ref.repetition, false);
  if (!spliced) return std::unexpected(std::move(spliced.error()));
  // The spliced steps are the beginning of an unanchored branch, and parse_branch_path reads
  // whatever navigation follows the reference.
  auto branch = parse_branch_path(parser, Anchor(), std::move(spliced->steps), std::move(spliced->projection));
  if (!branch) return std::unexpected(std::move(branch.error()));
  expression.branches.push_back(std::move(*branch));
  return {};
}

std::expected<void, QueryError> read_fragment_head(QueryParser& parser, Query& expression) {
  auto ref = parse_fragment_reference(parser);
  if (!ref) return std::unexpected(std::move(ref.error()));
  auto found = find_referenced_definition(parser, *ref);
  if (!found) return std::unexpected(std::move(found.error()));
  const Definition* definition = *found;
  if (auto marked = check_data_aware_mark(*ref, *definition); !marked) return std::unexpected(marked.error());
  if (const auto* macro = std::get_if<Macro>(&definition->entry)) {
    // The names are gathered from the arguments as written, before expansion mixes them with the
    // macro's own text.
    const NameSet invited = collect_referenced_names(parser, ref->arguments);
    auto text = expand_macro_branch_text(parser, ref->name, *macro, ref->arguments);
    if (!text) return std::unexpected(std::move(text.error()));
    auto body = parse_branch_macro_expansion(parser, ref->name, *text);
    if (!body) return std::unexpected(std::move(body.error()));
    // The summary is taken while the parsed body is still intact; splicing moves it into the
    // expression below.
    record_macro_pushes(parser, ref->name, invited, parser.macros->register_summary(*body));
    if (auto charged = charge_splice(parser, ref->name, *body); !charged) {
      return std::unexpected(std::move(charged.error()));
    }
    return splice_query_body(parser, expression, *ref, std::move(*body));
  }
  // std::get throws if the entry holds something other than a Fragment, so a new kind of
  // definition needs its own branch before this line.
  const Fragment& fragment = std::get<Fragment>(definition->entry);
  switch (fragment.body_kind) {
    case FragmentBodyKind::Pipeline:
      return std::unexpected(parse_error("'" + amp(ref->name) + "' is a pipeline fragment; invoke it after a pipe"));
    case FragmentBodyKind::Predicates:
      return std::unexpected(parse_error("'" + amp(ref->name) + "' is a predicate fragment; it refines the step "
                                         "before it ('/div" + amp(ref->name) + "') or reads as a condition ('[" +
                                         amp(ref->name) + "]')"));
    case FragmentBodyKind::Query: break;
  }
  auto body = bound_query_body(parser, *ref, fragment);
  if (!body) return std::unexpected(std::move(body.error()));
  return splice_query_body(parser, expression, *ref, std::move(*body));
}

}  // namespace

// Adds one member to the expression. "=" opens an expression head when it begins the first member
// outside a sub-query; elsewhere it falls through to the navigation path.
std::expected<void, QueryError> parse_union_member(QueryParser& parser, Query& expression) {
  if (parser.subcontext_depth == 0 && expression.branches.empty() && parser.next_is(TokenKind::Eq)) {
    return read_expression_head(parser, expression);
  }
  if (parser.next_is(TokenKind::Amp)) {
    const Token* name = parser.peek(1);
    // An unquoted name of a predicate fragment is left to the navigation path, since it refines a
    // step instead of supplying a branch. Unknown names go to read_fragment_head, where the
    // definition lookup reports them.
    const bool predicate_head = name != nullptr && name->kind == TokenKind::Name && !name->quoted &&
                                is_predicate_fragment(parser.definitions.find(name->text));
    if (!predicate_head) return read_fragment_head(parser, expression);
  }
  auto branch = parse_navigation_path(parser);
  if (!branch) return std::unexpected(std::move(branch.error()));
  expression.branches.push_back(std::move(*branch));
  return {};
}

// ---------------------------------------------------------------- splices
// A fragment's branches spliced into a walk as steps, and the budget on the
// syntax nodes that splices copy into one parse.

namespace {

// Counts visited nodes, stopping once the count passes `limit`.
class NodeCount final : public TreeVisitor {
 public:
  explicit NodeCount(std::uint64_t limit) : limit_(limit) {}
  std::uint64_t count = 0;

  WalkStep visit(const TreeNode&) override {
    ++count;
    // Stopping one node past the limit is enough to show an overrun, so the cost of counting is
    // bounded by the remaining budget and not by the size of the body.
    return count > limit_ ? WalkStep::Stop : WalkStep::Enter;
  }

 private:
  std::uint64_t limit_;
};

std::string fragment_text(std::string_view name) { return "fragment '&" + std::string(name) + "'"; }

bool continues_past_projection(const Token* t) noexcept {
  if (t == nullptr) return false;
  const TokenKind k = t->kind;
  return is_tree_hop_token(k) || is_projection_token(k) || is_edge_hop_token(k) || k == TokenKind::LParen ||
         k == TokenKind::Amp;
}

// "<name>" not followed by a name or a regex literal: a trait selector
// written after the reference.
bool trailing_trait_selector(const QueryParser& parser) noexcept {
  if (!parser.next_is(TokenKind::Lt) || !parser.next_is(TokenKind::Name, 1) || !parser.next_is(TokenKind::Gt, 2)) {
    return false;
  }
  const Token* after = parser.peek(3);
  return after == nullptr || (after->kind != TokenKind::Name && after->kind != TokenKind::Regex);
}

// Recognizes a group of exactly 1..1 without predicates or reach, whose bounds can be rewritten in
// place without changing its meaning. An absent maximum means unbounded and does not match.
bool is_plain_union_group(const std::vector<Step>& steps) noexcept {
  if (steps.size() != 1) return false;
  const auto* group = std::get_if<GroupStep>(&steps.front().node);
  return group != nullptr && group->max == std::optional<std::int64_t>(1) && group->min == 1 &&
         group->predicates.empty() && group->reach == Reach::None;
}

}  // namespace

namespace {

template <class Node>
std::expected<void, QueryError> charge_nodes(QueryParser& parser, std::string_view name, std::span<const Node> nodes) {
  // Clamping before the subtraction keeps the unsigned result from wrapping round to a huge
  // budget.
  const std::uint64_t left = max_spliced_nodes - std::min(parser.spliced_nodes, max_spliced_nodes);
  NodeCount counter(left);
  for (const Node& node : nodes) {
    // One counter runs across all nodes, so the budget covers their sum and no new walk starts
    // once it is exceeded. With 10 nodes left, a body of 10 passes and one of 11 fails.
    if (counter.count > left) break;
    walk_tree(TreeNode{&node}, counter);
  }
  if (counter.count > left) {
    return std::unexpected(parse_error(fragment_text(name) + " splices more than " +
                                       std::to_string(max_spliced_nodes) + " syntax nodes into the query"));
  }
  // The charge is recorded on success alone; a refused splice leaves the running total as it was.
  parser.spliced_nodes += counter.count;
  return {};
}

}  // namespace

std::expected<void, QueryError> charge_splice(QueryParser& parser, std::string_view name, const Query& body) {
  return charge_nodes(parser, name, std::span<const Query>(&body, 1));
}

std::expected<Query, QueryError> bound_query_body(QueryParser& parser, const FragmentRef& ref,
                                                  const Fragment& fragment) {
  auto binding = bind_fragment_arguments(ref.name, fragment.parameters, ref.arguments);
  if (!binding) return std::unexpected(std::move(binding.error()));
  // Charging comes before the clone, so an oversized body is refused without being copied. The
  // count is that of the stored body, taken before arguments replace its parameters.
  if (auto charged = charge_splice(parser, ref.name, fragment.query); !charged) {
    return std::unexpected(std::move(charged.error()));
  }
  Query body = fragment.query.clone();
  // Parameters are replaced in the clone, which leaves the definition ready for its next reference
  // with other arguments.
  substitute_parameters(body, substitution_for(std::move(*binding)));
  return body;
}

std::expected<void, QueryError> charge_splice(QueryParser& parser, std::string_view name,
                                              std::span<const Push> stages) {
  return charge_nodes(parser, name, stages);
}

std::expected<void, QueryError> charge_splice(QueryParser& parser, std::string_view name,
                                              std::span<const StepFilter> predicates) {
  return charge_nodes(parser, name, predicates);
}

// Turns branches into steps in a fixed reading order: quantifier, predicates, reach, then the
// check for a trailing trait. One branch is spliced inline and several become the alternatives of
// a group. A projection survives when nothing refines or continues the reference.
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
    // The repetition mark was already read with the reference, so no suffix is parsed: true gives
    // one or more, false gives zero or more, both without an upper bound.
    bounds = Quantifier{*repetition ? 1u : 0u, std::nullopt};
  } else {
    auto quantifier = parse_quantifier_suffix(parser);
    if (!quantifier) return std::unexpected(std::move(quantifier.error()));
    bounds = *quantifier;
  }

  // 3. Without a quantifier.
  if (!bounds) {
    if (parser.next_is(TokenKind::LBracket)) {
      // A predicate without a quantifier still needs a group to sit on. Bounds of 1..1 create one,
      // so the condition refines the result of the whole fragment and not just its last step.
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
    // Applies to a predicate as well as to a quantifier, since "[" set the bounds above.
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
    // Reuses the group when there is one: a two-branch fragment with "+" becomes a single group
    // with minimum 1 and no maximum. Other steps are wrapped, so the bounds cover the sequence as
    // a unit.
    if (is_plain_union_group(result.steps)) {
      auto& group = std::get<GroupStep>(result.steps.front().node);
      group.min = min;
      group.max = max;
      group.predicates = std::move(predicates);
      group.reach = reach;
    } else {
      GroupStep group;
      group.min = min;
      group.max = max;
      group.alternatives.push_back(std::move(result.steps));
      group.predicates = std::move(predicates);
      group.reach = reach;
      // The vector was moved from and its contents are unspecified, so it is cleared before the
      // wrapping group is added.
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
