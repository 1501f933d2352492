// One member of a union: an expression head "= expr", a fragment or macro
// written where a branch begins, or an ordinary branch.

#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"
#include "nilvo-syntax/src/parser/pipelines.hpp"
#include "nilvo-syntax/src/parser/query.hpp"

#include <utility>

namespace nilvo {

namespace {

std::string amp(std::string_view name) { return "&" + std::string(name); }

// Navigation continues after a fragment reference at the branch head.
bool navigation_continues(const QueryParser& parser) {
  // Consulted when a body has several branches: if steps follow the reference, the branches must
  // be folded into one path that can go on, otherwise they can join the union as they are.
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
    // The repetition signs "*" and "+" arrive as Name tokens, so they count only when unquoted and
    // marked as glued.
    case TokenKind::Name: return !t->quoted && t->glued && (t->text == "*" || t->text == "+");
    default: return false;
  }
}

// A null definition and a macro both answer false, so callers can pass the lookup result straight
// in.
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

// A single projected branch does not count, because its projection can be handed on to
// parse_branch_path. With two or more branches, each may carry its own.
bool projected_union(const Query& body) {
  if (body.branches.size() < 2) return false;
  for (const Branch& b : body.branches) {
    if (b.projection) return true;
  }
  return false;
}

// Represents "= expr" as one anchored branch without steps, plus the expression as the first
// pipeline stage. The caller ensures that no other member was read before it.
std::expected<void, QueryError> read_expression_head(QueryParser& parser, Query& expression) {
  parser.advance();  // "="
  auto expr = parse_expression(parser);
  if (!expr) return std::unexpected(std::move(expr.error()));
  expression.branches.push_back(Branch());
  expression.branches.back().anchor = Anchor(AnchorKind::Anchored);
  expression.pipeline.push_back(Push{ExprStage{std::move(*expr)}});
  // Looks only at what follows the expression; members in front of it are ruled out by the check
  // in parse_union_member.
  if (at_union_operator(parser)) {
    return std::unexpected(parse_error(
        "an expression head stands alone; it cannot join a union — pipe from it instead: '= expr | …'"));
  }
  return {};
}

// Appends the body as it is: branches, then its pipeline and correlations.
std::expected<void, QueryError> whole_splice(QueryParser& parser, Query& expression, Query body) {
  // Has to be computed before the body's stages are appended below, since it shifts the body's
  // mark by the stages already present: a mark of 1 behind 2 existing stages becomes 3. Without
  // correlations the mark is left as it was.
  if (!body.correlations.empty()) expression.splice_mark = body.splice_mark + expression.pipeline.size();
  for (Branch& b : body.branches) expression.branches.push_back(std::move(b));
  for (Push& p : body.pipeline) expression.pipeline.push_back(std::move(p));
  for (Query& q : body.correlations) expression.correlations.push_back(std::move(q));
  // The body was appended as finished branches, so no open step is left for a trailing predicate,
  // projection or trait to attach to. Each gets its own message here. On these errors the
  // expression has already been extended, so the caller must give it up.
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

// Chooses between appending the body as it is and folding its branches into a path that can
// continue. The refusals come first: a quantifier on anything but plain navigation, then a body
// with a pipeline or correlations next to other members.
std::expected<void, QueryError> splice_query_body(QueryParser& parser, Query& expression, const FragmentRef& ref,
                                                  Query body) {
  const bool carries = !body.pipeline.empty() || !body.correlations.empty();
  if (ref.repetition && (carries || any_anchored(body) || projected_union(body))) {
    return std::unexpected(parse_error("fragment '" + amp(ref.name) +
                                       "' carries a pipeline, a correlation, or an anchor; a quantifier cannot "
                                       "ride it — quantify plain navigation"));
  }
  if (carries) {
    if (!expression.branches.empty()) {
      return std::unexpected(
          parse_error("a fragment carrying a pipeline or a correlation must stand alone, not in a union"));
    }
    return whole_splice(parser, expression, std::move(body));
  }
  const bool several = body.branches.size() >= 2;
  // Two plain branches with nothing after the reference become two members of the union. With a
  // step or a quantifier following, they are folded into one branch below. A single plain branch
  // is always folded.
  if (any_anchored(body) || projected_union(body) || (several && !ref.repetition && !navigation_continues(parser))) {
    return whole_splice(parser, expression, std::move(body));
  }
  auto spliced = splice_fragment_branches(parser, ref.name, std::move(body.branches), ref.repetition, false);
  if (!spliced) return std::unexpected(std::move(spliced.error()));
  // The path parser starts with the fragment's steps and projection already in hand, so navigation
  // written after the reference extends them within the same branch.
  auto branch = parse_branch_path(parser, Anchor(), std::move(spliced->steps), std::move(spliced->projection));
  if (!branch) return std::unexpected(std::move(branch.error()));
  expression.branches.push_back(std::move(*branch));
  return {};
}

// Resolves the reference, checks that its kind may stand at a branch head, then binds the
// arguments and splices a private copy of the body. Each check returns its own error, so their
// order decides which message is given when several apply.
std::expected<void, QueryError> read_fragment_head(QueryParser& parser, Query& expression) {
  auto ref = parse_fragment_reference(parser);
  if (!ref) return std::unexpected(std::move(ref.error()));
  const Definition* definition = find_definition(parser.definitions, ref->name);
  if (definition == nullptr) return std::unexpected(parse_error("unknown fragment '" + amp(ref->name) + "'"));
  const auto* macro = std::get_if<Macro>(&definition->entry);
  if (macro != nullptr && macro->data_aware && !ref->bang) {
    return std::unexpected(parse_error("macro '" + amp(ref->name) +
                                       "' is data-aware (its expansion reads the dataset); invoke it as '" +
                                       amp(ref->name) + "!(...)'"));
  }
  // The reverse of the check above: a plain fragment or a macro that is not data-aware must be
  // written without the "!". Both checks precede the macro refusal, so a misplaced "!" is reported
  // first.
  if ((macro == nullptr || !macro->data_aware) && ref->bang) {
    return std::unexpected(parse_error("'!' marks data-aware macros; '" + amp(ref->name) +
                                       "' is pure — invoke it without the '!'"));
  }
  if (macro != nullptr) {
    // Expansion runs the body over the arguments' arbor, which the run driver builds.
    return std::unexpected(unsupported_error("the expansion of macro '" + amp(ref->name) + "'"));
  }
  // Macros have returned by now, so the entry is taken to be a fragment; std::get would throw on
  // any other alternative.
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
  auto binding = bind_fragment_arguments(ref->name, fragment.parameters, ref->arguments);
  if (!binding) return std::unexpected(std::move(binding.error()));
  // Charged before the copy is made, so a refused splice does not clone the body.
  if (auto charged = charge_splice(parser, ref->name, fragment.query); !charged) {
    return std::unexpected(std::move(charged.error()));
  }
  // Substitution rewrites the body in place, so it works on a clone. The stored definition keeps
  // its parameters for the next reference with other arguments.
  Query body = fragment.query.clone();
  substitute_parameters(body, substitution_for(std::move(*binding)));
  return splice_query_body(parser, expression, *ref, std::move(body));
}

}  // namespace

// Reads one member and appends its result to the expression, which may add several branches or
// pipeline stages when a fragment is spliced whole. It looks at the leading token to pick the form
// and leaves everything else to the navigation parser.
std::expected<void, QueryError> parse_union_member(QueryParser& parser, Query& expression) {
  // The "=" head is recognised only outside subcontexts and as the very first member. In other
  // places the token goes on to parse_navigation_path.
  if (parser.subcontext_depth == 0 && expression.branches.empty() && parser.next_is(TokenKind::Eq)) {
    return read_expression_head(parser, expression);
  }
  if (parser.next_is(TokenKind::Amp)) {
    const Token* name = parser.peek(1);
    // A predicate fragment refines a step and is no branch of its own, so "&name" of that kind is
    // left to the navigation parser. An unknown name is not taken for one and reaches
    // read_fragment_head, which reports it.
    const bool predicate_head = name != nullptr && name->kind == TokenKind::Name && !name->quoted &&
                                is_predicate_fragment(find_definition(parser.definitions, name->text));
    if (!predicate_head) return read_fragment_head(parser, expression);
  }
  auto branch = parse_navigation_path(parser);
  if (!branch) return std::unexpected(std::move(branch.error()));
  expression.branches.push_back(std::move(*branch));
  return {};
}

}  // namespace nilvo
