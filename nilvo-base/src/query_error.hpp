#pragma once

// The engine's error for problems with a query and refusals before a run:
// a kind, a message, an optional hint glued after it, an optional character
// position and an optional wrapped cause. A value, never thrown.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

enum class QueryErrorKind : std::uint8_t {
  Lex = 0,
  Parse = 1,
  Unsupported = 2,
  Expansion = 3,
  Refused = 4,
};

// "lex error", "parse error", "not yet supported", "expansion error", "refused".
std::string_view query_error_kind_word(QueryErrorKind kind) noexcept;
// The variant name of the debug record: "Lex", "Parse", ...
std::string_view query_error_kind_name(QueryErrorKind kind) noexcept;

struct QueryError {
  QueryErrorKind kind = QueryErrorKind::Parse;
  std::string message;
  // Written directly after the message, with no separator of its own.
  std::optional<std::string> hint;
  // Zero-based character index into the query text (code points).
  std::optional<std::size_t> at;
  // The wrapped error; owned by this one. Copies are deep.
  std::unique_ptr<QueryError> source;

  QueryError() = default;
  QueryError(QueryErrorKind kind, std::string message, std::optional<std::size_t> at = std::nullopt);
  QueryError(const QueryError& other);
  QueryError(QueryError&& other) noexcept = default;
  QueryError& operator=(const QueryError& other);
  QueryError& operator=(QueryError&& other) noexcept;
  ~QueryError();

  const QueryError* cause() const noexcept { return source.get(); }

  // "{kind word}: {message}{hint}", then ": " and the cause's display, then
  // " (at character {at + 1})". The cause's text, its own position included,
  // stands before the outer position.
  std::string display() const;
  void append_display(std::string& out) const;

  // `NilvoError { kind: Parse, message: "x", hint: None, at: Some(2), source: None }`;
  // `alternate` gives the multi-line form with four-space indents.
  std::string debug(bool alternate = false) const;

  // Deep comparison of every field, the cause chain included.
  friend bool operator==(const QueryError& a, const QueryError& b);
};

QueryError lex_error(std::string message);
QueryError parse_error(std::string message, std::optional<std::size_t> at = std::nullopt);
QueryError unsupported_error(std::string message);
QueryError expansion_error(std::string message);
QueryError refused_error(std::string message);

// Moves `inner` into `outer.source`, replacing any cause it had.
QueryError with_cause(QueryError outer, QueryError inner);

// Writes the display text (so test failures read as the user would).
std::ostream& operator<<(std::ostream& os, const QueryError& error);

}  // namespace nilvo
