#pragma once

// Trait filters ("/entry<error>", "//*(: dir && !hidden )") and the boolean
// name expressions they share with label selections: the grammar, with
// operators as symbols or dotted words, and the one conjunctive normal form
// routine, bounded at 512 clauses.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/query_parser.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

inline constexpr std::size_t max_normal_form_clauses = 512;

enum class TraitExprKind : std::uint8_t { Name = 0, Not = 1, And = 2, Or = 3 };

// A boolean expression over names. Children are owned; long "&&" and "||"
// chains are taken apart without recursion.
struct TraitExpr {
  TraitExprKind kind = TraitExprKind::Name;
  std::string name;                 // Name
  std::unique_ptr<TraitExpr> left;  // Not: the operand; And, Or: the left side
  std::unique_ptr<TraitExpr> right;

  TraitExpr() = default;
  TraitExpr(TraitExpr&&) noexcept = default;
  TraitExpr& operator=(TraitExpr&& other) noexcept;
  ~TraitExpr();

  static TraitExpr named(std::string name);
  static TraitExpr negation(TraitExpr operand);
  static TraitExpr conjunction(TraitExpr left, TraitExpr right);
  static TraitExpr disjunction(TraitExpr left, TraitExpr right);
};

// A grammar level's answer: an expression, no match (the position is back
// where it was), or an error (only the nesting bound).
using TraitParse = std::expected<std::optional<TraitExpr>, QueryError>;

// The dotted operator words, exactly as written (".AND." is a name).
bool is_or_word(std::string_view text) noexcept;
bool is_and_word(std::string_view text) noexcept;
bool is_not_word(std::string_view text) noexcept;
bool is_dotted_word_operator(std::string_view text) noexcept;

// At an unspaced "<": the filter through its ">", in normal form. None when
// no well-formed filter stands there (the position is unchanged).
std::expected<std::optional<TraitFilter>, QueryError> parse_trait_filter(QueryParser& parser);

// Operands joined by "||" or an or-word, leaning left.
TraitParse parse_trait_disjunction(QueryParser& parser);
// Operands joined by "&&" or an and-word, leaning left.
TraitParse parse_trait_conjunction(QueryParser& parser);
// "!", a not-word, "(…)", or a name (with ":name" parts glued on: xml:lang).
TraitParse parse_trait_unary(QueryParser& parser);

// The name expression of a label selection ("a|b&&!c"): the same levels,
// with "|" as well as "||" and the or-words between alternatives.
TraitParse parse_label_expression(QueryParser& parser);

// One literal of a normal form.
struct NormalLiteral {
  std::string name;
  bool negated = false;
  friend bool operator==(const NormalLiteral&, const NormalLiteral&) = default;
};
using NormalForm = std::vector<std::vector<NormalLiteral>>;

// Negations pushed onto the names (De Morgan), "and" concatenating clause
// lists, "or" combining every clause of the left with every clause of the
// right, in order; nothing sorted or merged. A result above 512 clauses is
// refused before it is built: "trait filter too complex: its normal form
// exceeds 512 clauses".
std::expected<NormalForm, QueryError> name_expression_normal_form(const TraitExpr& expr);

// The same, with a negated literal written as "!" and its name.
std::expected<TraitFilter, QueryError> trait_conjunctive_normal_form(const TraitExpr& expr);

}  // namespace nilvo
