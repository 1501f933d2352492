// Fragment references ("&name", "&name*", "&name!(…)"), the table as a macro
// expansion sees it, and the binding of a reference's arguments.

#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/query.hpp"

#include <utility>

namespace nilvo {

std::expected<FragmentRef, QueryError> parse_fragment_reference(QueryParser& parser) {
  if (auto amp = expect_token(parser, Token::simple(TokenKind::Amp), "'&'"); !amp) {
    return std::unexpected(std::move(amp.error()));
  }
  const Token* t = parser.peek();
  if (t == nullptr) return std::unexpected(parse_error("expected a fragment name after '&'"));
  parser.advance();
  if (t->kind != TokenKind::Name || t->quoted) {
    return std::unexpected(parse_error("expected a fragment name after '&'"));
  }

  FragmentRef ref;
  const std::string& text = t->text;
  ref.name = text;
  if (find_definition(parser.definitions, text) == nullptr && text.size() > 1 &&
      (text.back() == '*' || text.back() == '+')) {
    const std::string_view shorter = std::string_view(text).substr(0, text.size() - 1);
    if (find_definition(parser.definitions, shorter) != nullptr) {
      ref.repetition = text.back() == '+';
      ref.name = std::string(shorter);
    }
  }

  if (parser.next_is(TokenKind::Bang)) {
    parser.advance();
    ref.bang = true;
  }
  if (parser.next_is(TokenKind::LParen)) {
    parser.advance();
    if (!parser.next_is(TokenKind::RParen)) {
      while (true) {
        auto argument = parse_value_expression(parser);
        if (!argument) return std::unexpected(std::move(argument.error()));
        ref.arguments.push_back(std::move(*argument));
        if (!parser.next_is(TokenKind::Semi) && !parser.next_is(TokenKind::Comma)) break;
        parser.advance();
      }
    }
    if (auto closed = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close fragment arguments");
        !closed) {
      return std::unexpected(std::move(closed.error()));
    }
  }
  return ref;
}

DefinitionTable definitions_before(const DefinitionTable& table, std::string_view name) {
  DefinitionTable before;
  for (const Definition& d : table) {
    if (d.name() == name) break;
    before.push_back(d.clone());
  }
  return before;
}

std::expected<FragmentBinding, QueryError> bind_fragment_arguments(std::string_view name,
                                                                   const std::vector<std::string>& parameters,
                                                                   const std::vector<Expr>& arguments) {
  if (parameters.size() != arguments.size()) {
    return std::unexpected(parse_error("fragment '&" + std::string(name) + "' takes " +
                                       std::to_string(parameters.size()) + " argument(s), got " +
                                       std::to_string(arguments.size())));
  }
  FragmentBinding binding;
  for (std::size_t i = 0; i < parameters.size(); ++i) binding.emplace(parameters[i], &arguments[i]);
  return binding;
}

}  // namespace nilvo
