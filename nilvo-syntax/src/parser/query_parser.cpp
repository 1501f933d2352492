/*
 * Sets up the state of a parse and supplies the token tests, refusals and depth guard that the
 * grammar rules share. Only a successful enter_nesting is to be matched by leave_nesting, as a
 * refused one did not raise the depth.
 */
#include "nilvo-syntax/src/parser/query_parser.hpp"

#include <utility>

namespace nilvo {

QueryParser make_query_parser(std::span<const Token> tokens, DefinitionTable definitions,
                              const Adapter* source) {
  QueryParser parser;
  parser.tokens = tokens;
  parser.definitions = std::move(definitions);
  parser.source = source;
  return parser;
}

std::unexpected<QueryError> parse_refusal(std::string message) {
  return std::unexpected(parse_error(std::move(message)));
}

QueryError nesting_error() {
  return parse_error("query nested more than " + std::to_string(max_nesting_depth) + " levels deep");
}

// Searches inside the message, so a nesting error wrapped in longer text is still recognised.
bool is_nesting_failure(const QueryError& error) {
  return error.message.find(nesting_error().message) != std::string::npos;
}

bool is_separator(const Token* t) noexcept {
  return t != nullptr && (t->kind == TokenKind::Semi || t->kind == TokenKind::Comma);
}

bool is_unquoted_name(const Token* t) noexcept { return t != nullptr && t->kind == TokenKind::Name && !t->quoted; }

std::expected<void, QueryError> enter_nesting(QueryParser& parser) {
  // From depth 63 entry succeeds and gives 64; at 64 it is refused and counted.
  if (parser.nesting_depth >= max_nesting_depth) {
    ++parser.nesting_refusals;
    return std::unexpected(nesting_error());
  }
  ++parser.nesting_depth;
  return {};
}

void leave_nesting(QueryParser& parser) noexcept {
  if (parser.nesting_depth > 0) --parser.nesting_depth;
}

}  // namespace nilvo
