#include "nilvo-syntax/src/parser/doors.hpp"

#include "nilvo-syntax/src/lexer/lexer.hpp"

#include <algorithm>
#include <utility>

namespace nilvo {

QueryError position_parse_error(QueryError error, std::size_t stopped_at, std::span<const TokenSpan> spans) {
  if (spans.empty() || error.kind != QueryErrorKind::Parse || error.at.has_value()) return error;
  const std::size_t i = std::min(spans.size() - 1, stopped_at);
  error.at = spans[i].start;
  return error;
}

std::expected<Query, QueryError> parse_query(std::span<const Token> tokens, std::span<const TokenSpan> spans,
                                             DefinitionTable definitions, const Adapter* source) {
  QueryParser parser = make_query_parser(tokens, std::move(definitions), source);
  auto query = parse_query_text(parser);
  if (!query) return std::unexpected(position_parse_error(std::move(query.error()), parser.position, spans));
  return query;
}

std::expected<ScopePath, QueryError> parse_scope_path(std::string_view text) {
  auto lexed = lex_query_tokens(text);
  if (!lexed) return std::unexpected(std::move(lexed.error()));
  QueryParser parser = make_query_parser(*lexed, {}, nullptr);
  auto path = parse_scope_path_steps(parser);
  if (!path) return std::unexpected(std::move(path.error()));
  if (!parser.at_end()) {
    return std::unexpected(parse_error("a scope path ends with its last step: '" + std::string(text) + "'"));
  }
  if (!path->has_value()) return std::unexpected(parse_error("not a scope path: '" + std::string(text) + "'"));
  return std::move(**path);
}

namespace {

bool heads_statement(const QueryParser& parser) {
  const Token* head = parser.peek();
  return head != nullptr && (head->is_word("def") || head->is_word("macro")) && parser.next_is(TokenKind::Amp, 1);
}

}  // namespace

std::expected<DefinitionTable, QueryError> parse_definitions(std::span<const Token> tokens) {
  QueryParser parser = make_query_parser(tokens, {}, nullptr);
  while (!parser.at_end()) {
    if (!heads_statement(parser)) {
      return std::unexpected(parse_error("a definitions file holds only 'def' and 'macro' statements; unexpected " +
                                         token_debug(*parser.peek())));
    }
    const std::size_t before = parser.position;
    auto done = parser.peek()->text == "macro" ? parse_macro_statement(parser) : parse_def_statement(parser);
    if (!done) return std::unexpected(std::move(done.error()));
    // A statement always ends at its ";"; a stage that moved nothing would loop.
    if (parser.position <= before) {
      return std::unexpected(parse_error("a definitions file holds only 'def' and 'macro' statements; unexpected " +
                                         token_debug(tokens[before])));
    }
  }
  return std::move(parser.definitions);
}

std::expected<DefinitionTable, QueryError> parse_definitions_text(std::string_view text) {
  const std::string blanked = blank_comment_lines(text);
  auto lexed = lex_query_tokens(blanked);
  if (!lexed) return std::unexpected(std::move(lexed.error()));
  return parse_definitions(*lexed);
}

std::expected<QueryParser, QueryError> open_nested_parser(const QueryParser& parent, std::span<const Token> tokens,
                                                          DefinitionTable definitions) {
  if (parent.nesting_depth >= max_nesting_depth) return std::unexpected(nesting_error());
  QueryParser nested = make_query_parser(tokens, std::move(definitions), parent.source);
  nested.nesting_depth = parent.nesting_depth + 1;
  return nested;
}

std::expected<StepFilter, QueryError> parse_predicate_nested(QueryParser& parser) {
  const std::uint64_t open = parser.open_parens;
  parser.open_parens = 0;
  ++parser.predicate_depth;
  auto predicate = parse_predicate(parser);
  --parser.predicate_depth;
  parser.open_parens = open;
  return predicate;
}

QueryError wrap_interpolation_error(std::string_view hole_text, const QueryError& inner) {
  std::string message = "in '${";
  message += hole_text;
  message += "}': ";
  inner.append_display(message);
  return parse_error(std::move(message));
}

QueryError wrap_expansion_error(std::string_view name, std::string_view text, QueryError inner) {
  std::string message = "in expansion of '&";
  message += name;
  message += "' ('";
  message += text;
  message += "')";
  return with_cause(expansion_error(std::move(message)), std::move(inner));
}

}  // namespace nilvo
