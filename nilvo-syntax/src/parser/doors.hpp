#pragma once

// The parser's doors: the whole query, a scope path, a definitions file and
// nested parsers, with the error positioning and wrapping they share.

#include "nilvo-syntax/src/lexer/token.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/definitions.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-syntax/src/parser/stages.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

class Adapter;

// Parses a lexed query. `spans` may be empty (a macro expansion has none);
// with spans, a parse error without a position gets the start of the token
// where parsing stopped (the last token when it ran off the end).
std::expected<Query, QueryError> parse_query(std::span<const Token> tokens, std::span<const TokenSpan> spans,
                                             DefinitionTable definitions, const Adapter* source);

// The positioning rule of `parse_query`: only a parse error without a
// position changes, and only when there are spans.
QueryError position_parse_error(QueryError error, std::size_t stopped_at, std::span<const TokenSpan> spans);

// The whole text must be one scope path.
std::expected<ScopePath, QueryError> parse_scope_path(std::string_view text);

// The statements of a definitions file, in order.
std::expected<DefinitionTable, QueryError> parse_definitions(std::span<const Token> tokens);

// A definitions file's text: comment lines blanked, lexed, then read as
// statements. Lex errors pass unchanged.
std::expected<DefinitionTable, QueryError> parse_definitions_text(std::string_view text);

// Lines ("\n", with a "\r" before it dropped) whose first character that is
// not white space is "#" become empty; lines keep their places, and the text
// ends without a line end.
std::string blank_comment_lines(std::string_view text);

// A fresh parser over other tokens, one nesting level below `parent`, with
// the parent's source and the given definitions.
std::expected<QueryParser, QueryError> open_nested_parser(const QueryParser& parent, std::span<const Token> tokens,
                                                          DefinitionTable definitions);

// The predicate stage one predicate level deeper, with the count of open
// parentheses starting from zero inside it; both are restored afterwards.
std::expected<StepFilter, QueryError> parse_predicate_nested(QueryParser& parser);

// "in '${hole}': " and the inner error's display, as a parse error.
QueryError wrap_interpolation_error(std::string_view hole_text, const QueryError& inner);

// An expansion error "in expansion of '&name' ('text')" with the inner error as cause.
QueryError wrap_expansion_error(std::string_view name, std::string_view text, QueryError inner);

}  // namespace nilvo
