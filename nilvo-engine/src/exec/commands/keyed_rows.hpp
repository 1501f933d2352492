#pragma once

// The row filters and orders of the keyed commands over any row that holds
// `keys`: a KeyRow (a capsa and its keys) or a held member's position and its
// keys. The filters keep the order of the rows that stay and close them up in
// place.

#include "nilvo-engine/src/exec/commands/stages.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {

// Moves the rows that `keep` accepts down over the ones it drops; the dropped
// ones are released at once.
template <class Row, class Keep>
void close_up_rows(std::vector<Row>& rows, Keep keep) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!keep(rows[i])) {
      rows[i] = Row{};
      continue;
    }
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
}

template <class Row>
void dedup_rows(std::vector<Row>& rows, const UnitResolver& units) {
  // One keyed set for the stage: the keys come from the input.
  std::unordered_set<std::vector<SortKey>, SortKeyListHash, SortKeyListEqual> seen;
  seen.reserve(rows.size());
  close_up_rows(rows, [&](const Row& row) {
    std::vector<SortKey> keys;
    keys.reserve(row.keys.size());
    for (const Value& key : row.keys) keys.push_back(value_sort_key(key, units));
    return seen.insert(std::move(keys)).second;
  });
}

template <class Row>
void keep_tied(std::vector<Row>& rows, const UnitResolver& units, std::span<const Value> best) {
  close_up_rows(rows, [&](const Row& row) {
    const std::size_t common = std::min(row.keys.size(), best.size());
    for (std::size_t i = 0; i < common; ++i)
      if (compare_values(row.keys[i], best[i], units) != 0) return false;
    return true;
  });
}

template <class Row>
std::vector<Value> extreme_row_key(std::span<const Row> rest, std::vector<Value> holder, std::strong_ordering wanted,
                                   const UnitResolver& units) {
  for (const Row& row : rest)
    if (compare_key_lists(row.keys, holder, units) == wanted) holder = row.keys;
  return holder;
}

}  // namespace nilvo
