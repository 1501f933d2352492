#pragma once

// Whole queries read through the parse entry and shown as their tree dump,
// and long query texts made by repetition.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <string>
#include <string_view>

namespace nilvo::test {

// The tree's dump, or the failure's display.
inline std::string parsed(std::string_view text) {
  auto lexed = lex_query(text);
  if (!lexed) return lexed.error().display();
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (!query) return query.error().display();
  return dump_tree(*query);
}

// `unit` written `times` times over.
inline std::string repeated(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

}  // namespace nilvo::test
