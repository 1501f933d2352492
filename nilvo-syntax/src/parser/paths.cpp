/*
 * Turns tokens into the path parts of a query: branches, anchors, bracket predicates and
 * projections. The readers share one QueryParser and move its position forward, while the peek
 * functions leave it alone. Path elements go through parse_path_element under a NestingGuard, so
 * recursion through groups and predicates is bounded. A branch takes its anchor from the caller,
 * gathers steps until a stop token, then reads at most one projection. Optional results have three
 * outcomes: an error, an empty value when the construct is not there, or the parsed value.
 */
#include "nilvo-syntax/src/parser/grammar.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- branches
// Branch paths: the loop over a branch's steps and where the path part ends,
// the tail of a plain step, projections, arrow scope paths and the path
// operand after "_" and "$$0".

namespace {

// The path part of a branch stops before these.
bool ends_steps(const QueryParser& parser) {
  // Dereferences the next token without a test, so the caller must have ruled out the end of
  // input, as the loop in parse_branch_path does with at_end.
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
    // Dotted union words are name tokens, so they need this test; other names are left for
    // parse_path_element to accept or refuse.
    case TokenKind::Name: return is_union_word(t);
    // "$|" is the map pipe outside groups.
    case TokenKind::Dollar: return parser.open_parens == 0 && parser.next_is(TokenKind::Pipe, 1);
    // "::" followed by a name and a resolve or match operator is another step, so the path goes
    // on; otherwise it opens the closing projection and the steps end.
    case TokenKind::ColonColon: return !peek_property_operator(parser);
    case TokenKind::ColonColonColon:
    case TokenKind::SemiSemiSemi: return true;
    default: return false;
  }
}

// The guard covers one element and is released on return. A flat path of 100 steps therefore uses
// one level at a time, while a group within a group adds a level for each recursion.
std::expected<void, QueryError> append_guarded_element(QueryParser& parser, std::vector<Step>& steps) {
  auto guard = NestingGuard::enter(parser);
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto step = parse_path_element(parser);
  if (!step) return std::unexpected(std::move(step.error()));
  steps.push_back(std::move(*step));
  return {};
}

// Expects to stand on the operator token, which it skips before reading the key. The caller passes
// the operator's description so that one error text serves both metadata kinds.
std::expected<std::optional<Projection>, QueryError> keyed_projection(QueryParser& parser, ProjectionKind kind,
                                                                      std::string_view what) {
  parser.advance();
  std::optional<std::string> key = read_glued_key(parser);
  if (!key) return std::unexpected(parse_error(std::string(what) + " needs a key"));
  return std::optional<Projection>(Projection{kind, std::move(*key)});
}

}  // namespace

// The caller may hand over steps and a projection it has already read. New steps are appended to
// those given, and a given projection closes the branch at once, leaving the following tokens
// unread.
std::expected<Branch, QueryError> parse_branch_path(QueryParser& parser, Anchor anchor, std::vector<Step> steps,
                                                    std::optional<Projection> projection) {
  Branch branch;
  branch.anchor = std::move(anchor);
  branch.steps = std::move(steps);
  if (projection) {
    branch.projection = std::move(projection);
    return branch;
  }
  while (!parser.at_end()) {
    // A walk reference adds its steps straight into this branch, so it is handled before the stop
    // test and bypasses the single-element reader. Looping again rechecks the end of input, which
    // may follow the reference directly.
    if (parser.next_is(TokenKind::Amp)) {
      auto spliced = splice_walk_reference(parser, branch.steps, false);
      if (!spliced) return std::unexpected(std::move(spliced.error()));
      // A fragment ending in a projection ends the branch with it.
      if (*spliced) {
        branch.projection = std::move(*spliced);
        return branch;
      }
      continue;
    }
    // The stop token stays unread: "|" or ")" belongs to the caller, and "::" to the projection
    // read below.
    if (ends_steps(parser)) break;
    if (auto appended = append_guarded_element(parser, branch.steps); !appended) {
      return std::unexpected(std::move(appended.error()));
    }
  }
  auto tail = parse_projection(parser);
  if (!tail) return std::unexpected(std::move(tail.error()));
  branch.projection = std::move(*tail);
  // An anchor other than the default one may stand alone, as in a branch that is just a mark. With
  // a default anchor, no steps and no projection nothing was written, for instance when "|" comes
  // first.
  if (branch.steps.empty() && !branch.projection && query_part_equal(branch.anchor, Anchor())) {
    return std::unexpected(parse_error("a query branch needs at least one step or a projection"));
  }
  return branch;
}

// Reads the suffixes in a fixed order: trait filters, then bracket predicates, then the leaf "$".
// A trait filter written after a bracket is not picked up here.
std::expected<Step, QueryError> parse_step_tail(QueryParser& parser, NameTest test, Axis axis) {
  PlainStep step;
  while (true) {
    auto traits = parse_trait_filter(parser);
    if (!traits) return std::unexpected(std::move(traits.error()));
    if (!*traits) break;
    // Clauses of successive filters go into one flat list in the order written, so the boundaries
    // between filters are not kept.
    for (auto& clause : **traits) step.traits.push_back(std::move(clause));
  }
  while (parser.next_is(TokenKind::LBracket)) {
    auto predicate = parse_predicate_nested(parser);
    if (!predicate) return std::unexpected(std::move(predicate.error()));
    step.predicates.push_back(std::move(*predicate));
  }
  // Must agree with ends_steps on "$|". Outside parentheses the "$" is left for the map pipe;
  // inside them it marks a leaf, and the "|" stays as the group's separator.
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
    parser.advance();
    // Unlike the metadata forms, "::" may stand without a key: an empty result from read_glued_key
    // is stored as it is, not refused.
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

// An argument opening with "::" has no scope path; that gives an empty value with the "::" still
// unread. After an optional "^", or with neither, at least one step is required.
std::expected<std::optional<ScopePath>, QueryError> parse_scope_path_steps(QueryParser& parser) {
  if (parser.next_is(TokenKind::Caret)) {
    parser.advance();
  } else if (parser.next_is(TokenKind::ColonColon)) {
    return std::optional<ScopePath>();
  }
  auto steps = parse_path_steps(parser);
  if (!steps) return std::unexpected(std::move(steps.error()));
  if (steps->empty()) {
    return std::unexpected(
        parse_error("the arrow's argument opens with a scope path ('/books/*', '//a') or with '::'"));
  }
  return std::optional<ScopePath>(std::move(*steps));
}

// Goes on only while the next token can start a step, so it halts at the end of input or at an
// unfamiliar token without an error. The result may be empty; parse_scope_path_steps refuses that
// itself.
std::expected<ScopePath, QueryError> parse_path_steps(QueryParser& parser) {
  ScopePath steps;
  while (is_step_starter(parser.peek())) {
    if (auto appended = append_guarded_element(parser, steps); !appended) {
      return std::unexpected(std::move(appended.error()));
    }
  }
  return steps;
}

// Only "/" and "//" continue this path; other hops end it and remain for the surrounding
// expression. Having neither steps nor a projection is accepted and yields an outer expression
// with an empty path.
std::expected<Expr, QueryError> parse_outer_path(QueryParser& parser) {
  ExprPath path;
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

// ---------------------------------------------------------------- anchors
// Branch anchors: the mark-anchor look-ahead and the anchor reader.

namespace {

// A walk or a projection follows a single-parenthesis mark.
bool is_continuation(const Token* t) noexcept {
  return t != nullptr && (is_tree_hop_token(t->kind) || is_projection_token(t->kind) || is_edge_hop_token(t->kind));
}

MarkAnchorPeek peeked(Anchor anchor, std::size_t tokens) { return MarkAnchorPeek{std::move(anchor), tokens}; }

}  // namespace

// Recognises an anchor by look-ahead alone and returns it with its token count, so the caller can
// skip it in one move. The count includes both parentheses: open, name, close is 3, and open, "@",
// name, close is 4. An empty result means the tokens should be read as something else, not that
// the query is wrong.
std::optional<MarkAnchorPeek> peek_mark_anchor(std::span<const Token> tokens, std::size_t at) {
  auto token = [&](std::size_t i) -> const Token* { return at + i < tokens.size() ? &tokens[at + i] : nullptr; };
  auto is = [&](std::size_t i, TokenKind kind) {
    const Token* t = token(i);
    return t != nullptr && t->kind == kind;
  };
  const Token* t0 = token(0);
  const Token* t1 = token(1);
  if (t0 == nullptr || t1 == nullptr) return std::nullopt;

  if (t1->kind == TokenKind::At) {
    if (is(2, TokenKind::RParen)) return peeked(Anchor(AnchorKind::MarksAll), 3);
    const Token* t2 = token(2);
    if (t2 != nullptr && t2->kind == TokenKind::Name && !t2->quoted && is_identifier(t2->text) &&
        is(3, TokenKind::RParen)) {
      Anchor anchor(AnchorKind::MarksName);
      anchor.name = t2->text;
      return peeked(std::move(anchor), 4);
    }
    // Once "@" is seen no other form can match, so a quoted or malformed name after it gives up
    // here.
    return std::nullopt;
  }

  if (t1->kind != TokenKind::Name || t1->quoted || !is(2, TokenKind::RParen)) return std::nullopt;
  const std::string& name = t1->text;
  // "." cannot be a mark's name, so it needs no continuation after the parenthesis and is tested
  // before that rule.
  if (name == ".") return peeked(Anchor(AnchorKind::MarkTop), 3);
  // A name in plain parentheses could also be a group. It counts as a mark only when a tree hop,
  // an edge hop or a projection comes right after the ")", at offset 3; the dedicated mark opener
  // needs no such proof.
  const bool placed = t0->kind == TokenKind::MarkOpen || is_continuation(token(3));
  if (!placed) return std::nullopt;
  // All-digit text is a position, anything else must be a valid identifier; "2" gives index 2 and
  // "a2" a mark named a2.
  if (!is_ascii_digit_text(name)) {
    if (!is_identifier(name)) return std::nullopt;
    Anchor anchor(AnchorKind::Mark);
    anchor.name = name;
    return peeked(std::move(anchor), 3);
  }
  const auto position = parse_unsigned(name);
  // Positions count from 1, so 0 is no anchor, and neither is a number too large for 64 bits.
  if (!position || *position == 0) return std::nullopt;
  Anchor anchor(AnchorKind::MarkIndex);
  anchor.index = *position;
  return peeked(std::move(anchor), 3);
}

std::optional<MarkAnchorPeek> peek_mark_anchor(const QueryParser& parser) {
  return peek_mark_anchor(parser.tokens, parser.position);
}

// Answers in step with parse_anchor: the id opener always commits to an anchor, while a mark
// opener counts only if a whole mark form follows.
bool peek_anchor_start(const QueryParser& parser) {
  if (parser.next_is(TokenKind::IdAnchorOpen)) return true;
  return parser.next_is(TokenKind::MarkOpen) && peek_mark_anchor(parser).has_value();
}

// An empty result leaves the position untouched, so the caller can try another rule. After the id
// opener there is no way back: a bad expression or a missing parenthesis is an error.
std::expected<std::optional<Anchor>, QueryError> parse_anchor(QueryParser& parser) {
  if (parser.next_is(TokenKind::IdAnchorOpen)) {
    parser.advance();
    auto expr = parse_expression(parser);
    if (!expr) return std::unexpected(std::move(expr.error()));
    // The opener "((!" is a single token but the close comes as two separate ")" tokens, so both
    // are checked and consumed in turn.
    for (int closing = 0; closing < 2; ++closing) {
      if (!parser.next_is(TokenKind::RParen)) {
        return std::unexpected(parse_error("expected '))' to close the node-id anchor '((!…))'"));
      }
      parser.advance();
    }
    Anchor anchor(AnchorKind::NodeId);
    anchor.expr = make_expr(std::move(*expr));
    return std::optional<Anchor>(std::move(anchor));
  }
  if (parser.next_is(TokenKind::MarkOpen)) {
    auto mark = peek_mark_anchor(parser);
    if (!mark) return std::optional<Anchor>();
    parser.position += mark->tokens;
    return std::optional<Anchor>(std::move(mark->anchor));
  }
  return std::optional<Anchor>();
}

// ---------------------------------------------------------------- predicates
// Bracket predicates of steps — positions, ranges and conditions — and the
// relative paths written inside them.

namespace {

// A sign (any of "+" and "-") and digits: the texts an index is written in.
bool is_signed_digits(std::string_view text) noexcept {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return is_ascii_digit_text(text);
}

// The positional forms of a bracket holding one unquoted word; none when the
// word is a condition's.
std::expected<std::optional<StepFilter>, QueryError> positional(std::string_view text) {
  // Whatever fits is taken first, so signed digits still left at the next test can only be out of
  // range. [3] and [-1] return here; [99999999999999999999] is refused below.
  if (auto index = read_signed_integer_text(text)) return std::optional<StepFilter>(StepFilter{StepFilterIndex{*index}});
  // Digits that do not fit, with either sign or none.
  if (is_signed_digits(text)) {
    return std::unexpected(parse_error("positional index [" + std::string(text) + "] is out of range"));
  }
  // Splits at the first "..": "2..5" gives ends 2 and 5, "..5" leaves the start open, and ".."
  // leaves both open. In "1..2..3" the second part is "2..3", which is no integer, so the word
  // falls through to a condition.
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return std::optional<StepFilter>();
  const std::string_view from_text = text.substr(0, dots);
  const std::string_view to_text = text.substr(dots + 2);
  // Ends of digits, one of which does not fit, are refused as an index is;
  // read as a condition they would select every node.
  const auto digits_or_empty = [](std::string_view end) { return end.empty() || is_signed_digits(end); };
  const auto fits = [](std::string_view end) { return end.empty() || read_signed_integer_text(end).has_value(); };
  // Refuses "1..99999999999999999999" but lets "1..x" pass, because an end that is not digits at
  // all makes the word a condition's, not a bad range.
  if (digits_or_empty(from_text) && digits_or_empty(to_text) && !(fits(from_text) && fits(to_text))) {
    return std::unexpected(parse_error("positional range [" + std::string(text) + "] is out of range"));
  }
  StepFilterRange range;
  if (!from_text.empty()) {
    range.from = read_signed_integer_text(from_text);
    if (!range.from) return std::optional<StepFilter>();
  }
  if (!to_text.empty()) {
    range.to = read_signed_integer_text(to_text);
    if (!range.to) return std::optional<StepFilter>();
  }
  return std::optional<StepFilter>(StepFilter{range});
}

// Where an element of a relative path may start inside a predicate. ">" and
// "<" are comparisons here, and a bare "-->" is not a path.
bool starts_predicate_element(const QueryParser& parser) noexcept {
  if (peek_property_operator(parser)) return true;
  const Token* t = parser.peek();
  if (t == nullptr) return false;
  return t->kind == TokenKind::ReverseResolve || is_step_starter(t);
}

}  // namespace

// Must be called on the opening token, which is skipped unchecked. A lone unquoted word is tried
// as a position first; anything else is parsed as a condition.
std::expected<StepFilter, QueryError> parse_bracket_predicate(QueryParser& parser) {
  parser.advance();  // "["
  const Token* word = parser.peek();
  // The "]" directly after the word is part of the test, so [3] can be an index, while [3 = x] and
  // a quoted ["3"] go to the condition parser.
  if (word != nullptr && word->kind == TokenKind::Name && !word->quoted && parser.next_is(TokenKind::RBracket, 1)) {
    auto fast = positional(word->text);
    if (!fast) return std::unexpected(std::move(fast.error()));
    if (*fast) {
      // Skips the word and its "]". When positional returned nothing the position has not moved,
      // so parse_condition reads the same word afresh.
      parser.position += 2;
      return std::move(**fast);
    }
  }
  auto condition = parse_condition(parser);
  if (!condition) return std::unexpected(std::move(condition.error()));
  if (!parser.next_is(TokenKind::RBracket)) {
    return std::unexpected(parse_error("expected ']' to close a predicate (')' for the '(?' spelling)"));
  }
  parser.advance();
  return StepFilter{StepFilterExpr{std::move(*condition)}};
}

std::expected<StepFilter, QueryError> parse_predicate(QueryParser& parser) { return parse_bracket_predicate(parser); }

// Appends to steps the caller has already read, which may be none. The guard is made anew in each
// pass, so length costs no depth. An empty path is not refused here.
std::expected<Expr, QueryError> parse_predicate_path(QueryParser& parser, std::vector<Step> steps) {
  ExprPath path;
  path.branch.steps = std::move(steps);
  while (starts_predicate_element(parser)) {
    auto guard = NestingGuard::enter(parser);
    if (!guard) return std::unexpected(std::move(guard.error()));
    auto step = parse_path_element(parser);
    if (!step) return std::unexpected(std::move(step.error()));
    path.branch.steps.push_back(std::move(*step));
  }
  auto projection = parse_projection(parser);
  if (!projection) return std::unexpected(std::move(projection.error()));
  path.branch.projection = std::move(*projection);
  return Expr(std::move(path));
}

// ---------------------------------------------------------------- shared checks
// Small shared readers and checks of the path grammar: quantifier suffixes,
// the spaced ":" and the register ".", the unscoped-resolution test, the
// retired bare connective words, and token classes.

namespace {

// The size is written out, so adding a word means raising the 7. If it were larger than the list,
// the spare entries would be empty views and match a name with empty text.
constexpr std::array<std::string_view, 7> union_words = {".o.", ".or.", ".ou.", ".ή.", ".η.", ".vel.", ".или."};

}  // namespace

bool is_union_word(const Token& token) noexcept {
  if (token.kind != TokenKind::Name || token.quoted) return false;
  for (std::string_view w : union_words) {
    if (token.text == w) return true;
  }
  return false;
}

// Treats "||" and the dotted words as the same operator, as ends_steps does when it stops a branch
// before either.
bool at_union_operator(const QueryParser& parser) {
  const Token* t = parser.peek();
  return t != nullptr && (t->kind == TokenKind::PipePipe || is_union_word(*t));
}

bool is_step_starter(const Token* token) noexcept {
  // A null token stands for the end of input, and answering false for it is what ends the loop in
  // parse_path_steps.
  if (token == nullptr) return false;
  const TokenKind k = token->kind;
  return is_tree_hop_token(k) || is_sibling_hop_token(k) || is_edge_hop_token(k) || k == TokenKind::LParen;
}

// The same answer serves two callers: it keeps ends_steps from closing a branch at "::", and lets
// a relative path in a predicate begin with one. Changing it shifts the line between step and
// projection in both.
bool peek_property_operator(const QueryParser& parser) noexcept {
  if (!parser.next_is(TokenKind::ColonColon) || !parser.next_is(TokenKind::Name, 1)) return false;
  return parser.next_is(TokenKind::Resolve, 2) || parser.next_is(TokenKind::ValueMatch, 2) ||
         parser.next_is(TokenKind::ReverseResolve, 2);
}

std::int64_t group_bound(std::uint64_t bound) noexcept {
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The comparison is made while the value is still unsigned; after the cast an oversized bound
  // would already be negative and pass as small.
  return static_cast<std::int64_t>(bound > most ? most : bound);
}

// An empty result means no suffix and no token consumed. "*" becomes min 0 and "+" min 1, both
// without a max, while a brace form such as {2,4} keeps its own bounds.
std::expected<std::optional<Quantifier>, QueryError> parse_quantifier_suffix(QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return std::optional<Quantifier>();
  if (t->kind == TokenKind::Quant) {
    if (t->max && *t->max < t->min) {
      return std::unexpected(parse_error("quantifier {" + std::to_string(t->min) + "," + std::to_string(*t->max) +
                                         "} has max below min"));
    }
    Quantifier q{t->min, t->max};
    parser.advance();
    return std::optional<Quantifier>(q);
  }
  if (t->kind == TokenKind::Name && !t->quoted && t->glued && (t->text == "*" || t->text == "+")) {
    Quantifier q{t->text == "*" ? 0u : 1u, std::nullopt};
    parser.advance();
    return std::optional<Quantifier>(q);
  }
  return std::optional<Quantifier>();
}

// Consumes the colon only on success, so on failure the parser still stands on the offending
// token. The text in what names the thing expected and is used when there is no colon at all.
std::expected<void, QueryError> expect_spaced_colon(QueryParser& parser, std::string_view what) {
  const Token* t = parser.peek();
  if (t != nullptr && t->kind == TokenKind::Colon && t->spaced) {
    parser.advance();
    return {};
  }
  if (t != nullptr && (t->kind == TokenKind::Colon || t->kind == TokenKind::Field)) {
    return std::unexpected(parse_error("':' is an operator and takes a space on both sides: write ' : '"));
  }
  return std::unexpected(parse_error("expected " + std::string(what)));
}

std::expected<void, QueryError> expect_dot(QueryParser& parser, std::string_view after) {
  const Token* t = parser.peek();
  if (t != nullptr && t->kind == TokenKind::Name && t->text == ".") {
    parser.advance();
    return {};
  }
  return std::unexpected(parse_error("expected '.' after '" + std::string(after) + "'"));
}

// Searches groups depth first and stops at the first hit. One unscoped value match in the second
// alternative of an inner group is enough to make the outermost group true.
bool walks_unscoped_reverse_resolution(const Step& step) {
  if (const auto* plain = std::get_if<PlainStep>(&step.node)) {
    const AxisKind k = plain->axis.kind;
    return (k == AxisKind::ReverseResolve || k == AxisKind::ValueMatch) && !plain->axis.scope.has_value();
  }
  if (const auto* group = std::get_if<GroupStep>(&step.node)) {
    // Groups nest only as deep as the parser let them (the nesting guard).
    for (const auto& alternative : group->alternatives) {
      for (const Step& inner : alternative) {
        if (walks_unscoped_reverse_resolution(inner)) return true;
      }
    }
  }
  return false;
}

// Success here means only that no retired word is next; it says nothing about whether the token
// fits. The match is exact, so "And" passes as a name.
std::expected<void, QueryError> refuse_bare_word_operator(const QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr || t->kind != TokenKind::Name || t->quoted) return {};
  std::string_view replacement;
  if (t->text == "and") {
    replacement = "&&";
  } else if (t->text == "or") {
    replacement = "||";
  } else if (t->text == "not") {
    replacement = "!";
  } else {
    return {};
  }
  return std::unexpected(parse_error("the bare word '" + t->text + "' is retired: write '" +
                                     std::string(replacement) + "' (or the dotted '." + t->text + ".')"));
}

}  // namespace nilvo
