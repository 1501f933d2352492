#pragma once

// The grammar stages the parser's doors call. Each moves the parser's
// position; parse errors they build carry no position (the door adds it).

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <expected>
#include <optional>
#include <vector>

namespace nilvo {

using ScopePath = std::vector<Step>;

// The whole query from the position, checked as a whole at the end.
std::expected<Query, QueryError> parse_query_text(QueryParser& parser);

// At the "def" or "macro" head word: reads one statement through its ";" and
// appends the definition.
std::expected<void, QueryError> parse_def_statement(QueryParser& parser);
std::expected<void, QueryError> parse_macro_statement(QueryParser& parser);

// None when the tokens at the position do not begin a path.
std::expected<std::optional<ScopePath>, QueryError> parse_scope_path_steps(QueryParser& parser);

// One bracketed predicate of a step.
std::expected<StepFilter, QueryError> parse_predicate(QueryParser& parser);

// The pipes that follow an expression inside a body or an operand ("$|", "|",
// "@|"); empty when no pipe starts at the position.
std::expected<std::vector<Push>, QueryError> parse_expression_pipes(QueryParser& parser);

}  // namespace nilvo
