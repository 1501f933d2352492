/*
 * Resolves '&' references and turns what they name into steps, an expression or pipe stages,
 * depending on where they stand. The three sites share their first moves: read the reference, look
 * it up, compare its '!' with the definition, then branch on macro or fragment. Macro arguments
 * are scanned for names before expansion, and the pushes of the parsed result are recorded
 * afterwards. Fragment predicates and stages are cloned before substitution, so one definition can
 * serve many invocations. Results are appended to the caller's vector or returned as an
 * expression, and refusals come back as errors.
 */
#include "nilvo-syntax/src/parser/parser.hpp"

#include "nilvo-syntax/src/parser/grammar.hpp"

#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- invocations
// A definition invoked inside a walk, as an operand or after a pipe: each
// site reads the reference, finds the definition, checks that its kind fits
// the site and splices the body, its arguments substituted; a macro's body
// runs first and its text is parsed where the call stood.

namespace {

std::string amp_name(std::string_view name) { return "&" + std::string(name); }

// Everything that is not an expression filter counts as positional. Code that takes a
// StepFilterExpr out of a filter relies on this test first, since std::get throws on another
// alternative.
bool is_positional_filter(const StepFilter& filter) noexcept { return filter.kind() != StepFilterKind::Expr; }

// Stages that file into a register or leave the value for nodes: an operand's
// or an expression's pipe only transforms a value.
bool pushes_or_navigates(PushKind kind) noexcept {
  switch (kind) {
    case PushKind::Push:
    case PushKind::Subcontext:
    case PushKind::ExprPush:
    case PushKind::AggPush:
    case PushKind::RecordPush:
    case PushKind::FieldsPush:
    case PushKind::Nav: return true;
    // A kind not listed above passes as a pure transformation, so a new kind that files or
    // navigates has to be added to the list.
    default: return false;
  }
}

// Tells which pipe sign a pipeline fragment has to be invoked with; only its first stage matters,
// whatever follows.
bool begins_with_aggregation(const Push& first) noexcept {
  switch (first.kind()) {
    case PushKind::Agg:
    case PushKind::AggPush:
    case PushKind::AggRecord:
    case PushKind::AggRecall:
    case PushKind::Select: return true;
    default: return false;
  }
}

// The walk continues with the body's branches; chains, pipes and anchors
// cannot follow a step.
std::expected<std::optional<Projection>, QueryError> splice_body_into_walk(QueryParser& parser,
                                                                          std::string_view name, Query body,
                                                                          std::optional<bool> repetition,
                                                                          std::vector<Step>& steps,
                                                                          bool in_group_alternative) {
  // All refusals of the body's shape come before its branches are moved, and steps grows only once
  // the splice has succeeded.
  const std::string fragment = "fragment '" + amp_name(name) + "'";
  if (!body.correlations.empty()) {
    return parse_refusal(fragment + " carries a correlation; a chain splices at driver position only");
  }
  if (!body.pipeline.empty()) {
    return parse_refusal(fragment + " carries a pipeline; a pipe leaves navigation — invoke it at branch head or as "
                                    "a pipeline command, not inside a walk");
  }
  // Every branch is checked, so a union with a single anchored branch is refused as a whole.
  for (const Branch& branch : body.branches) {
    if (branch.anchor.kind != AnchorKind::None) {
      return parse_refusal(fragment +
                           " re-anchors; mid-path splicing continues the walk — invoke it at branch head");
    }
  }
  auto spliced =
      splice_fragment_branches(parser, name, std::move(body.branches), repetition, in_group_alternative);
  if (!spliced) return std::unexpected(std::move(spliced.error()));
  for (Step& step : spliced->steps) steps.push_back(std::move(step));
  // A projection is no step, so it goes back to the caller separately; it is empty when the body
  // has none.
  return std::move(spliced->projection);
}

// The conjunction of a predicate fragment's conditions, left to right.
std::expected<Expr, QueryError> predicates_as_operand(const Fragment& fragment, const FragmentBinding& binding) {
  const SubstitutionContext context = substitution_for(binding);
  std::optional<Predicate> conjunction;
  for (const StepFilter& filter : fragment.predicates) {
    if (is_positional_filter(filter)) {
      return parse_refusal("the predicate fragment '" + amp_name(fragment.name) +
                           "' holds a positional predicate; a condition operand needs an expression");
    }
    StepFilter copy = filter.clone();
    substitute_parameters(copy, context);
    // The predicate is moved out of the loop's own copy; the fragment keeps its filter for the
    // next invocation.
    Predicate condition = std::move(std::get<StepFilterExpr>(copy.node).predicate);
    if (!conjunction) {
      conjunction = std::move(condition);
    } else {
      // Nests to the left: three conditions p, q, r become (p and q) and r.
      conjunction = Predicate(PredicateAnd{make_predicate(std::move(*conjunction)), make_predicate(std::move(condition))});
    }
  }
  // With no filters at all there is no condition to return, so an empty fragment is an error here
  // and not a condition that holds.
  if (!conjunction) return parse_refusal("the predicate fragment '" + amp_name(fragment.name) + "' is empty");
  return Expr(ExprParens{make_predicate(std::move(*conjunction))});
}

}  // namespace

// The pointer is borrowed from the lookup and never null on success, which is why callers
// dereference it without a test of their own.
std::expected<const Definition*, QueryError> find_referenced_definition(const QueryParser& parser,
                                                                        const FragmentRef& ref) {
  const Definition* definition = parser.definitions.find(ref.name);
  if (definition == nullptr) return parse_refusal("unknown fragment '" + amp_name(ref.name) + "'");
  return definition;
}

// The mark must agree in both directions. A fragment that is no macro counts as not data-aware, so
// a '!' on it is refused too.
std::expected<void, QueryError> check_data_aware_mark(const FragmentRef& ref, const Definition& definition) {
  const auto* macro = std::get_if<Macro>(&definition.entry);
  const bool data_aware = macro != nullptr && macro->data_aware;
  if (data_aware && !ref.bang) {
    return parse_refusal("macro '" + amp_name(ref.name) +
                         "' is data-aware (its expansion reads the dataset); invoke it as '" + amp_name(ref.name) +
                         "!(...)'");
  }
  if (!data_aware && ref.bang) {
    return parse_refusal("'!' marks data-aware macros; '" + amp_name(ref.name) +
                         "' is pure — invoke it without the '!'");
  }
  return {};
}

// ---------------------------------------------------------------- inside a walk

std::expected<std::optional<Projection>, QueryError> splice_walk_reference(QueryParser& parser,
                                                                          std::vector<Step>& steps,
                                                                          bool in_group_alternative) {
  // On success the walk has been extended or its last step refined in place, and the result holds
  // the projection of a query body, if there is one.
  auto ref = parse_fragment_reference(parser);
  if (!ref) return std::unexpected(std::move(ref.error()));
  auto definition = find_referenced_definition(parser, *ref);
  if (!definition) return std::unexpected(std::move(definition.error()));
  if (auto marked = check_data_aware_mark(*ref, **definition); !marked) return std::unexpected(marked.error());

  if (const auto* macro = std::get_if<Macro>(&(*definition)->entry)) {
    // Collects the names the caller itself wrote in the arguments, so that record_macro_pushes can
    // be given them along with what the expansion registers.
    const NameSet invited = collect_referenced_names(parser, ref->arguments);
    auto text = expand_macro_branch_text(parser, ref->name, *macro, ref->arguments);
    if (!text) return std::unexpected(std::move(text.error()));
    auto body = parse_walk_macro_expansion(parser, ref->name, *text);
    if (!body) return std::unexpected(std::move(body.error()));
    // The summary and the charge both read the body, so they must come before the splice below,
    // which moves it away.
    record_macro_pushes(parser, ref->name, invited, parser.macros->register_summary(*body));
    if (auto charged = charge_splice(parser, ref->name, *body); !charged) return std::unexpected(charged.error());
    return splice_body_into_walk(parser, ref->name, std::move(*body), ref->repetition, steps, in_group_alternative);
  }

  // What is not a macro must be a fragment here; std::get would throw for another kind of entry.
  const Fragment& fragment = std::get<Fragment>((*definition)->entry);
  switch (fragment.body_kind) {
    case FragmentBodyKind::Pipeline:
      return parse_refusal("fragment '" + amp_name(ref->name) +
                           "' carries a pipeline; a pipe leaves navigation — invoke it at branch head or as a "
                           "pipeline command, not inside a walk");
    case FragmentBodyKind::Predicates: {
      if (ref->repetition) {
        return parse_refusal("the predicate fragment '" + amp_name(ref->name) +
                             "' refines what precedes it; a quantifier cannot ride it");
      }
      auto binding = bind_fragment_arguments(ref->name, fragment.parameters, ref->arguments);
      if (!binding) return std::unexpected(std::move(binding.error()));
      // Charged before any step is touched, so a refused charge leaves the walk as it was.
      if (auto charged = charge_splice(parser, ref->name, std::span<const StepFilter>(fragment.predicates));
          !charged) {
        return std::unexpected(charged.error());
      }
      // Passing steps.size() picks the last step of the walk; with an empty walk it is 0 and gets
      // refused.
      if (auto applied = apply_predicate_fragment(ref->name, fragment.predicates, *binding, steps, steps.size());
          !applied) {
        return std::unexpected(std::move(applied.error()));
      }
      // Brackets written after the reference refine the same step as the fragment did. They take
      // the same route, so the ban on positional predicates for groups holds for them too. Their
      // binding is empty, as they take no arguments from the reference.
      while (parser.next_is(TokenKind::LBracket)) {
        auto predicate = parse_predicate_nested(parser);
        if (!predicate) return std::unexpected(std::move(predicate.error()));
        std::vector<StepFilter> written;
        written.push_back(std::move(*predicate));
        if (auto applied = apply_predicate_fragment(ref->name, written, {}, steps, steps.size()); !applied) {
          return std::unexpected(std::move(applied.error()));
        }
      }
      // Predicates add neither steps nor a projection.
      return std::optional<Projection>();
    }
    case FragmentBodyKind::Query: break;
  }
  // From here on a query fragment takes the same road as a macro's parsed body.
  auto body = bound_query_body(parser, *ref, fragment);
  if (!body) return std::unexpected(std::move(body.error()));
  return splice_body_into_walk(parser, ref->name, std::move(*body), ref->repetition, steps, in_group_alternative);
}

std::expected<void, QueryError> apply_predicate_fragment(std::string_view name,
                                                         const std::vector<StepFilter>& predicates,
                                                         const FragmentBinding& binding, std::vector<Step>& steps,
                                                         std::size_t step_index) {
  // The step index counts from one: with three steps, index 3 refines steps[2]. The filters are
  // cloned and all checks made before the step changes, so a refusal leaves it untouched.
  const SubstitutionContext context = substitution_for(binding);
  std::vector<StepFilter> copies;
  copies.reserve(predicates.size());
  bool positional = false;
  for (const StepFilter& filter : predicates) {
    // Positional filters are copied as they stand; parameters are substituted in expression
    // filters only.
    copies.push_back(filter.clone());
    if (is_positional_filter(filter)) {
      positional = true;
    } else {
      substitute_parameters(copies.back(), context);
    }
  }
  if (step_index == 0 || step_index > steps.size()) {
    return parse_refusal("the predicate fragment '" + amp_name(name) +
                         "' refines the step before it; nothing precedes it here — walk first ('/div" +
                         amp_name(name) + "')");
  }
  Step& previous = steps[step_index - 1];
  // Points into the chosen step, so steps must not grow or shrink until the copies are appended.
  std::vector<StepFilter>* target = nullptr;
  if (auto* plain = std::get_if<PlainStep>(&previous.node)) {
    target = &plain->predicates;
  } else if (auto* group = std::get_if<GroupStep>(&previous.node)) {
    // A single positional filter is enough to refuse the whole fragment on a group; none of its
    // other predicates are applied.
    if (positional) {
      return parse_refusal(
          "a group takes expression predicates only (positional selection has no order across repetition tiers)");
    }
    target = &group->predicates;
  } else {
    return parse_refusal("the predicate fragment '" + amp_name(name) +
                         "' refines a hop or a group; a mark or a push takes no predicates");
  }
  // Appended behind the predicates the step already has, which keeps the written order.
  for (StepFilter& copy : copies) target->push_back(std::move(copy));
  return {};
}

// ---------------------------------------------------------------- as an operand

std::expected<Expr, QueryError> parse_operand_reference(QueryParser& parser) {
  auto ref = parse_fragment_reference(parser);
  if (!ref) return std::unexpected(std::move(ref.error()));
  auto definition = find_referenced_definition(parser, *ref);
  if (!definition) return std::unexpected(std::move(definition.error()));
  // Refused for every kind of definition, before the '!' is compared or a macro is expanded.
  if (ref->repetition) {
    return parse_refusal("a quantifier doesn't ride '" + amp_name(ref->name) +
                         "' in operand position; put the quantified group inside the definition");
  }
  if (auto marked = check_data_aware_mark(*ref, **definition); !marked) return std::unexpected(marked.error());

  if (const auto* macro = std::get_if<Macro>(&(*definition)->entry)) {
    const NameSet invited = collect_referenced_names(parser, ref->arguments);
    auto text = expand_macro_branch_text(parser, ref->name, *macro, ref->arguments);
    if (!text) return std::unexpected(std::move(text.error()));
    // The expansion is parsed directly as an expression, so it does not pass through
    // fragment_to_operand as a query fragment's body does.
    auto expr = parse_operand_macro_expansion(parser, ref->name, *text);
    if (!expr) return expr;
    record_macro_pushes(parser, ref->name, invited, parser.macros->register_summary(*expr));
    return expr;
  }

  const Fragment& fragment = std::get<Fragment>((*definition)->entry);
  switch (fragment.body_kind) {
    case FragmentBodyKind::Pipeline:
      return parse_refusal("'" + amp_name(ref->name) + "' is a pipeline fragment; invoke it after a pipe");
    case FragmentBodyKind::Predicates: {
      auto binding = bind_fragment_arguments(ref->name, fragment.parameters, ref->arguments);
      if (!binding) return std::unexpected(std::move(binding.error()));
      if (auto charged = charge_splice(parser, ref->name, std::span<const StepFilter>(fragment.predicates));
          !charged) {
        return std::unexpected(charged.error());
      }
      // The filters are joined into one condition, as there is no previous step to attach them to.
      return predicates_as_operand(fragment, *binding);
    }
    case FragmentBodyKind::Query: break;
  }
  auto body = bound_query_body(parser, *ref, fragment);
  if (!body) return std::unexpected(std::move(body.error()));
  return fragment_to_operand(parser, ref->name, std::move(*body));
}

// Takes the body over and turns it into a path, with a pipe around it if the body has stages.
std::expected<Expr, QueryError> fragment_to_operand(const QueryParser& parser, std::string_view name, Query body) {
  const std::string fragment = "fragment '" + amp_name(name) + "'";
  if (!body.correlations.empty()) {
    return parse_refusal(fragment + " carries a correlation; a chain splices at driver position only");
  }
  ExprPath path;
  // A single branch is taken whole and keeps its anchor and projection, which a union may not
  // have.
  if (body.branches.size() == 1) {
    path.branch = std::move(body.branches.front());
  } else {
    // A union becomes one step: two branches turn into a group of two alternatives that runs
    // exactly once. Only the steps of a branch fit into an alternative, hence the refusal of
    // anchors and projections.
    GroupStep group;
    group.min = 1;
    group.max = 1;
    for (Branch& branch : body.branches) {
      if (branch.projection || branch.anchor.kind != AnchorKind::None) {
        return parse_refusal(fragment +
                             " is a projected or anchored union; in operand position a union body must be plain "
                             "navigation from the current node");
      }
      group.alternatives.push_back(std::move(branch.steps));
    }
    path.branch.steps.push_back(Step{std::move(group)});
  }
  // Depends on where the operand stands: the same fragment may be accepted outside a predicate and
  // refused within one. The check runs on the finished path, so the group built from a union is
  // tested as well.
  if (parser.predicate_depth > 0) {
    for (const Step& step : path.branch.steps) {
      if (walks_unscoped_reverse_resolution(step)) {
        return parse_refusal(fragment +
                             " walks reverse resolution '<--', which is not allowed inside a predicate (it would "
                             "scan the whole arbor per node); rewrite as a descending path or an incoming edge '<-'");
      }
    }
  }
  // Without stages the path is returned bare, not wrapped in an empty pipe.
  if (body.pipeline.empty()) return Expr(std::move(path));
  // All stages are checked before any is moved, so one that pushes in the middle refuses the whole
  // pipeline.
  for (const Push& stage : body.pipeline) {
    if (pushes_or_navigates(stage.kind())) {
      return parse_refusal(fragment +
                           " carries a pipeline that pushes or navigates; an operand pipe transforms a value (pushes "
                           "belong to real capsae)");
    }
  }
  return Expr(ExprPiped{make_expr(Expr(std::move(path))), std::move(body.pipeline)});
}

// ---------------------------------------------------------------- after a pipe

std::expected<void, QueryError> invoke_fragment_in_pipeline(QueryParser& parser, std::string_view pipe_text,
                                                            std::vector<Push>& stages) {
  // The caller has already consumed the pipe and passes its sign as text; the parser stands on the
  // reference. New stages go behind those already present, and a refusal adds none.
  auto ref = parse_fragment_reference(parser);
  if (!ref) return std::unexpected(std::move(ref.error()));
  auto definition = find_referenced_definition(parser, *ref);
  if (!definition) return std::unexpected(std::move(definition.error()));
  if (ref->repetition) {
    return parse_refusal("a quantifier doesn't ride the pipe; quantify '" + amp_name(ref->name) +
                         "' at path position");
  }
  if (auto marked = check_data_aware_mark(*ref, **definition); !marked) return std::unexpected(marked.error());

  if (const auto* macro = std::get_if<Macro>(&(*definition)->entry)) {
    const NameSet invited = collect_referenced_names(parser, ref->arguments);
    auto text = expand_macro_text(parser, ref->name, *macro, ref->arguments);
    if (!text) return std::unexpected(std::move(text.error()));
    auto spliced = parse_pipeline_macro_expansion(parser, ref->name, *text, pipe_text);
    if (!spliced) return std::unexpected(std::move(spliced.error()));
    // The summary is taken from a query, so the stages are lent to a temporary one and moved on to
    // the caller only after it has been registered.
    Query summary_of;
    summary_of.pipeline = std::move(*spliced);
    record_macro_pushes(parser, ref->name, invited, parser.macros->register_summary(summary_of));
    for (Push& stage : summary_of.pipeline) stages.push_back(std::move(stage));
    return {};
  }

  const Fragment& fragment = std::get<Fragment>((*definition)->entry);
  const std::string name = amp_name(ref->name);
  switch (fragment.body_kind) {
    case FragmentBodyKind::Query:
      return parse_refusal("'" + name + "' is a query fragment; invoke it at path position");
    case FragmentBodyKind::Pipeline: {
      // Derives the sign from the first stage, so a pipeline fragment must have at least one. If
      // that stage is a Select, the fragment begins with '@|', and invoking it with '|' is
      // refused.
      const std::string_view begins = begins_with_aggregation(fragment.stages.front()) ? "@|" : "|";
      if (begins != pipe_text) {
        return parse_refusal("fragment '" + name + "' begins with '" + std::string(begins) +
                             "' but was invoked with '" + std::string(pipe_text) + "'");
      }
      auto binding = bind_fragment_arguments(ref->name, fragment.parameters, ref->arguments);
      if (!binding) return std::unexpected(std::move(binding.error()));
      if (auto charged = charge_splice(parser, ref->name, std::span<const Push>(fragment.stages)); !charged) {
        return std::unexpected(charged.error());
      }
      // The binding is moved into the context and must not be used after this line.
      const SubstitutionContext context = substitution_for(std::move(*binding));
      for (const Push& stage : fragment.stages) {
        // The clone is appended first and then substituted in place, so the fragment's own stage
        // keeps its parameters for later invocations.
        stages.push_back(stage.clone());
        substitute_parameters(stages.back(), context);
      }
      return {};
    }
    case FragmentBodyKind::Predicates: {
      if (pipe_text != "|") {
        return parse_refusal("'@|' aggregates the whole context; the predicate fragment '" + name +
                             "' filters per capsa — invoke it with '|'");
      }
      auto binding = bind_fragment_arguments(ref->name, fragment.parameters, ref->arguments);
      if (!binding) return std::unexpected(std::move(binding.error()));
      // The whole list is checked before anything is charged or appended; the std::get below
      // relies on it.
      for (const StepFilter& filter : fragment.predicates) {
        if (is_positional_filter(filter)) {
          return parse_refusal("the predicate fragment '" + name +
                               "' holds a positional predicate; select positionally with '@| [n]'");
        }
      }
      if (auto charged = charge_splice(parser, ref->name, std::span<const StepFilter>(fragment.predicates));
          !charged) {
        return std::unexpected(charged.error());
      }
      const SubstitutionContext context = substitution_for(std::move(*binding));
      for (const StepFilter& filter : fragment.predicates) {
        StepFilter copy = filter.clone();
        substitute_parameters(copy, context);
        // Each predicate becomes a filter stage of its own, so two of them give two stages in a
        // row, where predicates_as_operand would join them into one condition.
        stages.push_back(Push{FilterStage{std::move(std::get<StepFilterExpr>(copy.node).predicate)}});
      }
      return {};
    }
  }
  // All three cases above return, so this is reached only by a body kind outside them.
  return {};
}

std::expected<void, QueryError> invoke_fragment_in_expression_pipe(QueryParser& parser, std::string_view pipe_text,
                                                                   std::vector<Push>& stages) {
  // Spliced into a local list first, so the check sees just the new stages and the caller's list
  // stays unchanged if one is refused.
  std::vector<Push> spliced;
  if (auto invoked = invoke_fragment_in_pipeline(parser, pipe_text, spliced); !invoked) return invoked;
  // The check runs on the result, so it covers macros, pipeline fragments and predicate fragments
  // alike.
  for (const Push& stage : spliced) {
    if (pushes_or_navigates(stage.kind())) {
      return parse_refusal(
          "a fragment spliced inside an expression pipe may not push or navigate (pushes belong to real capsae; use "
          "it as a pipeline command instead)");
    }
  }
  for (Push& stage : spliced) stages.push_back(std::move(stage));
  return {};
}

// Looks ahead without consuming, so the caller has to step over the pipe itself. The views
// returned point at string literals and stay valid. A pipe not followed by '&' gives no value and
// is left to the ordinary stage rules.
std::optional<std::string_view> fragment_after_pipe(const QueryParser& parser) noexcept {
  if (parser.next_is(TokenKind::Pipe) && parser.next_is(TokenKind::Amp, 1)) return "|";
  if (parser.next_is(TokenKind::At) && parser.next_is(TokenKind::Pipe, 1) && parser.next_is(TokenKind::Amp, 2)) {
    return "@|";
  }
  return std::nullopt;
}

}  // namespace nilvo
