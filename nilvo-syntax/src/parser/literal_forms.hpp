#pragma once

// Small token tests the literal and command readers share.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// Digits with an optional sign, fraction and exponent, or "inf", "infinity",
// "nan" in any case, each with an optional sign.
bool reads_as_float_text(std::string_view text) noexcept;

// The lexer delivers a parenthesised count glued to a sigil ("%(3)", "@(3)",
// "#(3)") as "$" and the digits: true when those two tokens stand `ahead`
// places after the position.
bool at_short_paren_count(const QueryParser& parser, std::size_t ahead) noexcept;

// Steps over the "$" and the digits and gives the number as a literal.
Expr take_short_paren_count(QueryParser& parser);

// At an unquoted name: steps over it and gives its text, joined with a glued
// ":" and a glued unquoted name into "prefix:rest" when the name is
// identifier-like. None (nothing consumed) at any other token.
std::optional<std::string> take_qualified_name(QueryParser& parser);

}  // namespace nilvo
