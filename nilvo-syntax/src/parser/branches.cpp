// Branch paths: the loop over a branch's steps and where the path part ends,
// the tail of a plain step, projections, arrow scope paths and the path
// operand after "_" and "$$0".

#include "nilvo-syntax/src/parser/doors.hpp"
#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/parser_guards.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"
#include "nilvo-syntax/src/parser/traits.hpp"

#include <utility>

namespace nilvo {

namespace {

// The path part of a branch stops before these.
bool ends_steps(const QueryParser& parser) {
  // The token is dereferenced unchecked, so the caller must have ruled out the end of input, as
  // the loop in parse_branch_path does.
  const Token& t = *parser.peek();
  switch (t.kind) {
    case TokenKind::Pipe:
    case TokenKind::AppendPipe:
    case TokenKind::PipePipe:
    case TokenKind::RParen:
    case TokenKind::At:
    case TokenKind::Capsa:
    case TokenKind::Semi:
    case TokenKind::Correlate: return true;
    case TokenKind::Name: return is_union_word(t);
    // "$|" is the map pipe outside groups.
    case TokenKind::Dollar: return parser.open_parens == 0 && parser.next_is(TokenKind::Pipe, 1);
    // A "::" that peek_property_operator recognises does not end the steps; any other stays unread
    // for parse_projection.
    case TokenKind::ColonColon: return !peek_property_operator(parser);
    case TokenKind::ColonColonColon:
    case TokenKind::SemiSemiSemi: return true;
    default: return false;
  }
}

std::expected<void, QueryError> append_guarded_element(QueryParser& parser, std::vector<Step>& steps) {
  // The guard lives until the return, so it covers the whole element; when it cannot be entered,
  // no token of the element has been read.
  auto guard = NestingGuard::enter(parser);
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto step = parse_path_element(parser);
  if (!step) return std::unexpected(std::move(step.error()));
  steps.push_back(std::move(*step));
  return {};
}

std::expected<std::optional<Projection>, QueryError> keyed_projection(QueryParser& parser, ProjectionKind kind,
                                                                      std::string_view what) {
  // Skips the sigil the caller has matched. Unlike the property projection, these kinds fail when
  // no key is glued on.
  parser.advance();
  std::optional<std::string> key = read_glued_key(parser);
  if (!key) return std::unexpected(parse_error(std::string(what) + " needs a key"));
  return std::optional<Projection>(Projection{kind, std::move(*key)});
}

}  // namespace

std::expected<Branch, QueryError> parse_branch_path(QueryParser& parser, Anchor anchor, std::vector<Step> steps,
                                                    std::optional<Projection> projection) {
  Branch branch;
  branch.anchor = std::move(anchor);
  branch.steps = std::move(steps);
  // A projection handed in closes the branch at once: no token is read, and the branch cannot be
  // empty.
  if (projection) {
    branch.projection = std::move(projection);
    return branch;
  }
  while (!parser.at_end()) {
    // Asked before an element is read, so '&' at a step boundary gets its own message.
    if (parser.next_is(TokenKind::Amp)) {
      return std::unexpected(unsupported_error("the fragment reference '&' in a path"));
    }
    if (ends_steps(parser)) break;
    if (auto appended = append_guarded_element(parser, branch.steps); !appended) {
      return std::unexpected(std::move(appended.error()));
    }
  }
  auto tail = parse_projection(parser);
  if (!tail) return std::unexpected(std::move(tail.error()));
  branch.projection = std::move(*tail);
  // An anchor alone makes a branch, and so does a projection alone; the branch is refused when
  // steps, projection and anchor are all absent.
  if (branch.steps.empty() && !branch.projection && branch.anchor.kind == AnchorKind::None) {
    return std::unexpected(parse_error("a query branch needs at least one step or a projection"));
  }
  return branch;
}

// Reads what follows a name test in a fixed order: trait filters, bracketed predicates, then the
// leaf '$'. Anything out of that order stays unread for the caller.
std::expected<Step, QueryError> parse_step_tail(QueryParser& parser, NameTest test, Axis axis) {
  PlainStep step;
  while (true) {
    auto traits = parse_trait_filter(parser);
    if (!traits) return std::unexpected(std::move(traits.error()));
    // An empty optional means no further filter; the clauses of successive filters join one flat
    // list in source order.
    if (!*traits) break;
    for (auto& clause : **traits) step.traits.push_back(std::move(clause));
  }
  while (parser.next_is(TokenKind::LBracket)) {
    auto predicate = parse_predicate_nested(parser);
    if (!predicate) return std::unexpected(std::move(predicate.error()));
    step.predicates.push_back(std::move(*predicate));
  }
  // Must agree with ends_steps: outside groups "$|" is the map pipe and stays unread, while with
  // open_parens at 1 the '$' of "a$|" marks the leaf and only the '|' is left.
  if (parser.next_is(TokenKind::Dollar) && !(parser.open_parens == 0 && parser.next_is(TokenKind::Pipe, 1))) {
    step.leaf = true;
    parser.advance();
  }
  step.test = std::move(test);
  step.axis = std::move(axis);
  return Step{std::move(step)};
}

std::expected<std::optional<Projection>, QueryError> parse_projection(QueryParser& parser) {
  if (parser.next_is(TokenKind::ColonColon)) {
    // A bare "::" is accepted and gives a Property projection without a key.
    parser.advance();
    return std::optional<Projection>(Projection{ProjectionKind::Property, read_glued_key(parser)});
  }
  if (parser.next_is(TokenKind::ColonColonColon)) {
    return keyed_projection(parser, ProjectionKind::Core, "core metadata `:::`");
  }
  if (parser.next_is(TokenKind::SemiSemiSemi)) {
    return keyed_projection(parser, ProjectionKind::Adapter, "adapter metadata `::::`");
  }
  return std::optional<Projection>();
}

std::expected<std::optional<ScopePath>, QueryError> parse_scope_path_steps(QueryParser& parser) {
  if (parser.next_is(TokenKind::Caret)) {
    // The '^' leaves no mark in the result but commits to a path: the way out through "::" is the
    // other branch, so at least one step must follow.
    parser.advance();
  } else if (parser.next_is(TokenKind::ColonColon)) {
    return std::optional<ScopePath>();
  }
  ScopePath steps;
  while (is_step_starter(parser.peek())) {
    if (auto appended = append_guarded_element(parser, steps); !appended) {
      return std::unexpected(std::move(appended.error()));
    }
  }
  if (steps.empty()) {
    return std::unexpected(
        parse_error("the arrow's argument opens with a scope path ('/books/*', '//a') or with '::'"));
  }
  return std::optional<ScopePath>(std::move(steps));
}

std::expected<Expr, QueryError> parse_outer_path(QueryParser& parser) {
  ExprPath path;
  // Only '/' and '//' carry the path on; another token ends it without an error. With no steps and
  // no projection the result is an ExprOuter around an empty path.
  while (parser.next_is(TokenKind::Slash) || parser.next_is(TokenKind::SlashSlash)) {
    if (auto appended = append_guarded_element(parser, path.branch.steps); !appended) {
      return std::unexpected(std::move(appended.error()));
    }
  }
  auto projection = parse_projection(parser);
  if (!projection) return std::unexpected(std::move(projection.error()));
  path.branch.projection = std::move(*projection);
  return Expr(ExprOuter{make_expr(Expr(std::move(path)))});
}

}  // namespace nilvo
