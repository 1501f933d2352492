#pragma once

// Commands: their names (sigils, plain and library-qualified), their
// parenthesised operand lists with the option segment, checked against the
// built-in table, the count-or-range argument, call operands "name(…)" and
// bare command words in bodies. Errors are parse errors without a position.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// "prefix:command": a colon that is neither the first nor the last character.
// Such names are environment commands and never looked up in the table.
bool is_library_qualified(std::string_view name) noexcept;

// At the command's first token (after the pipe, or the name of a call
// operand): the call, its operand list read and checked. The table sigil's
// count or header list makes the call "#" with one literal argument.
std::expected<Call, QueryError> parse_command(QueryParser& parser);

// At the "(" after the name: the operands through ")", with the option
// segment, the csv delimiter shorthand and the checks of particular names.
std::expected<std::vector<CommandArg>, QueryError> parse_command_operands(QueryParser& parser,
                                                                          std::string_view name);

// One argument: a range word "a..b" as a span, else a value expression (a
// literal, or a list of literals, as a literal argument).
std::expected<CommandArg, QueryError> parse_count_or_range_argument(QueryParser& parser);

// At an unquoted name followed by "(" that reads as a call name: "f(x; a)"
// as the piped "(x | f(a))", "now()" as the invocation instant.
std::expected<Expr, QueryError> parse_call_operand(QueryParser& parser);

// At an unquoted identifier-like word whose literal is text, outside any
// command operand list: the word (joined with a glued ":rest" into
// "prefix:rest") names a command run on the seed value.
std::expected<Expr, QueryError> parse_command_word_operand(QueryParser& parser);

// The word already stepped over: the command stage on "seed" and the value
// pipes after it, as a "piped" Expr; a word naming no command is refused.
std::expected<Expr, QueryError> parse_bare_command(QueryParser& parser, std::string word);

}  // namespace nilvo
