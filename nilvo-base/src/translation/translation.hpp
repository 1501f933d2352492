#pragma once

// What the query translators share (SQL, XPath, jq): the result of one translation, the
// query text with its notes on where the query's meaning departs from the source
// language's, and the two writers of the pieces every bridge puts into query text: a name,
// bare or between single quotes, and a string, as a double-quoted text.
// Invariants: the query lexer reads what the writers give back as one token holding exactly
// the input; a bare name is one word in a step ("/{}/"), after "::" and before ";", ")", "]"
// or a space; a name that has no such form (a quote inside a quoted one) is refused, never
// written in a form that reads differently.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The query text and the notes in the order they arose; whether a repeated note stays is
// each bridge's rule.
struct Translation {
  std::string query;
  std::vector<std::string> notes;
};

// The characters besides letters and digits that the bridges allow in a bare name.
inline constexpr std::u32string_view bare_name_punctuation = U"+-._";

// True when `name` can be written bare: not empty, every character a letter or digit
// (Unicode Alphabetic or Numeric) or one of `punctuation` (a subset of "+-._"), and the
// lexer reads it back as one word: it does not begin with ".", holds no "--" and no "..",
// is not "_", "__" or "+__" (pipes and the driver), and is not a word of the predicate
// operators ("or", "and", "not", as written).
bool is_bare_query_name(std::string_view name, std::u32string_view punctuation = bare_name_punctuation);

// `name` as query text: unchanged when `bare`, else "'{}'". A single-quoted name runs to the
// next quote and has no escapes, so a name holding "'" that is not bare has no form: none.
std::optional<std::string> query_name_text(std::string_view name, bool bare);

// The same with `is_bare_query_name` deciding.
inline std::optional<std::string> query_name_text(std::string_view name) {
  return query_name_text(name, is_bare_query_name(name));
}

// `text` as a double-quoted query text that reads back as exactly `text`: a backslash before
// every double quote, "$", backslash and backtick, and before a "(" that a "," follows (it
// would open a hole). Line breaks and every other character pass unchanged.
void append_query_string_literal(std::string& out, std::string_view text);
std::string query_string_literal(std::string_view text);

}  // namespace nilvo
