// Parenthesized step groups: alternatives of short paths, with a quantifier,
// trait selectors, predicates and a reach after them; a hop before "("
// distributes over name alternatives; pattern pushes file values on the way.

#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/parser_guards.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"
#include "nilvo-syntax/src/parser/query.hpp"
#include "nilvo-syntax/src/parser/traits.hpp"

#include <memory>
#include <utility>

namespace nilvo {

namespace {

// One more open group for the guard's lifetime, whatever way the rule leaves.
class OpenGroup {
 public:
  // Incrementing in the constructor and decrementing in the destructor keeps open_parens balanced
  // even when an alternative fails and parse_path_group returns its error from the middle of the
  // loop.
  explicit OpenGroup(QueryParser& parser) noexcept : parser_(parser) { ++parser_.open_parens; }
  // A copy would decrement a second time for a single increment, so copying is ruled out.
  OpenGroup(const OpenGroup&) = delete;
  OpenGroup& operator=(const OpenGroup&) = delete;
  ~OpenGroup() { --parser_.open_parens; }

 private:
  QueryParser& parser_;
};

QueryError distribution_error() {
  return parse_error(
      "the operator before '(' distributes over name alternatives; write the strict form '(/p|/div)'");
}

// Only looks, never consumes: parse_path_group decides afterwards whether it met '|', ')' or the
// end. The end of input counts too, so an unclosed group stops the loop here and is reported
// there.
bool ends_alternative(const QueryParser& parser) noexcept {
  return parser.at_end() || parser.next_is(TokenKind::Pipe) || parser.next_is(TokenKind::RParen);
}

bool is_hop(const Step& step) noexcept { return step.kind() == StepKind::Step || step.kind() == StepKind::Group; }

// One alternative under a distributed hop: a single name or pattern with its tail.
std::expected<std::vector<Step>, QueryError> read_hop_alternative(QueryParser& parser, const Axis& hop) {
  const Token* t = parser.peek();
  if (t == nullptr || (t->kind != TokenKind::Name && t->kind != TokenKind::Regex)) {
    return std::unexpected(distribution_error());
  }
  auto test = parse_step_name_test(parser, hop.kind);
  if (!test) return std::unexpected(std::move(test.error()));
  // Each alternative gets its own clone of the hop, because the caller reads the next one with the
  // same axis: "/(a|b)" gives two one-step alternatives, both carrying the '/' hop.
  auto step = parse_step_tail(parser, std::move(*test), hop.clone());
  if (!step) return std::unexpected(std::move(step.error()));
  // Anything more than the one name is a path, which the hop cannot distribute over.
  if (!ends_alternative(parser)) return std::unexpected(distribution_error());
  std::vector<Step> steps;
  steps.push_back(std::move(*step));
  return steps;
}

// ".name( … )" inside an alternative: a sub-query filed on the way when the
// body reads as one, else a value expression.
std::expected<Step, QueryError> read_pattern_push(QueryParser& parser) {
  ExprPushStep push;
  const std::string& word = parser.peek()->text;
  // The leading dot is dropped, so ".size" names the push "size"; a lone "." sets no name.
  if (word.size() > 1) push.name = word.substr(1);
  parser.advance();  // the name
  parser.advance();  // "("
  {
    // The body is read with open_parens at 0, so the enclosing groups do not count inside it. The
    // block ends the setting's lifetime before the closing ')' of a value expression is expected.
    const DepthSetting groups(parser.open_parens, 0);
    if (std::optional<Query> body = try_subcontext_body(parser)) {
      push.body = std::make_unique<Query>(std::move(*body));
      // Returns past the ')' check below, which serves the value-expression form alone.
      return Step{std::move(push)};
    }
    auto value = parse_expression(parser);
    if (!value) return std::unexpected(std::move(value.error()));
    push.body = std::move(*value);
  }
  if (auto closed = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close a pattern push"); !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  return Step{std::move(push)};
}

// Reads path elements and pattern pushes in written order until the alternative ends. An empty
// alternative, as after the bar in "(/a|)", never enters the loop and fails on the hop check.
std::expected<std::vector<Step>, QueryError> read_alternative(QueryParser& parser) {
  std::vector<Step> steps;
  bool hops = false;
  while (!ends_alternative(parser)) {
    const Token* t = parser.peek();
    if (t->kind == TokenKind::Amp) {
      return std::unexpected(unsupported_error("the fragment reference '&' in a path-pattern group"));
    }
    // Needs both the unquoted dotted name and the "(" after it; a quoted name, or a dotted one
    // without "(", goes on to parse_path_element.
    if (t->kind == TokenKind::Name && !t->quoted && !t->text.empty() && t->text.front() == '.' &&
        parser.next_is(TokenKind::LParen, 1)) {
      auto push = read_pattern_push(parser);
      if (!push) return std::unexpected(std::move(push.error()));
      steps.push_back(std::move(*push));
      continue;
    }
    // Entered anew for each element and released at the end of the turn, so depth follows nesting
    // and not the number of elements in a row.
    auto guard = NestingGuard::enter(parser);
    if (!guard) return std::unexpected(std::move(guard.error()));
    auto step = parse_path_element(parser);
    if (!step) return std::unexpected(std::move(step.error()));
    // Asked before the step is moved into the list on the next line.
    hops = hops || is_hop(*step);
    steps.push_back(std::move(*step));
  }
  // Pushes do not count as hops, so an alternative made of ".x(1)" alone is refused.
  if (!hops) return std::unexpected(parse_error("a path-pattern alternative needs at least one hop"));
  return steps;
}

}  // namespace

// Consumes a token only when it is a reach; otherwise the position stays put for the caller.
// Unlike '?', a '!' is taken whether or not a space precedes it.
Reach parse_reach_suffix(QueryParser& parser) noexcept {
  const Token* t = parser.peek();
  if (t == nullptr) return Reach::None;
  // A spaced "?" is the conditional's, not a reach.
  if (t->kind == TokenKind::Question && !t->spaced) {
    parser.advance();
    return Reach::Question;
  }
  if (t->kind == TokenKind::Bang) {
    parser.advance();
    return Reach::Bang;
  }
  return Reach::None;
}

// The parser must stand on "(". A null hop means each alternative writes its own path; otherwise
// the hop is distributed over single names. The suffixes are tried in one fixed order: quantifier,
// traits, predicates, reach.
std::expected<Step, QueryError> parse_path_group(QueryParser& parser, const Axis* hop) {
  parser.advance();  // "("
  GroupStep group;
  {
    // The block closes the guard before the suffixes, which are therefore read with the outer
    // group count.
    OpenGroup open(parser);
    while (true) {
      auto alternative = hop != nullptr ? read_hop_alternative(parser, *hop) : read_alternative(parser);
      if (!alternative) return std::unexpected(std::move(alternative.error()));
      group.alternatives.push_back(std::move(*alternative));
      if (parser.next_is(TokenKind::Pipe)) {
        parser.advance();
        continue;
      }
      if (parser.next_is(TokenKind::RParen)) {
        parser.advance();
        break;
      }
      return std::unexpected(parse_error("expected '|' or ')' in a path-pattern group"));
    }
  }

  // Two layers: the outer result carries a parse error, the inner one tells whether a quantifier
  // was written. Without one the group runs exactly once.
  auto quantifier = parse_quantifier_suffix(parser);
  if (!quantifier) return std::unexpected(std::move(quantifier.error()));
  if (*quantifier) {
    group.min = group_bound((*quantifier)->min);
    // A quantifier without an upper bound leaves max at its GroupStep default.
    if ((*quantifier)->max) group.max = group_bound(*(*quantifier)->max);
  } else {
    group.min = 1;
    group.max = 1;
  }
  // Several trait filters in a row pile up in one list, in written order; the first empty result
  // ends the loop.
  while (true) {
    auto traits = parse_trait_filter(parser);
    if (!traits) return std::unexpected(std::move(traits.error()));
    if (!*traits) break;
    for (auto& clause : **traits) group.traits.push_back(std::move(clause));
  }
  auto predicates = parse_group_predicates(parser);
  if (!predicates) return std::unexpected(std::move(predicates.error()));
  group.predicates = std::move(*predicates);
  group.reach = parse_reach_suffix(parser);
  return Step{std::move(group)};
}

}  // namespace nilvo
