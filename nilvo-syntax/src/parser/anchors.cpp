// Branch anchors: the mark-anchor look-ahead and the anchor reader.

#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"
#include "nilvo-syntax/src/parser/words.hpp"

#include <utility>

namespace nilvo {

namespace {

// A walk or a projection follows a single-parenthesis mark.
bool is_continuation(const Token* t) noexcept {
  // A null token, meaning the input ended after the mark, counts as no continuation.
  return t != nullptr && (is_tree_hop_token(t->kind) || is_projection_token(t->kind) || is_edge_hop_token(t->kind));
}

// Empty text is not a number, which keeps it away from parse_unsigned in peek_mark_anchor.
bool all_ascii_digits(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

MarkAnchorPeek peeked(Anchor anchor, std::size_t tokens) { return MarkAnchorPeek{std::move(anchor), tokens}; }

}  // namespace

// Looks ahead without consuming anything and reports how many tokens the anchor spans, so that
// parse_anchor can skip them. The caller must place `at` on the opening token: its kind is only
// compared with MarkOpen, not otherwise checked. Nothing is returned when the tokens do not form a
// complete mark anchor.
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
    // The counts include the opening token and the closing parenthesis: three here, and four when
    // a name follows the "@".
    if (is(2, TokenKind::RParen)) return peeked(Anchor(AnchorKind::MarksAll), 3);
    const Token* t2 = token(2);
    if (t2 != nullptr && t2->kind == TokenKind::Name && !t2->quoted && is_identifier(t2->text) &&
        is(3, TokenKind::RParen)) {
      Anchor anchor(AnchorKind::MarksName);
      anchor.name = t2->text;
      return peeked(std::move(anchor), 4);
    }
    return std::nullopt;
  }

  if (t1->kind != TokenKind::Name || t1->quoted || !is(2, TokenKind::RParen)) return std::nullopt;
  const std::string& name = t1->text;
  // Accepted before the placement test below, so the top mark needs no hop or projection after it.
  if (name == ".") return peeked(Anchor(AnchorKind::MarkTop), 3);
  // Behind any opener other than MarkOpen, a name or number counts as a mark only if a hop or
  // projection follows the parenthesis. Otherwise "(a)" is left to be read as something else.
  const bool placed = t0->kind == TokenKind::MarkOpen || is_continuation(token(3));
  if (!placed) return std::nullopt;
  if (!all_ascii_digits(name)) {
    if (!is_identifier(name)) return std::nullopt;
    Anchor anchor(AnchorKind::Mark);
    anchor.name = name;
    return peeked(std::move(anchor), 3);
  }
  const auto position = parse_unsigned(name);
  // Positions count from one, so "0" is no mark, and neither is a digit string that parse_unsigned
  // cannot read.
  if (!position || *position == 0) return std::nullopt;
  Anchor anchor(AnchorKind::MarkIndex);
  anchor.index = *position;
  return peeked(std::move(anchor), 3);
}

std::optional<MarkAnchorPeek> peek_mark_anchor(const QueryParser& parser) {
  return peek_mark_anchor(parser.tokens, parser.position);
}

// Agrees with parse_anchor: the id opener is enough by itself, while a mark opener counts only if
// the complete anchor can be read ahead.
bool peek_anchor_start(const QueryParser& parser) {
  if (parser.next_is(TokenKind::IdAnchorOpen)) return true;
  return parser.next_is(TokenKind::MarkOpen) && peek_mark_anchor(parser).has_value();
}

std::expected<std::optional<Anchor>, QueryError> parse_anchor(QueryParser& parser) {
  if (parser.next_is(TokenKind::IdAnchorOpen)) {
    parser.advance();
    auto expr = parse_expression(parser);
    if (!expr) return std::unexpected(std::move(expr.error()));
    // The opener is one token but its close is two separate parentheses, so both have to be taken
    // here.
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
    // The position has not moved, so the caller can try another reading of the same opener.
    if (!mark) return std::optional<Anchor>();
    parser.position += mark->tokens;
    return std::optional<Anchor>(std::move(mark->anchor));
  }
  return std::optional<Anchor>();
}

}  // namespace nilvo
