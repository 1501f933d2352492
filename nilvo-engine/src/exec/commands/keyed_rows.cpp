#include "nilvo-engine/src/exec/commands/keyed_rows.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace nilvo {

void dedup_keyed_rows(std::vector<KeyRow>& rows, const UnitResolver& units) { dedup_rows(rows, units); }

void keep_tied_rows(std::vector<KeyRow>& rows, const UnitResolver& units, std::span<const Value> best) {
  keep_tied(rows, units, best);
}

std::vector<StampedMember> stamp_stage_ordinal(std::vector<KeyRow> members, std::string_view word) {
  std::vector<StampedMember> stamped;
  stamped.reserve(members.size());
  for (KeyRow& member : members)
    stamped.push_back(StampedMember{std::move(member), std::string(word), current_stage_ordinal()});
  return stamped;
}

}  // namespace nilvo
