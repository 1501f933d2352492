#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Moves the rows that `keep` accepts down over the ones it drops; the dropped
// ones are released at once.
template <class Keep>
void close_up_rows(std::vector<KeyRow>& rows, Keep keep) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!keep(rows[i])) {
      rows[i] = KeyRow{};
      continue;
    }
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
}

}  // namespace

void dedup_keyed_rows(std::vector<KeyRow>& rows, const UnitResolver& units) {
  // One keyed set for the stage: the keys come from the input.
  std::unordered_set<std::vector<SortKey>, SortKeyListHash, SortKeyListEqual> seen;
  seen.reserve(rows.size());
  close_up_rows(rows, [&](const KeyRow& row) {
    std::vector<SortKey> keys;
    keys.reserve(row.keys.size());
    for (const Value& key : row.keys) keys.push_back(value_sort_key(key, units));
    return seen.insert(std::move(keys)).second;
  });
}

void keep_tied_rows(std::vector<KeyRow>& rows, const UnitResolver& units, std::span<const Value> best) {
  close_up_rows(rows, [&](const KeyRow& row) {
    const std::size_t common = std::min(row.keys.size(), best.size());
    for (std::size_t i = 0; i < common; ++i)
      if (compare_values(row.keys[i], best[i], units) != 0) return false;
    return true;
  });
}

std::vector<StampedMember> stamp_stage_ordinal(std::vector<KeyRow> members, std::string_view word) {
  std::vector<StampedMember> stamped;
  stamped.reserve(members.size());
  for (KeyRow& member : members)
    stamped.push_back(StampedMember{std::move(member), std::string(word), current_stage_ordinal()});
  return stamped;
}

}  // namespace nilvo
