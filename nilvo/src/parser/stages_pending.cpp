// Grammar stages whose rules have not landed yet. Each refuses plainly, naming
// itself, so a door that reaches one reports it instead of guessing; the
// stage's own file replaces its definition here.

#include "nilvo/src/parser/stages.hpp"

namespace nilvo {

std::expected<Query, QueryError> parse_query_text(QueryParser&) {
  return std::unexpected(unsupported_error("the whole-query parse"));
}

std::expected<void, QueryError> parse_def_statement(QueryParser&) {
  return std::unexpected(unsupported_error("the 'def' statement"));
}

std::expected<void, QueryError> parse_macro_statement(QueryParser&) {
  return std::unexpected(unsupported_error("the 'macro' statement"));
}

std::expected<std::vector<Push>, QueryError> parse_expression_pipes(QueryParser& parser) {
  const bool pipe = parser.next_is(TokenKind::Pipe) ||
                    ((parser.next_is(TokenKind::Dollar) || parser.next_is(TokenKind::At)) &&
                     parser.next_is(TokenKind::Pipe, 1));
  if (pipe) return std::unexpected(unsupported_error("pipes inside a value group"));
  return std::vector<Push>();
}

}  // namespace nilvo
