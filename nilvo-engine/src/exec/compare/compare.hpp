#pragma once

// How a condition reads values: the truth of one value, the loose equality and
// order of two, and the comparison of two under one comparison operator, with
// the text helpers those rest on (a long list of texts asked through a set,
// name patterns with "*" wildcards, text ordered by its end).
//
// The loose rules read a text as the kind the other side asks for (a period,
// an instant, a duration, a quantity or a number) before comparing, so "10"
// equals 10 and "3 km" orders against a quantity. Nothing here fails: a pair
// the rules cannot read is unequal and unordered, and the one refusal (a
// library value compared or read as a truth) is recorded as the run's source
// error, never thrown. The text-list set is a per-thread cache keyed by the
// list's allocation and held weakly, so a freed list never answers again.

#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {

// Null, false, zero, empty texts and collections are false. A library value
// has no truth: it records a source error and counts as false.
bool value_truthy(const Value& v);

// The loose equality and order of two single values.
enum class LooseOrder : std::uint8_t { Less = 0, Equal = 1, Greater = 2, Incomparable = 3 };

// The first rule that applies decides: library values (equal only to the same
// object; against anything else the run's source error is recorded), periods
// (equal when they overlap), instants, durations, quantities (same base units,
// or a quantity against a number), numbers (integers exactly, else as floats,
// NaN equal to nothing), then Null, Booleans and texts by content. Lists,
// records and tables are never loosely equal. `units` reads the unit words of
// texts.
bool loose_values_equal(const Value& a, const Value& b, const UnitResolver& units);

// The same rules as an order. Texts order by their bytes; Null, Booleans and
// every pair the rules cannot read are Incomparable.
LooseOrder loose_values_order(const Value& a, const Value& b, const UnitResolver& units);

// Whether a text equals an element of a long list of texts. A comparison asks
// it about the same list once per candidate, so the set of the list's texts is
// kept for the list last asked about (one entry per thread, keyed by the list's
// allocation, not its contents).
enum class TextListAnswer : std::uint8_t {
  not_found = 0,
  found = 1,
  no_answer = 2,  // an element is not a Text: the caller compares element by element
};

TextListAnswer text_in_text_list(std::string_view text, const ListHandle& list);

// Below this many elements a plain scan is cheaper than building the set.
inline constexpr std::size_t text_list_set_threshold = 64;

// How many sets this thread has built (for tests).
std::uint64_t text_set_build_count() noexcept;

// The comparison of two values under one comparison operator: what a
// predicate asks of each pair of operand values.
//
// Lists on either side first: two lists under "=" and "!=" pairwise, a text
// against a list of 64 or more texts through the per-thread set, "!=" against
// a list when no item is loosely equal, every other operator when some item
// satisfies it (nested lists entered in place). Then two single values: "="
// and "!=" by the loose equality, "<" to ">=" by the loose order (Incomparable
// satisfies none), "==" and "!==" by an unanchored search of the right display
// text compiled as a regular expression in the left one (a pattern that does
// not compile makes both false; a Null makes "==" false and "!==" true), "*="
// by containment of the display texts (false with a Null). `units` reads the
// unit words of texts. Records only the library-value error of the loose rules.
bool compare_values_op(const Value& left, CompareOp op, const Value& right, const UnitResolver& units);

// A comparison of left texts with one literal number or text on the right,
// the literal read once: for a Text on the left, `holds` answers what
// `compare_values_op` answers, for "=", "!=", "<", "<=", ">" and ">=". A text
// that reads as a number meets a number (the literal's reading, for a text
// literal) as numbers; two texts else compare by their bytes; a text and a
// number that it does not read as are unequal and unordered.
class TextComparison {
 public:
  // None for another operator or literal; the literal must outlive the comparison.
  static std::optional<TextComparison> of(CompareOp op, const Value& literal);

  bool holds(std::string_view left) const;
  // What `compare_values_op` answers for an Integer or Float on the left, when
  // the literal is a number too; none for a text literal.
  std::optional<bool> holds_number(const Value& left) const;

 private:
  bool holds_order(LooseOrder order) const;

  TextComparison(CompareOp op, const Value& literal, std::optional<Value> number) noexcept
      : op_(op), literal_(&literal), number_(std::move(number)) {}

  CompareOp op_;
  const Value* literal_;
  std::optional<Value> number_;  // the literal as a number, when it reads as one
};

// A text read as a time: an instant, else an ISO 8601 duration, else a number
// with a time unit (read through `units`); none when it is none of them.
std::optional<Value> read_temporal_text(std::string_view text, const UnitResolver& units);

// The value an arithmetic operand takes: when the operand is a literal whose
// value is Text, the text read as an instant, an ISO 8601 duration, a number
// with a time unit or a quantity, the first reading that succeeds; any other
// operand or value, and a text none reads, unchanged. A text that arrives
// through a path or a field is data and is never read here.
Value coerce_text_literal(const Expr& operand, Value value, const UnitResolver& units);

// Name patterns: literal pieces and "*" wildcards matched against a whole text.
// A piece is a literal text, or a wildcard when absent (as the syntax tree
// holds a pattern). No pieces match only the empty text; a wildcard matches
// any run of characters, and every occurrence of the literal after it is
// tried, overlapping ones included. Two wildcards in a row match nothing.
// Time is bounded by the product of the text and pattern lengths.
bool match_wildcard_pattern(std::span<const std::optional<std::string>> pieces, std::string_view text);

// Null never matches; any other value matches by its display text.
bool display_matches_text(std::span<const std::optional<std::string>> pieces, const Value& value);

// Text ordered by its end (a tergo), as rhyme and suffix dictionaries sort:
// -1, 0 or 1, code points compared from the last towards the first; a text
// that runs out first (a proper suffix of the other) is the smaller.
int compare_text_from_end(std::string_view a, std::string_view b);

}  // namespace nilvo
