#pragma once

// Citing nodes: the milestone scheme a model is cited by, its milestones in
// text order, and the paths of section titles used where there are none.
// Invariants: the index is built once per model change; milestones of equal
// position keep block order.

#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nilvo {

struct MilestoneRecord {
  std::uint64_t container = 0;
  std::uint32_t position = 0;
  std::uint64_t milestone = 0;
};

struct CiteIndex {
  std::vector<MilestoneRecord> milestones;
  std::unordered_set<std::uint64_t> reading;
  // A note body to the first call-out, in block order, that calls it.
  std::unordered_map<std::uint64_t, std::uint64_t> callers;
};

void set_cite_scheme(TextModel& model, std::string_view scheme);
std::vector<MilestoneRecord> milestone_list(const TextModel& model);
// The titles of the enclosing sections, outermost first, joined by " / ".
std::optional<std::string> section_path(const TextModel& model, std::uint64_t block);
CiteIndex build_cite_index(const TextModel& model);
// The model's index, built on first use.
const CiteIndex& cite_index(const TextModel& model);

}  // namespace nilvo
