#pragma once

// The readers the lexer calls for tokens longer than a fixed spelling: quoted
// and interpolated texts, quantifiers and substitution literals. Indices are
// positions in the code points of the query text.

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/lexer/token.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

namespace nilvo {

struct QuotedText {
  std::vector<InterpPart> parts;  // no parts for an empty text
  std::size_t next = 0;           // after the closing character
};

// From `start` (after the opening quote) to `closer`, with "${…}" and "(,…)"
// holes and the backslash escapes. A `closer` of `end_of_text` closes at the
// end of `chars` (a shell literal's body).
std::expected<QuotedText, QueryError> read_quoted_text(std::u32string_view chars, std::size_t start,
                                                       char32_t closer);

struct QuantifierBounds {
  std::uint64_t min = 0;
  std::optional<std::uint64_t> max;
  std::size_t next = 0;  // after the closer
};

// "{n}", "{m;n}", "{m;}" from after "{" with closer '}', or the rounded form
// from after "(+" with closer ')'.
std::expected<QuantifierBounds, QueryError> read_quantifier(std::u32string_view chars, std::size_t start,
                                                           char32_t closer);

// Skips white space, takes ASCII digits, skips white space; none without
// digits or when the number passes the unsigned 64-bit range.
std::optional<std::uint64_t> read_quantifier_number(std::u32string_view chars, std::size_t& index);

// "s/pattern/replacement/mods" with `s_index` on the "s": appends one Subst
// token and answers the index after the mods.
std::expected<std::size_t, QueryError> read_substitution_literal(std::u32string_view chars, std::size_t s_index,
                                                                 std::vector<Token>& tokens);

}  // namespace nilvo
