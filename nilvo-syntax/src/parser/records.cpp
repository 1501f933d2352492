// Record literals and their fields, list items and table rows: the item
// readers that records, lists, tables, the append pipe and the "group"
// operand list share.

#include "nilvo-syntax/src/parser/commands.hpp"
#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/literal_forms.hpp"
#include "nilvo-syntax/src/parser/literals.hpp"
#include "nilvo-syntax/src/parser/parser_guards.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-syntax/src/parser/stage_checks.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace nilvo {

namespace {

QueryError pairwise_span_error() {
  return parse_error("the pairwise field takes a list of values on the right of '=': %(@(a; b) = @(1; 2))");
}

// The right side of a pairwise field: a literal list becomes a list of
// literal items, another literal a literal, an expression stays; a span is
// refused.
std::expected<Expr, QueryError> pairwise_values(CommandArg arg) {
  switch (arg.kind()) {
    case CommandArgKind::Literal: {
      Value& value = std::get<LiteralArg>(arg.node).value;
      if (value.is(ValueTag::List)) {
        ExprList list;
        for (const Value& item : value.as_list()) list.items.push_back(Expr(ExprLiteral{item}));
        return Expr(std::move(list));
      }
      return Expr(ExprLiteral{std::move(value)});
    }
    case CommandArgKind::Expression:
      return std::move(std::get<ExpressionArg>(arg.node).expr);
    default:
      return std::unexpected(pairwise_span_error());
  }
}

std::expected<void, QueryError> append_pairs(QueryParser& parser, std::vector<CommandArg>& fields, Expr left) {
  parser.advance();  // "="
  auto values = parse_count_or_range_argument(parser);
  if (!values) return std::unexpected(std::move(values.error()));
  auto right = pairwise_values(std::move(*values));
  if (!right) return std::unexpected(std::move(right.error()));
  fields.push_back(CommandArg{PairsArg{std::move(left), std::move(*right)}});
  return {};
}

// The position just past the ")" that closes the "(" at `open`, counting
// every token that opens or closes parentheses; none when it never closes.
std::optional<std::size_t> past_closing_paren(const QueryParser& parser, std::size_t open) {
  std::uint64_t depth = 0;
  for (std::size_t i = open; i < parser.tokens.size(); ++i) {
    switch (parser.tokens[i].kind) {
      case TokenKind::LParen:
      case TokenKind::MarkOpen:
        ++depth;
        break;
      case TokenKind::IdAnchorOpen:
        depth += 2;  // "((!" is closed by two ")"
        break;
      case TokenKind::RParen:
        if (--depth == 0) return i + 1;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

// Where the attempt to read a field's head as the left side of "expr = …"
// is remembered as not giving one. The key shares the parser's memo of
// failed attempts; bit 63 of the second component keeps it apart from the
// navigation groups' keys, and bare-text mode and the command-operand depth,
// which change how words read, are folded in.
std::array<std::uint64_t, 4> pairwise_attempt_key(const QueryParser& parser) noexcept {
  constexpr std::uint64_t tag = std::uint64_t{1} << 63;
  constexpr std::uint64_t bare = std::uint64_t{1} << 62;
  return {parser.position, parser.open_parens | tag | (parser.bare_text ? bare : 0),
          parser.predicate_depth | (parser.operand_depth << 32), parser.subcontext_depth};
}

// Step 4 of a record field: an expression followed by "=" makes a pairs
// argument. Returns true when it did; otherwise the parser is back where it
// was. A miss is remembered, so a field read again (after an enclosing
// field's rewind) skips the attempt instead of doubling the work per level.
std::expected<bool, QueryError> try_expression_pairs(QueryParser& parser, std::vector<CommandArg>& fields) {
  const std::array<std::uint64_t, 4> key = pairwise_attempt_key(parser);
  if (auto known = parser.failed_navigation_attempts.find(key);
      known != parser.failed_navigation_attempts.end() && parser.nesting_depth >= known->second) {
    return false;
  }
  const ParserCheckpoint start = save_checkpoint(parser);
  const std::uint64_t refusals = parser.nesting_refusals;
  auto left = parse_expression(parser);
  if (left && parser.next_is(TokenKind::Eq)) {
    if (auto appended = append_pairs(parser, fields, std::move(*left)); !appended) {
      return std::unexpected(std::move(appended.error()));
    }
    return true;
  }
  // A miss that met the nesting limit may hit from a shallower depth.
  const bool at_limit = parser.nesting_refusals != refusals || (!left && is_nesting_failure(left.error()));
  rewind_to(parser, start);
  const std::uint64_t from_depth = at_limit ? start.nesting_depth : 0;
  auto [entry, added] = parser.failed_navigation_attempts.try_emplace(key, from_depth);
  if (!added && from_depth < entry->second) entry->second = from_depth;
  return false;
}

}  // namespace

std::expected<Call, QueryError> parse_record_literal(QueryParser& parser) {
  Call record;
  record.name = "rec";
  // "%(3)" reaches the parser as "%" "$" "3": a record of that one value.
  if (at_short_paren_count(parser, 0)) {
    Expr count = take_short_paren_count(parser);
    record.args.push_back(CommandArg{LiteralArg{std::move(std::get<ExprLiteral>(count.node).value)}});
    return record;
  }
  if (auto open = expect_token(parser, Token::simple(TokenKind::LParen), "'(' after '%'"); !open) {
    return std::unexpected(std::move(open.error()));
  }
  if (!parser.next_is(TokenKind::RParen)) {
    if (auto field = parse_record_field(parser, record.args, true); !field) {
      return std::unexpected(std::move(field.error()));
    }
    while (is_separator(parser.peek())) {
      parser.advance();
      if (auto field = parse_record_field(parser, record.args, true); !field) {
        return std::unexpected(std::move(field.error()));
      }
    }
  }
  if (auto close = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close the record"); !close) {
    return std::unexpected(std::move(close.error()));
  }
  return record;
}

std::expected<Call, QueryError> parse_checked_record(QueryParser& parser) {
  auto record = parse_record_literal(parser);
  if (!record) return record;
  if (auto checked = check_call_arguments(*record); !checked) return std::unexpected(std::move(checked.error()));
  return record;
}

std::expected<void, QueryError> parse_record_field(QueryParser& parser, std::vector<CommandArg>& fields,
                                                   bool record_mode) {
  const Token* first = parser.peek();
  if (first != nullptr && first->kind == TokenKind::Name && parser.next_is(TokenKind::Eq, 1)) {
    std::string name = first->text;
    parser.advance();
    parser.advance();
    fields.push_back(CommandArg{LiteralArg{Value::text(std::move(name))}});
    auto value = parse_count_or_range_argument(parser);
    if (!value) return std::unexpected(std::move(value.error()));
    fields.push_back(std::move(*value));
    return {};
  }

  if (record_mode) {
    if (parser.next_is(TokenKind::At) && parser.next_is(TokenKind::LParen, 1)) {
      const std::optional<std::size_t> after = past_closing_paren(parser, parser.position + 1);
      if (after && *after < parser.tokens.size() && parser.tokens[*after].kind == TokenKind::Eq) {
        parser.advance();
        parser.advance();
        auto names = parse_list_items(parser, true);
        if (!names) return std::unexpected(std::move(names.error()));
        return append_pairs(parser, fields, Expr(ExprList{std::move(names->items)}));
      }
    }
    auto pairs = try_expression_pairs(parser, fields);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    if (*pairs) return {};
  }

  auto value = parse_count_or_range_argument(parser);
  if (!value) return std::unexpected(std::move(value.error()));
  if (record_mode) {
    if (const auto* literal = std::get_if<LiteralArg>(&value->node); literal && literal->value.is(ValueTag::Text)) {
      return std::unexpected(parse_error(
          "a record field needs a name: a leading string no longer names the field after it (retired); write the "
          "key, e.g. %(name = \"" +
          literal->value.as_text() + "\"; age = 22)"));
    }
  }
  fields.push_back(std::move(*value));
  return {};
}

std::expected<ListItems, QueryError> parse_list_items(QueryParser& parser, bool bare_words) {
  ListItems list;
  bool every_bare = true;
  for (;;) {
    if (parser.next_is(TokenKind::RParen)) {
      parser.advance();
      list.all_bare_words = !list.items.empty() && every_bare;
      return list;
    }
    const Token* t = parser.peek();
    const Token* after = parser.peek(1);
    const bool bare = bare_words && t != nullptr && t->kind == TokenKind::Name && !t->quoted &&
                      (is_separator(after) || (after != nullptr && after->kind == TokenKind::RParen)) &&
                      !reads_as_float_text(t->text);
    if (bare) {
      list.items.push_back(Expr(ExprLiteral{Value::text(t->text)}));
      parser.advance();
    } else {
      auto item = parse_expression(parser);
      if (!item) return std::unexpected(std::move(item.error()));
      list.items.push_back(std::move(*item));
      every_bare = false;
    }
    if (parser.next_is(TokenKind::RParen)) continue;
    if (!is_separator(parser.peek())) {
      return std::unexpected(parse_error("a list literal separates its items with ';': @(a; b)"));
    }
    parser.advance();
  }
}

std::expected<std::vector<NamedExpr>, QueryError> parse_table_row_items(QueryParser& parser) {
  std::vector<NamedExpr> cells;
  for (;;) {
    if (parser.next_is(TokenKind::RParen)) {
      parser.advance();
      return cells;
    }
    NamedExpr cell;
    if (const Token* t = parser.peek(); t != nullptr && t->kind == TokenKind::Name && parser.next_is(TokenKind::Eq, 1)) {
      cell.name = t->text;
      parser.advance();
      parser.advance();
    }
    auto value = parse_expression(parser);
    if (!value) return std::unexpected(std::move(value.error()));
    cell.value = std::move(*value);
    cells.push_back(std::move(cell));
    if (parser.next_is(TokenKind::RParen)) continue;
    if (!is_separator(parser.peek())) {
      return std::unexpected(parse_error("a table row separates its items with ';': %(\"Braund\"; 22)"));
    }
    parser.advance();
  }
}

}  // namespace nilvo
