// Label selections on edge steps: "->(cites && !retracted)". The look-ahead
// tells them from a step group after the arrow ("->(a/b)").

#include "nilvo-syntax/src/parser/paths.hpp"
#include "nilvo-syntax/src/parser/traits.hpp"
#include "nilvo-syntax/src/parser/words.hpp"

#include <utility>

namespace nilvo {

bool peek_label_selection(const QueryParser& parser) noexcept {
  std::int64_t depth = 0;
  for (std::size_t i = parser.position; i < parser.tokens.size(); ++i) {
    const Token& t = parser.tokens[i];
    switch (t.kind) {
      case TokenKind::LParen: ++depth; break;
      case TokenKind::RParen:
        if (--depth == 0) return false;
        break;
      case TokenKind::Bang:
      case TokenKind::PipePipe:
      case TokenKind::AmpAmp: return true;
      case TokenKind::Name: {
        if (t.quoted || !is_dotted_word_operator(t.text) || i + 1 >= parser.tokens.size()) break;
        const Token& next = parser.tokens[i + 1];
        if (next.kind == TokenKind::Bang || next.kind == TokenKind::LParen || next.kind == TokenKind::Name) {
          return true;
        }
        break;
      }
      default: break;
    }
  }
  return false;
}

std::expected<std::vector<std::vector<LabelTest>>, QueryError> parse_label_selection(QueryParser& parser) {
  parser.advance();  // "("
  TraitParse expr = parse_label_expression(parser);
  if (!expr) return std::unexpected(std::move(expr.error()));
  if (!expr->has_value()) {
    return std::unexpected(
        parse_error("a label selection holds label names joined by '&&', '||' and '!': ->(a && !b)"));
  }
  if (!parser.next_is(TokenKind::RParen)) {
    return std::unexpected(parse_error("expected ')' closing the label selection"));
  }
  parser.advance();
  auto form = name_expression_normal_form(**expr);
  if (!form) return std::unexpected(std::move(form.error()));
  std::vector<std::vector<LabelTest>> clauses;
  clauses.reserve(form->size());
  for (const auto& clause : *form) {
    std::vector<LabelTest> tests;
    tests.reserve(clause.size());
    for (const NormalLiteral& literal : clause) {
      auto test = name_test_from_word(literal.name, false);
      if (!test) return std::unexpected(std::move(test.error()));
      tests.push_back(LabelTest{std::move(*test), literal.negated});
    }
    clauses.push_back(std::move(tests));
  }
  return clauses;
}

}  // namespace nilvo
