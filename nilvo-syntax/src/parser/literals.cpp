#include "nilvo-syntax/src/parser/grammar.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- literal forms
// Token tests the literal and command readers share.

namespace {

// Steps `i` over a run of ASCII digits; how many there were.
std::size_t skip_digits(std::string_view text, std::size_t& i) noexcept {
  const std::size_t from = i;
  while (i < text.size() && is_ascii_digit(text[i])) ++i;
  return i - from;
}

bool equals_folded(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool at_glued_colon(const QueryParser& parser) noexcept {
  const Token* colon = parser.peek(1);
  if (colon == nullptr) return false;
  return colon->kind == TokenKind::Field || (colon->kind == TokenKind::Colon && !colon->spaced);
}

}  // namespace

bool reads_as_float_text(std::string_view text) noexcept {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::string_view rest = text.substr(i);
  if (equals_folded(rest, "inf") || equals_folded(rest, "infinity") || equals_folded(rest, "nan")) return true;
  std::size_t digits = skip_digits(text, i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += skip_digits(text, i);
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (skip_digits(text, i) == 0) return false;
  }
  return i == text.size();
}

bool at_short_paren_count(const QueryParser& parser, std::size_t ahead) noexcept {
  const Token* dollar = parser.peek(ahead);
  const Token* digits = parser.peek(ahead + 1);
  if (dollar == nullptr || dollar->kind != TokenKind::Dollar || digits == nullptr ||
      digits->kind != TokenKind::Name || digits->quoted || !digits->glued || digits->text.empty()) {
    return false;
  }
  for (char c : digits->text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

Expr take_short_paren_count(QueryParser& parser) {
  parser.advance();  // "$"
  Value value = literal_word_value(parser.peek()->text, false);
  parser.advance();
  return Expr(ExprLiteral{std::move(value)});
}

bool at_table_sigil_argument(const QueryParser& parser) noexcept {
  if (!parser.next_is(TokenKind::Hash)) return false;
  if (parser.next_is(TokenKind::LParen, 1)) return true;
  const Token* count = parser.peek(2);
  return parser.next_is(TokenKind::Dollar, 1) && count != nullptr && count->kind == TokenKind::Name &&
         !count->quoted && read_signed_integer_text(count->text).has_value();
}

std::optional<std::string> take_qualified_name(QueryParser& parser) {
  const Token* first = parser.peek();
  if (first == nullptr || first->kind != TokenKind::Name || first->quoted) return std::nullopt;
  std::string name = first->text;
  const Token* rest = parser.peek(2);
  if (at_glued_colon(parser) && rest != nullptr && rest->kind == TokenKind::Name && !rest->quoted && rest->glued &&
      is_identifier(name)) {
    name += ':';
    name += rest->text;
    parser.advance();
    parser.advance();
  }
  parser.advance();
  return name;
}

// ---------------------------------------------------------------- records, lists and rows
// Record literals and their fields, list items and table rows: the item
// readers that records, lists, tables, the append pipe and the "group"
// operand list share.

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

std::expected<ListItems, QueryError> parse_list_items(QueryParser& parser, bool bare_words, bool bare_constants) {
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
    if (bare && bare_constants && (t->text == "true" || t->text == "false" || t->text == "null")) {
      list.items.push_back(Expr(ExprLiteral{t->text == "null" ? Value() : Value::boolean(t->text == "true")}));
      parser.advance();
      every_bare = false;
    } else if (bare) {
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

// ---------------------------------------------------------------- tables
// Table literals "#(…)", record arrays "@%(…)" and the table sigil "#" of a
// pipeline stage.

namespace {

QueryError shape_error() {
  return parse_error(
      "a table holds record rows %(…) after an optional header list of names: #(@(name; age); %(\"Braund\"; 22)), "
      "or #(%(1; 2); %(3; 4)) for an array");
}

QueryError header_error() {
  return parse_error(
      "a table's header is a list of names, bare or quoted (#(@(name; age); …)); a value computed there names "
      "nothing");
}

// The header's names: texts as they are, numbers by their display text.
std::expected<std::vector<std::string>, QueryError> header_names(std::vector<Expr> items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (Expr& item : items) {
    const auto* literal = std::get_if<ExprLiteral>(&item.node);
    if (literal == nullptr) return std::unexpected(header_error());
    const Value& value = literal->value;
    if (value.is(ValueTag::Text)) {
      names.push_back(value.as_text());
    } else if (value.is(ValueTag::Integer) || value.is(ValueTag::Float)) {
      names.push_back(display_text(value));
    } else {
      return std::unexpected(header_error());
    }
  }
  return names;
}

// A row "%(…)", also as the lexer delivers "%(3)" ("%" "$" "3").
bool at_row(const QueryParser& parser) noexcept {
  return parser.next_is(TokenKind::Percent) &&
         (parser.next_is(TokenKind::LParen, 1) || at_short_paren_count(parser, 1));
}

bool at_list(const QueryParser& parser) noexcept {
  return parser.next_is(TokenKind::At) && (parser.next_is(TokenKind::LParen, 1) || at_short_paren_count(parser, 1));
}

std::expected<std::vector<NamedExpr>, QueryError> read_row(QueryParser& parser) {
  parser.advance();  // "%"
  if (at_short_paren_count(parser, 0)) {
    std::vector<NamedExpr> cells;
    cells.push_back(NamedExpr{std::nullopt, take_short_paren_count(parser)});
    return cells;
  }
  parser.advance();  // "("
  return parse_table_row_items(parser);
}

std::expected<std::vector<Expr>, QueryError> read_header_items(QueryParser& parser) {
  parser.advance();  // "@"
  if (at_short_paren_count(parser, 0)) {
    std::vector<Expr> items;
    items.push_back(take_short_paren_count(parser));
    return items;
  }
  parser.advance();  // "("
  auto list = parse_list_items(parser, true);
  if (!list) return std::unexpected(std::move(list.error()));
  return std::move(list->items);
}

Push sigil_command(Value argument) {
  Call call;
  call.name = "#";
  call.args.push_back(CommandArg{LiteralArg{std::move(argument)}});
  return Push{PushNode(std::in_place_index<0>, CmdStage{std::move(call)})};
}

bool is_sigil_arithmetic_word(const Token* t) noexcept {
  if (t == nullptr || t->kind != TokenKind::Name || t->quoted) return false;
  const std::string_view w = t->text;
  return w == "div" || w == "idiv" || w == "mod" || w == "*" || w == "+" || w == "-" || w == "x";
}

}  // namespace

std::expected<Expr, QueryError> parse_table_literal(QueryParser& parser) {
  if (!parser.next_is(TokenKind::LParen)) return std::unexpected(parse_error("expected '(' after '#'"));
  parser.advance();
  ExprTable table;
  bool first = true;
  for (;;) {
    if (parser.next_is(TokenKind::RParen)) {
      parser.advance();
      return Expr(std::move(table));
    }
    if (parser.at_end() || parser.peek(1) == nullptr) return std::unexpected(shape_error());
    if (at_row(parser)) {
      auto row = read_row(parser);
      if (!row) return std::unexpected(std::move(row.error()));
      table.rows.push_back(TableRow{std::move(*row)});
    } else if (at_list(parser)) {
      if (!first) {
        return std::unexpected(parse_error(
            "a table's rows are records: write %(3; 4), not @(3; 4); only the header, standing first, is a list "
            "(#(@(name; age); %(\"Braund\"; 22)))"));
      }
      auto items = read_header_items(parser);
      if (!items) return std::unexpected(std::move(items.error()));
      auto names = header_names(std::move(*items));
      if (!names) return std::unexpected(std::move(names.error()));
      table.columns = std::move(*names);
    } else {
      return std::unexpected(shape_error());
    }
    first = false;
    if (parser.next_is(TokenKind::RParen)) continue;
    if (!is_separator(parser.peek())) {
      return std::unexpected(parse_error("a table separates its rows with ';': #(%(1; 2); %(3; 4))"));
    }
    parser.advance();
    if (parser.at_end()) return std::unexpected(shape_error());
  }
}

std::expected<Expr, QueryError> parse_record_array(QueryParser& parser) {
  auto read = parse_table_literal(parser);
  if (!read) return read;
  auto& table = std::get<ExprTable>(read->node);
  if (!table.columns) {
    return std::unexpected(
        parse_error("the record array opens with its header list: @%(@(name; age); %(\"Austen\"; 41))"));
  }
  ExprRecordList records;
  records.names = std::move(*table.columns);
  records.records.reserve(table.rows.size());
  for (TableRow& row : table.rows) records.records.push_back(std::move(std::get<1>(row.cells)));
  return Expr(std::move(records));
}

std::expected<TableSigil, QueryError> parse_table_sigil(QueryParser& parser) {
  std::optional<Push> command;
  if (const Token* count = parser.peek(2); parser.next_is(TokenKind::Dollar, 1) && count != nullptr &&
                                           count->kind == TokenKind::Name && !count->quoted) {
    if (std::optional<std::int64_t> n = read_signed_integer_text(count->text)) {
      parser.advance();
      parser.advance();
      parser.advance();
      command = sigil_command(Value::integer(*n));
    }
  }
  if (!command) {
    auto read = parse_expression(parser);
    if (!read) return std::unexpected(std::move(read.error()));
    auto* table = std::get_if<ExprTable>(&read->node);
    if (table == nullptr || !table->columns || !table->rows.empty()) return TableSigil(std::move(*read));
    List names;
    names.reserve(table->columns->size());
    for (std::string& name : *table->columns) names.push_back(Value::text(std::move(name)));
    command = sigil_command(list_value(std::move(names)));
  }
  if (!is_sigil_arithmetic_word(parser.peek())) return TableSigil(std::move(*command));

  // "#(3) * 2": the command's result is an operand.
  std::vector<Push> stages;
  stages.push_back(std::move(*command));
  Expr piped(ExprPiped{make_expr(ExprTopic{}), std::move(stages)});
  auto chain = parse_multiplicative_chain(parser, std::move(piped));
  if (!chain) return std::unexpected(std::move(chain.error()));
  auto sum = parse_additive(parser, std::move(*chain));
  if (!sum) return std::unexpected(std::move(sum.error()));
  return TableSigil(std::move(*sum));
}

}  // namespace nilvo
