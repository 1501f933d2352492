#pragma once

// Pieces the pipeline rules share: the token classes that open a navigation,
// the stage kinds that push, the refusals several pipes give alike, and the
// bracket stages.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// "/", "//", "\", "\\", ">", ";-", "-;", ">>", "<", "<<".
bool is_hop_token(TokenKind kind) noexcept;

// A navigation starts at the position: a hop, "^", "((!", an arrow, "(" before
// a hop or an arrow, or "((" that reads as a mark anchor.
bool starts_navigation(const QueryParser& parser);

// A push name's first character: an ASCII letter, or an alphabetic one at or
// above U+00AA.
bool starts_with_push_letter(std::string_view name);

// The name of a push whose dot token is current: a glued quoted name after a
// lone ".", or the text after the dot. Consumes what it reads. `unletter` gets
// the text when an unquoted name does not start with a letter (the callers
// word that refusal for their own pipe).
struct PushName {
  std::optional<std::string> name;
  std::optional<std::string> unletter;
};
PushName read_push_name(QueryParser& parser);

// An unquoted name token that is exactly ".".
bool is_dot_word(const Token* token) noexcept;

// push, subcontext, expr-push, record-push, fields-push: the stages that file
// a value on a capsa.
bool is_pushing_stage(PushKind kind) noexcept;

// "a pipe inside an expression transforms a value; pushes belong to real
// capsae (use a command)"
QueryError expression_push_error();

// "a condition filters per capsa; write '| [cond]' ('@| [n]' selects positionally)"
QueryError whole_context_condition_error();

// At the "&" after a pipe: fragment and macro invocation there is not built yet.
QueryError pipe_invocation_refusal(const QueryParser& parser, std::string_view pipe_text);

// "[n]" or "[a..b]" after "@|" as a "select"; a condition is refused.
std::expected<Push, QueryError> parse_select_stage(QueryParser& parser);

}  // namespace nilvo
