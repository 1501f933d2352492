#pragma once

// The list routines built-ins leave one step of their work to: type words,
// the running extreme, sort decorations, values kept by how often they occur,
// frequency and time-expression records, a list of records read by column,
// and the node fields a markup writer leaves out. Each consumes its input,
// keeps input order unless it says otherwise, makes one pass (keys and texts
// computed once per value, sets and maps keyed with the thread's hash keys)
// and reports no error; the built-in that calls it checks, counts and sorts
// around it. Kept apart from the stages' header so the built-ins' bodies
// include only values.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/timex/timex.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

// `types`: each column type code as its word ("boolean" 0 .. "text" 7; any
// other code "text").
std::vector<Value> type_words(std::vector<std::uint8_t> codes);

// `min` (`wanted` less) and `max` (greater): `current` is the first value that
// takes part; each later value that `takes_part` accepts replaces it unless
// `compare_values(current, value)` is already `wanted`, so of equal extremes
// the last is kept. Values that take no part are passed over.
Value keep_extreme(Value current, std::vector<Value> rest, const std::function<bool(const Value&)>& takes_part,
                   std::strong_ordering wanted, const UnitResolver& units);
// The same over values it may move from.
Value keep_extreme(Value current, std::span<Value> rest, const std::function<bool(const Value&)>& takes_part,
                   std::strong_ordering wanted, const UnitResolver& units);

// Rows put into `order` (row i becomes the old row order[i], a permutation),
// moved cycle by cycle in place: a second list of rows would be as large as
// the first again.
template <class Row>
void move_into_order(std::vector<Row>& rows, std::vector<std::size_t> order) {
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    Row held = std::move(rows[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      rows[at] = std::move(rows[from]);
      order[at] = at;
      at = from;
    }
    rows[at] = std::move(held);
    order[at] = at;
  }
}

// Places [begin, end) of [first, last) as a sort by `before` (a strict total
// order) would fill them, the rest in no order: a window only takes a
// selection and a partial sort, not a sort of every element.
template <class It, class Before>
void sort_window(It first, It last, std::size_t begin, std::size_t end, Before before) {
  const auto size = static_cast<std::size_t>(last - first);
  end = std::min(end, size);
  if (begin >= end) return;
  if (begin == 0 && end >= size) {
    std::sort(first, last, before);
    return;
  }
  if (begin > 0) std::nth_element(first, first + static_cast<std::ptrdiff_t>(begin), last, before);
  std::partial_sort(first + static_cast<std::ptrdiff_t>(begin), first + static_cast<std::ptrdiff_t>(end), last, before);
}

// Each value with its sort key.
std::vector<std::pair<SortKey, Value>> sort_key_pairs(std::vector<Value> values, const UnitResolver& units);

// How often each sort key occurs among some values, as a built-in counts them.
using SortKeyCounts = std::unordered_map<SortKey, std::uint64_t, SortKeyListHash, SortKeyListEqual>;

// `hapax`: the non-Null values whose key `counts` holds exactly once.
std::vector<Value> keep_single_occurrences(std::vector<Value> values, const SortKeyCounts& counts,
                                           const UnitResolver& units);
// `unique`: each value whose sort key no earlier value had; Null takes part.
std::vector<Value> keep_first_occurrences(std::vector<Value> values, const UnitResolver& units);
// Before `combinations`: the same with every Null dropped first.
std::vector<Value> keep_first_non_null_occurrences(std::vector<Value> values, const UnitResolver& units);

// `frequencies`: each (value, count), in the order given, as the record
// %(value = …; n = …), the count saturating at the largest Integer.
std::vector<Value> frequency_records(std::vector<std::pair<Value, std::uint64_t>> counted);

// `%` and `columns` over a list of records: one field per name in first-seen
// order (record by record, field by field, byte for byte), each the List of
// every record's first field of that name, Null where a record has none. An
// item that is no record has no fields. One pass over the fields.
Value columns_of_records(List records);

// `timex`: each match as the record %(text; at; kind; value; grain), the kind
// and grain as their words; a match without a value, or without a grain (or
// a kind) the recogniser names, gives Null there.
std::vector<Value> timex_records(std::vector<TimexMatch> matches);

// A node's fields without those named by one of `names` (byte for byte; an
// absent name matches nothing), the others in order.
std::vector<Field> drop_named_fields(std::vector<Field> fields, std::span<const std::optional<std::string>> names);

}  // namespace nilvo
