// Command names (the sigils, plain and library-qualified names) and the
// count-or-range argument.

#include "nilvo-syntax/src/parser/commands.hpp"

#include "nilvo-syntax/src/parser/prefixed_name.hpp"
#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/literal_forms.hpp"
#include "nilvo-syntax/src/parser/literals.hpp"

#include <utility>

namespace nilvo {

namespace {

QueryError no_command_name() { return parse_error("expected a command name after '|'"); }

bool is_sigil(const Token* t) noexcept {
  return t != nullptr && (t->kind == TokenKind::Hash || t->kind == TokenKind::At || t->kind == TokenKind::Percent);
}

std::string_view sigil_text(TokenKind kind) noexcept {
  switch (kind) {
    case TokenKind::Hash: return "#";
    case TokenKind::At: return "@";
    default: return "%";
  }
}

bool is_push_dot(const Token* t) noexcept { return t != nullptr && t->is_word("."); }

}  // namespace

bool is_library_qualified(std::string_view name) noexcept { return split_prefixed_name(name).has_value(); }

std::expected<Call, QueryError> parse_command(QueryParser& parser) {
  const Token* t = parser.peek();
  if (at_table_sigil_argument(parser)) {
    auto sigil = parse_table_sigil(parser);
    if (!sigil) return std::unexpected(std::move(sigil.error()));
    if (auto* push = std::get_if<Push>(&*sigil); push != nullptr && push->call() != nullptr) {
      return std::move(*push->call());
    }
    return std::unexpected(parse_error(
        "after '@|' the table sigil takes a column count or a header list: '@| #(3)', '@| #(@(a; b))'; a table "
        "literal is a value, written after '|'"));
  }
  if (is_sigil(t)) {
    const TokenKind kind = t->kind;
    parser.advance();
    // What the lexer makes of "@(3)" and "%(3)" counts as the "(".
    if (parser.next_is(TokenKind::LParen) || parser.next_is(TokenKind::Percent) || is_push_dot(parser.peek()) ||
        at_short_paren_count(parser, 0)) {
      return std::unexpected(no_command_name());
    }
    Call call;
    call.name = sigil_text(kind);
    return call;
  }
  std::optional<std::string> name = take_qualified_name(parser);
  if (!name) return std::unexpected(no_command_name());
  Call call;
  call.name = std::move(*name);
  if (parser.next_is(TokenKind::LParen)) {
    auto args = parse_command_operands(parser, call.name);
    if (!args) return std::unexpected(std::move(args.error()));
    call.args = std::move(*args);
  }
  return call;
}

std::expected<CommandArg, QueryError> parse_count_or_range_argument(QueryParser& parser) {
  if (const Token* t = parser.peek(); t != nullptr && t->kind == TokenKind::Name && !t->quoted) {
    const std::string_view text = t->text;
    if (const std::size_t at = text.find(".."); at != std::string_view::npos) {
      const std::string_view left = text.substr(0, at);
      const std::string_view right = text.substr(at + 2);
      const std::optional<std::int64_t> from = left.empty() ? std::nullopt : read_signed_integer_text(left);
      const std::optional<std::int64_t> to = right.empty() ? std::nullopt : read_signed_integer_text(right);
      if ((left.empty() || from) && (right.empty() || to)) {
        parser.advance();
        return CommandArg{SpanArg{from, to}};
      }
    }
  }
  auto value = parse_value_expression(parser);
  if (!value) return std::unexpected(std::move(value.error()));
  if (auto* literal = std::get_if<ExprLiteral>(&value->node)) return CommandArg{LiteralArg{std::move(literal->value)}};
  if (auto* list = std::get_if<ExprList>(&value->node)) {
    bool literal_items = true;
    for (const Expr& item : list->items) literal_items = literal_items && item.kind() == ExprKind::Literal;
    if (literal_items) {
      List items;
      items.reserve(list->items.size());
      for (Expr& item : list->items) items.push_back(std::move(std::get<ExprLiteral>(item.node).value));
      return CommandArg{LiteralArg{list_value(std::move(items))}};
    }
  }
  return CommandArg{ExpressionArg{std::move(*value)}};
}

}  // namespace nilvo
