/*
 * Decides how a pipeline stage begins and builds the results and errors that several stages share.
 * The lookahead tests take a const parser and consume nothing, so a stage can ask and still pick
 * another reading from the same position. Only the push-name reader and the select stage move the
 * parser.
 */
#include "nilvo-syntax/src/parser/pipeline_parts.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/parser/doors.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"

#include <string>
#include <utility>

namespace nilvo {

bool is_hop_token(TokenKind kind) noexcept {
  return is_tree_hop_token(kind) || is_sibling_hop_token(kind) || kind == TokenKind::Gt || kind == TokenKind::Lt;
}

bool starts_navigation(const QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return false;
  if (is_hop_token(t->kind) || is_edge_hop_token(t->kind)) return true;
  switch (t->kind) {
    case TokenKind::Caret:
    case TokenKind::IdAnchorOpen:
      return true;
    // One more token settles "(": "(/a" is a navigation, while "(1" answers false and is left to
    // be read as a value.
    case TokenKind::LParen: {
      const Token* next = parser.peek(1);
      return next != nullptr && (is_hop_token(next->kind) || is_edge_hop_token(next->kind));
    }
    case TokenKind::MarkOpen:
      return peek_mark_anchor(parser).has_value();
    default:
      return false;
  }
}

// Decoding first lets a multi-byte letter be tested whole. Digits and "_" fail, as does an empty
// name.
bool starts_with_push_letter(std::string_view name) {
  const std::u32string chars = to_code_points(name);
  if (chars.empty()) return false;
  const char32_t c = chars.front();
  return is_ascii_letter(c) || (c >= 0xAA && is_query_letter(c));
}

// The current token must exist and begin with ".". ".total" gives name "total", ".3" gives
// unletter "3", and a lone "." leaves both empty, an unnamed push. A quoted name skips the letter
// check, but a spaced one stays unread.
PushName read_push_name(QueryParser& parser) {
  const Token& dot = *parser.peek();
  parser.advance();
  PushName out;
  if (dot.text == ".") {
    if (const Token* t = parser.peek(); t != nullptr && t->kind == TokenKind::Name && t->quoted && t->glued) {
      out.name = t->text;
      parser.advance();
    }
    return out;
  }
  std::string after = dot.text.substr(1);
  if (!starts_with_push_letter(after)) {
    out.unletter = std::move(after);
  } else {
    out.name = std::move(after);
  }
  return out;
}

bool is_dot_word(const Token* token) noexcept { return token != nullptr && token->is_word("."); }

bool is_pushing_stage(PushKind kind) noexcept {
  switch (kind) {
    case PushKind::Push:
    case PushKind::Subcontext:
    case PushKind::ExprPush:
    case PushKind::RecordPush:
    case PushKind::FieldsPush:
      return true;
    // A kind added later counts as not pushing until it is listed above.
    default:
      return false;
  }
}

QueryError expression_push_error() {
  return parse_error("a pipe inside an expression transforms a value; pushes belong to real capsae (use a command)");
}

QueryError whole_context_condition_error() {
  return parse_error("a condition filters per capsa; write '| [cond]' ('@| [n]' selects positionally)");
}

QueryError pipe_invocation_refusal(const QueryParser& parser, std::string_view pipe_text) {
  std::string name;
  // The parser still stands on "&", so the name is one token ahead; without one the message shows
  // a bare '&'.
  if (const Token* t = parser.peek(1); t != nullptr && t->kind == TokenKind::Name) name = t->text;
  return unsupported_error("the fragment invocation '&" + name + "' after '" + std::string(pipe_text) + "'");
}

std::expected<Push, QueryError> parse_select_stage(QueryParser& parser) {
  auto predicate = parse_predicate_nested(parser);
  if (!predicate) return std::unexpected(std::move(predicate.error()));
  // Checked after the whole bracket is read, so a malformed condition reports its own error first.
  if (predicate->kind() == StepFilterKind::Expr) return std::unexpected(whole_context_condition_error());
  return Push{SelectStage{std::move(*predicate)}};
}

}  // namespace nilvo
