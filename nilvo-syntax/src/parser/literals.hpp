#pragma once

// Literal values written inline in a query: records "%(…)", lists "@(…)",
// tables "#(…)", record arrays "@%(…)" and the table sigil after a pipe, with
// the item readers they share, and the holes of interpolated strings. Every
// rule reads at the parser's position and leaves it after what it read;
// errors are parse errors without a position.

#include "nilvo-syntax/src/lexer/token.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <expected>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- records, lists, rows

// At the "(" after "%": the record's fields as the call "rec" (unchecked;
// the construct that takes it runs the record check).
std::expected<Call, QueryError> parse_record_literal(QueryParser& parser);

// `parse_record_literal` and then the record check (no field unnamed or named
// twice): what "%(…)" becomes as an operand or a stage.
std::expected<Call, QueryError> parse_checked_record(QueryParser& parser);

// One field at its first token, its arguments appended to `fields`. Record
// mode (the record literal) admits the pairwise forms and refuses a lone
// string; the "group" operand list reads its keys with it clear.
std::expected<void, QueryError> parse_record_field(QueryParser& parser, std::vector<CommandArg>& fields,
                                                   bool record_mode);

struct ListItems {
  std::vector<Expr> items;
  // The list is not empty and every item was read as a bare word.
  bool all_bare_words = false;
};

// After "@(": items through the closing ")". With `bare_words`, an unquoted
// word that is no number becomes a text item.
std::expected<ListItems, QueryError> parse_list_items(QueryParser& parser, bool bare_words);

// The cells of one table row ("name = expr" or "expr") through its ")".
std::expected<std::vector<NamedExpr>, QueryError> parse_table_row_items(QueryParser& parser);

// ---------------------------------------------------------------- tables

// Just after "#": "(", an optional header list, record rows, ")". A "table" Expr.
std::expected<Expr, QueryError> parse_table_literal(QueryParser& parser);

// At the "(" of "@%(": a table literal that must open with its header; the
// record-list Expr.
std::expected<Expr, QueryError> parse_record_array(QueryParser& parser);

// At "#" in a stage: the "#" command with a column count or a header list,
// or an Expr (a table value, or the command used as an arithmetic operand).
using TableSigil = std::variant<Push, Expr>;
// "#" followed by "(", or by "$" and a signed integer word (how "#(3)" lexes):
// what `parse_table_sigil` reads. Consumes nothing.
bool at_table_sigil_argument(const QueryParser& parser) noexcept;
std::expected<TableSigil, QueryError> parse_table_sigil(QueryParser& parser);

// ---------------------------------------------------------------- interpolation

// One hole's text (between "${" and "}") as one part: an expression (piped
// when a pipe tail follows), a strict part ":?" or a default part ":-".
std::expected<InterpSegment, QueryError> parse_interpolation_hole(QueryParser& parser, std::string_view text);

// The pieces of an interpolated or shell literal, each hole read by
// `parse_interpolation_hole`. Consumes nothing.
std::expected<ExprInterp, QueryError> parse_interpolated_parts(QueryParser& parser,
                                                               std::span<const InterpPart> pieces);

}  // namespace nilvo
