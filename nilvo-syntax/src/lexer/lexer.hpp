#pragma once

// The query lexer: query text to tokens with character spans, or the first
// refusal. Errors carry no position; the parser's entry positions its own.

#include "nilvo-syntax/src/lexer/token.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

namespace nilvo {

struct LexedQuery {
  std::vector<Token> tokens;
  std::vector<TokenSpan> spans;  // one per token, in token order
};

// Pure; every error is of kind Lex except an unrecognised character
// (Unsupported).
std::expected<LexedQuery, QueryError> lex_query(std::string_view text);
// The same run without the spans.
std::expected<std::vector<Token>, QueryError> lex_query_tokens(std::string_view text);

// Letters and digits in the Unicode sense, "*", "+", "-", ".", "_".
bool is_query_name_char(char32_t c) noexcept;

// "-", a letter, then only letters, digits, "-" and "_" ("-n", "-max-depth").
bool is_option_word(std::string_view text);

// The spacing rule of the spaced operators ("==", ">=", "&&", ...): white
// space or the start before, white space or the end after. `next` is none at
// the end of the text.
std::expected<void, QueryError> check_operator_spacing(std::string_view op, bool glued,
                                                       std::optional<char32_t> next);

}  // namespace nilvo
