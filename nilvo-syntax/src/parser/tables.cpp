// Table literals "#(…)", record arrays "@%(…)" and the table sigil "#" of a
// pipeline stage.

#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/literal_forms.hpp"
#include "nilvo-syntax/src/parser/literals.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <utility>

namespace nilvo {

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
  // Names keep their order and duplicates, and an empty item list gives an empty vector rather
  // than an error.
  std::vector<std::string> names;
  names.reserve(items.size());
  for (Expr& item : items) {
    const auto* literal = std::get_if<ExprLiteral>(&item.node);
    // An item of another node kind would have to be evaluated to yield a name, so the whole header
    // is refused, not just that item.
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
  // The sign sits at offset 0, so both tests for the opening look at offset 1. Nothing is
  // consumed, which lets the caller try at_list next.
  return parser.next_is(TokenKind::Percent) &&
         (parser.next_is(TokenKind::LParen, 1) || at_short_paren_count(parser, 1));
}

bool at_list(const QueryParser& parser) noexcept {
  return parser.next_is(TokenKind::At) && (parser.next_is(TokenKind::LParen, 1) || at_short_paren_count(parser, 1));
}

// Call only after at_row answered true, since the sign and the "(" are stepped over unchecked. The
// short form becomes a single unnamed cell, so "%(3)" is a row of one cell.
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

// The header's counterpart of read_row, with at_list as its precondition. "@(3)" gives one item,
// which header_names then turns into a column name.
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

// Wraps a call named "#" with one literal argument as a pipeline stage. The alternative is chosen
// by index, so reordering the alternatives of PushNode would change what is built here.
Push sigil_command(Value argument) {
  Call call;
  call.name = "#";
  call.args.push_back(CommandArg{LiteralArg{std::move(argument)}});
  return Push{PushNode(std::in_place_index<0>, CmdStage{std::move(call)})};
}

// These operators arrive as plain Name tokens, so the quoted flag is what tells the operator x
// from the text "x". A missing token answers false.
bool is_arithmetic_word(const Token* t) noexcept {
  if (t == nullptr || t->kind != TokenKind::Name || t->quoted) return false;
  const std::string_view w = t->text;
  return w == "div" || w == "idiv" || w == "mod" || w == "*" || w == "+" || w == "-" || w == "x";
}

}  // namespace

// Starts at the "(" with the "#" already consumed and takes one header or row per pass. For
// #(@(name; age); %("Braund"; 22)) the first pass sets two columns and the second adds a row of
// two cells. Columns stay unset when no header is written, and both callers below test for that.
std::expected<Expr, QueryError> parse_table_literal(QueryParser& parser) {
  if (!parser.next_is(TokenKind::LParen)) return std::unexpected(parse_error("expected '(' after '#'"));
  parser.advance();
  ExprTable table;
  bool first = true;
  for (;;) {
    // Tested at the top of each pass, so "#()" gives a table with neither columns nor rows, and a
    // separator just before the ")" is accepted.
    if (parser.next_is(TokenKind::RParen)) {
      parser.advance();
      return Expr(std::move(table));
    }
    // A header or row takes more than one token, so a lone last token cannot open one.
    if (parser.at_end() || parser.peek(1) == nullptr) return std::unexpected(shape_error());
    if (at_row(parser)) {
      auto row = read_row(parser);
      if (!row) return std::unexpected(std::move(row.error()));
      table.rows.push_back(TableRow{std::move(*row)});
    } else if (at_list(parser)) {
      // The flag is cleared by rows and header alike, so this refuses a list after a row as well
      // as a second header.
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
    // The ")" is left unread for the top of the loop, the one place that consumes it and returns
    // the table.
    if (parser.next_is(TokenKind::RParen)) continue;
    if (!is_separator(parser.peek())) {
      return std::unexpected(parse_error("a table separates its rows with ';': #(%(1; 2); %(3; 4))"));
    }
    parser.advance();
    if (parser.at_end()) return std::unexpected(shape_error());
  }
}

// Reads the table grammar from the "(" on and repacks the result, so mistakes inside are worded as
// table errors. A missing header is refused, "@%()" included, while a header without rows gives an
// empty record list.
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
  // std::get throws on any other alternative. It holds here because parse_table_literal fills
  // every row from the cell vector of read_row.
  for (TableRow& row : table.rows) records.records.push_back(std::move(std::get<1>(row.cells)));
  return Expr(std::move(records));
}

// Starts on the "#" itself, unlike parse_table_literal. A count or a header-only table becomes a
// call of "#", any other expression is returned as read, and a call followed by an arithmetic word
// becomes the left operand of a larger expression.
std::expected<TableSigil, QueryError> parse_table_sigil(QueryParser& parser) {
  std::optional<Push> command;
  if (const Token* count = parser.peek(2); parser.next_is(TokenKind::Dollar, 1) && count != nullptr &&
                                           count->kind == TokenKind::Name && !count->quoted) {
    // Text that is no integer leaves the position alone, so the expression parser below starts
    // again from the "#".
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
    // Only a table with a header and no rows turns into the command: #(@(name; age)) becomes a
    // call whose argument is the list of the texts name and age.
    if (table == nullptr || !table->columns || !table->rows.empty()) return TableSigil(std::move(*read));
    List names;
    names.reserve(table->columns->size());
    for (std::string& name : *table->columns) names.push_back(Value::text(std::move(name)));
    command = sigil_command(list_value(std::move(names)));
  }
  if (!is_arithmetic_word(parser.peek())) return TableSigil(std::move(*command));

  // "#(3) * 2": the command's result is an operand.
  std::vector<Push> stages;
  stages.push_back(std::move(*command));
  // The topic piped through the command forms the left operand. The multiplicative chain runs
  // before the additive one, so in "#(3) * 2 + 1" the product is formed first.
  Expr piped(ExprPiped{make_expr(ExprTopic{}), std::move(stages)});
  auto chain = parse_multiplicative_chain(parser, std::move(piped));
  if (!chain) return std::unexpected(std::move(chain.error()));
  auto sum = parse_additive(parser, std::move(*chain));
  if (!sum) return std::unexpected(std::move(sum.error()));
  return TableSigil(std::move(*sum));
}

}  // namespace nilvo
