#pragma once

// Compact views of a lexer run for table-driven tests.

#include "nilvo-syntax/src/lexer/lexer.hpp"

#include <string>
#include <string_view>

namespace nilvo::testing {

// A text and what `lexed` or `kinds` must print for it.
struct LexCase {
  const char* input;
  const char* expected;
};

// The printed forms of the tokens joined by ", ", or "error: " and the display.
inline std::string lexed(std::string_view text) {
  auto r = lex_query(text);
  if (!r) return "error: " + r.error().display();
  std::string out;
  for (const Token& t : r->tokens) {
    if (!out.empty()) out += ", ";
    out += token_debug(t);
  }
  return out;
}

// The kind names only, joined by " ", or "error: " and the display.
inline std::string kinds(std::string_view text) {
  auto r = lex_query(text);
  if (!r) return "error: " + r.error().display();
  std::string out;
  for (const Token& t : r->tokens) {
    if (!out.empty()) out += ' ';
    out += token_kind_name(t.kind);
  }
  return out;
}

}  // namespace nilvo::testing
