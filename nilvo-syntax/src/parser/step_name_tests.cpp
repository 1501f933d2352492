// The name test after a navigation operator.

#include "nilvo-syntax/src/parser/name_regex.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"
#include "nilvo-syntax/src/parser/traits.hpp"
#include "nilvo-syntax/src/parser/words.hpp"

#include <utility>

namespace nilvo {

std::expected<NameTest, QueryError> regex_name_test(std::string_view pattern) {
  auto compiled = compile_name_regex(pattern);
  if (!compiled) {
    return std::unexpected(parse_error("bad regex '~(" + std::string(pattern) + ")': " + compiled.error()));
  }
  return NameTest{NameTestRegex{std::string(pattern), std::move(*compiled)}};
}

std::expected<NameTest, QueryError> parse_step_name_test(QueryParser& parser, AxisKind axis) {
  const Token* t = parser.peek();
  // The parent and ancestor hops may stand alone.
  if (axis == AxisKind::Parent || axis == AxisKind::Ancestors) {
    const bool names_next = t != nullptr && (t->kind == TokenKind::Name || t->kind == TokenKind::Regex ||
                                             t->kind == TokenKind::Lt);
    if (!names_next || (t->kind == TokenKind::Name && is_union_word(*t))) return NameTest{NameTestAny{}};
  }
  // A trait selector right after the operator: any name, with the selector left to the step tail.
  if (t != nullptr && t->kind == TokenKind::Lt) return NameTest{NameTestAny{}};
  if (t == nullptr || (t->kind != TokenKind::Name && t->kind != TokenKind::Regex)) {
    if (t != nullptr) parser.advance();
    return std::unexpected(parse_error("a navigation operator must be followed by a name"));
  }
  parser.advance();
  if (t->kind == TokenKind::Regex) return regex_name_test(t->text);
  if (!t->quoted && t->text == "." && parser.open_parens > 0) return NameTest{NameTestDot{}};
  return name_test_from_word(t->text, t->quoted);
}

}  // namespace nilvo
