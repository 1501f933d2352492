#pragma once

// Value expressions and conditions: the expression entry and its guarded
// wrappers, token expectations, comparisons with glob patterns, the boolean
// connectives, operands with their postfix selectors, ranges, the
// multiplicative, additive and coalescing levels, conditionals and value
// matches. Every rule reads at the parser's position and leaves it after what
// it read; errors are parse errors without a position (the door adds it).

#include "nilvo-syntax/src/lexer/token.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser_guards.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-syntax/src/parser/traits.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace nilvo {

// ---------------------------------------------------------------- entry and expectations

// Consumes the current token when it equals `expected` (kind and, for kinds
// that carry data, the data); otherwise "expected {description}".
std::expected<void, QueryError> expect_token(QueryParser& parser, const Token& expected,
                                             std::string_view description);

// One value expression: a guarded primary, its multiplicative chain, then the
// additive chain. No comparison, connective, conditional or "??".
std::expected<Expr, QueryError> parse_expression(QueryParser& parser);

// The step rule and the primary operand under the nesting guard.
std::expected<Step, QueryError> parse_guarded_step(QueryParser& parser);
std::expected<Expr, QueryError> parse_guarded_unary(QueryParser& parser);

// One side of a "${value:-default}" or "${value:?message}" hole: a text of
// its own holding exactly one value expression. `full_text` is the whole
// hole text between "${" and "}", for messages.
std::expected<Expr, QueryError> parse_hole_side(QueryParser& parser, std::string_view side_text,
                                                std::string_view full_text, bool bare_text_mode);

// ---------------------------------------------------------------- conditions

// The or level of a condition (predicate bodies, value expressions, filters).
std::expected<Predicate, QueryError> parse_condition(QueryParser& parser);

// One comparison: a "compare" predicate, or the bare left operand as a
// "truth" predicate when no comparison operator follows.
std::expected<Predicate, QueryError> parse_comparison(QueryParser& parser);

// The comparison operator a dotted word stands for (".ge.", ".менее.", …),
// compared byte for byte; none for any other text.
std::optional<CompareOp> comparison_word_operator(std::string_view text) noexcept;

// ---------------------------------------------------------------- operands

// A head (range word, group, unary "-", leading ":name", operand) with its
// glued capsa register, index and field selectors and provenance keys.
std::expected<Expr, QueryError> parse_primary(QueryParser& parser);

// One operand by its first token: paths, literals, calls, sigils, literals of
// lists, records and tables, interpolated strings.
std::expected<Expr, QueryError> parse_operand(QueryParser& parser);

// One selector inside value index brackets; the caller reads the brackets.
using ValueIndex = std::variant<std::int64_t, IndexSlice, std::string>;
std::expected<ValueIndex, QueryError> parse_value_index(QueryParser& parser);

// The bounds of a range whose start is built and whose word is stepped over;
// `pieces` are the texts after the word's first "..", split at every "..".
std::expected<Expr, QueryError> parse_range_bounds(QueryParser& parser, Expr start,
                                                   std::span<const std::string_view> pieces);

// An optional sign and decimal digits within signed 64 bits ("+" or "-"
// alone is none).
std::optional<std::int64_t> read_signed_integer_text(std::string_view text) noexcept;

// ---------------------------------------------------------------- arithmetic levels

// "*", "x", "div", "idiv", "mod" after `left`, leaning left.
std::expected<Expr, QueryError> parse_multiplicative_chain(QueryParser& parser, Expr left);

// "+" and "-" after `left` (a multiplicative chain), leaning left, with the
// operator spacing checks.
std::expected<Expr, QueryError> parse_additive(QueryParser& parser, Expr left);

// "??" after a condition-level operand, leaning right; the operand comes back
// unchanged when none follows.
std::expected<Predicate, QueryError> parse_coalesce(QueryParser& parser, Predicate operand);

// The current token continues an arithmetic expression ("div", "idiv", "mod",
// "*", "+", "-", "?" or a capsa token). Consumes nothing.
bool continues_arithmetic(const QueryParser& parser) noexcept;

// A guarded primary and its multiplicative chain (no additive chain).
std::expected<Expr, QueryError> parse_guarded_term(QueryParser& parser);

// The key glued after "::", ":::" or "::::"; none (nothing consumed) when no
// glued name follows or it is a dotted connective word.
std::optional<std::string> read_glued_key(QueryParser& parser);

// The next token is "$" and the one after it an unquoted signed 64-bit integer.
bool peek_dollar_integer(const QueryParser& parser) noexcept;

// ---------------------------------------------------------------- full value expressions

// A condition with its "??" chain, then a conditional ("? then : else"), a
// value match ("?= k ? r : … : else"), or the condition itself (a lone
// operand as the expression, anything else as "parens").
std::expected<Expr, QueryError> parse_value_expression(QueryParser& parser);

// The name expression of a label selection ("a|b&&!c"): "|" or "||" and the
// or-words separate alternatives. Declared with the trait levels in
// traits.hpp: `parse_label_expression`.

}  // namespace nilvo
