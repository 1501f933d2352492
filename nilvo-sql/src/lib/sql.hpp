#pragma once

// The SQL bridge: one SELECT statement (a small fixed subset of SQL) into query text, with
// notes where the query's meaning departs from SQL's. `translate_sql` trims the text, cuts it
// into tokens in one pass, parses them into a statement tree in one pass and writes the query
// text in one more. Invariants: pure (no state between calls, no data read); the first error
// ends a translation and nothing partial is returned; what cannot be translated is refused by
// name, never approximated in silence; predicates nest no deeper than the query parser reads
// (`max_nesting_depth`) and the text is at most 1 MiB, so every pass is bounded in depth and near-linear in the text.

#include "nilvo-base/src/translation/translation.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- errors and tokens

struct SqlError {
  enum class Kind : std::uint8_t { Syntax, Unsupported };
  Kind kind = Kind::Syntax;
  std::string message;

  static SqlError syntax(std::string message) { return {Kind::Syntax, std::move(message)}; }
  static SqlError unsupported(std::string message) { return {Kind::Unsupported, std::move(message)}; }
  // "SQL syntax error: {}" or "unsupported SQL construct: {}".
  std::string display() const;

  friend bool operator==(const SqlError&, const SqlError&) = default;
};

struct SqlToken {
  enum class Kind : std::uint8_t { Word, Str, Num, Sym, Op2 };
  Kind kind = Kind::Word;
  // Word: the word or quoted identifier without quotes; Str: the literal's text; Num: as
  // written; Sym: one of ( ) , . * = < > ; -; Op2: "!=", "<=", "<>" or ">=".
  std::string text;

  // `Word("FROM")`, `Sym('*')`, the text with the escapes of debug texts.
  std::string debug() const;

  friend bool operator==(const SqlToken&, const SqlToken&) = default;
};

// At most this many bytes of SQL text are read.
inline constexpr std::size_t max_sql_text_bytes = std::size_t{1} << 20;
// Parentheses and NOT inside a predicate nest at most this deep: what the query parser reads.
inline constexpr int max_sql_predicate_depth = static_cast<int>(max_nesting_depth);

// The tokens of a text after its trim (white space at both ends, then a run of ";" at the end).
std::expected<std::vector<SqlToken>, SqlError> tokenize_sql(std::string_view text);

// ---------------------------------------------------------------- statement tree
// Texts as the tokens held them; keywords are not kept.

struct SqlColumnRef {
  std::string name;
  std::optional<std::string> qualifier;
  friend bool operator==(const SqlColumnRef&, const SqlColumnRef&) = default;
};

struct SqlTableRef {
  std::string name;
  std::optional<std::string> alias;
};

enum class SqlAggregateKind : std::uint8_t { Count, CountColumn, Sum, Avg, Min, Max };

struct SqlAggregate {
  SqlAggregateKind kind = SqlAggregateKind::Count;
  std::optional<SqlColumnRef> column;  // none for "*"
};

struct SqlValue {
  enum class Kind : std::uint8_t { Column, Str, Num, Null };
  Kind kind = Kind::Null;
  std::string text;     // Str, Num ("-" before the digits when negative)
  SqlColumnRef column;  // Column
};

struct SqlPredicate {
  enum class Kind : std::uint8_t { Compare, AggregateCompare, Like, IsNull, In, And, Or, Not };
  Kind kind = Kind::Compare;
  SqlColumnRef column;          // Compare, Like, IsNull, In
  std::string op;               // Compare, AggregateCompare: "=", "<", ">", "<=", ">=", "!="
  SqlValue value;               // Compare, AggregateCompare
  SqlAggregate aggregate;       // AggregateCompare
  std::string pattern;          // Like
  bool is_null = true;          // IsNull: false for IS NOT NULL
  std::vector<SqlValue> values; // In: at least one
  // And, Or: two or more, a chain of one level kept flat (a OR b OR c is Or(Or(a, b), c)
  // read left to right); Not: one.
  std::vector<SqlPredicate> operands;
};

struct SqlSelectItem {
  enum class Kind : std::uint8_t { Star, Column, Aggregate };
  Kind kind = Kind::Star;
  SqlColumnRef column;       // Column
  SqlAggregate aggregate;    // Aggregate
  std::optional<std::string> alias;
};

struct SqlJoin {
  SqlTableRef table;
  SqlColumnRef on_left;
  SqlColumnRef on_right;
};

struct SqlOrderBy {
  SqlColumnRef column;
  bool descending = false;
};

struct SelectStatement {
  bool distinct = false;
  std::vector<SqlSelectItem> items;
  SqlTableRef from;
  std::optional<SqlJoin> join;
  std::optional<SqlPredicate> where_clause;
  std::optional<SqlColumnRef> group_by;
  std::optional<SqlPredicate> having;
  std::optional<SqlOrderBy> order_by;
  std::optional<std::string> limit;
};

// The statement of a text: its trim, tokens and parse.
std::expected<SelectStatement, SqlError> parse_sql_statement(std::string_view text);

// ---------------------------------------------------------------- translation

// The query text and notes of one SELECT statement, or the first error met.
std::expected<Translation, SqlError> translate_sql(std::string_view text);

}  // namespace nilvo
