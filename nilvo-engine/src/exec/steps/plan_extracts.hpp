#pragma once

// What plan pricing may hand a source about one hop: the trait names every
// candidate must carry, and at most one comparison of a property of the
// candidate with a literal. Both only read the hop, borrow from it and cannot
// fail; what they leave out a source is never asked to apply. Wider than the
// walk's own pushdown (`=` with a text): a source pricing a plan may also
// weigh "!=", the orderings and "*=", over literals of any kind but Null and
// List.

// The plan reads it, so it stays clear of the syntax tree's header.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct PlainStep;
struct Predicate;

// A comparison a source may evaluate itself: "::name op literal". `op` is the
// plan code: 0 "=", 1 "!=", 2 "<", 3 "<=", 4 ">", 5 ">=", 6 "*=".
struct Conjunct {
  std::string name;
  std::uint8_t op = 0;
  Value value;  // never null, never a list
};

// The same comparison borrowed from the hop it was read in.
struct ConjunctView {
  std::string_view name;
  std::uint8_t op = 0;
  const Value* value = nullptr;

  Conjunct copy() const { return Conjunct{std::string(name), op, *value}; }
};

// The single word of every trait clause, in clause order (a word two clauses
// ask for is listed twice); empty as soon as one clause is not a single plain
// word (two alternatives, "!word", "*", "!*", none at all), never a part.
std::vector<std::string_view> required_trait_names(const PlainStep& hop);

// The condition as a conjunct: a comparison by a pushable operator ("==" and
// "!==" are not) of a bare "::name" on the left with a literal on the right
// that is neither Null nor a List. Operands are never swapped; "not", "and",
// "or" and a bare operand give none.
std::optional<ConjunctView> pushable_comparison(const Predicate& condition);

}  // namespace nilvo
