/*
 * Gathers what citing a place in the text needs: the milestones of one scheme, the titles of the
 * sections around a block, and an index of callouts, milestones and reading order. The index is
 * built from the whole model on first request and kept in model.cite_index, which later requests
 * reuse while it is set. Setting a scheme therefore drops the derived indexes before it changes
 * the choice.
 */
#include "nilvo-text/src/cite/cite.hpp"

#include "nilvo-text/src/tier/tier.hpp"

#include <algorithm>

namespace nilvo {

void set_cite_scheme(TextModel& model, std::string_view scheme) {
  drop_derived_indexes(model);
  model.cite_scheme = std::string(scheme);
}

std::vector<MilestoneRecord> milestone_list(const TextModel& model) {
  std::optional<std::string_view> scheme;
  if (model.cite_scheme) scheme = *model.cite_scheme;
  std::vector<MilestoneRecord> out;
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i) {
    const TextBlock& b = model.blocks[i];
    if (b.kind != TextBlockKind::milestone) continue;
    const auto named = std::find_if(b.parts().attributes.begin(), b.parts().attributes.end(),
                                    [](const auto& pair) { return pair.first == "scheme"; });
    if (named == b.parts().attributes.end()) continue;
    // With no scheme set, the first milestone that names one decides for the rest: "page", "line",
    // "page" keeps the first and third.
    if (!scheme) {
      scheme = named->second;
    } else if (named->second != *scheme) {
      continue;
    }
    std::uint64_t container = i;
    // Parents come before their children, so the climb ends.
    while ((model.blocks[container].kind == TextBlockKind::element ||
            model.blocks[container].kind == TextBlockKind::milestone) &&
           model.blocks[container].parent && *model.blocks[container].parent < container)
      container = *model.blocks[container].parent;
    // A milestone without a span counts as position 0, so it sorts to the front of its container.
    out.push_back(MilestoneRecord{container, b.span() ? b.span()->start : 0u, i});
  }
  // Stable, so milestones at the same position stay in block order.
  std::stable_sort(out.begin(), out.end(), [](const MilestoneRecord& a, const MilestoneRecord& b) {
    return a.container != b.container ? a.container < b.container : a.position < b.position;
  });
  return out;
}

// Titles are gathered from the inside out and joined in reverse, as in "Part / Chapter"; untitled
// sections add nothing, and an index past the last block gives no path.
std::optional<std::string> section_path(const TextModel& model, std::uint64_t block) {
  std::vector<const std::string*> titles;
  for (std::uint64_t at = block; at < model.blocks.size();) {
    const TextBlock& b = model.blocks[at];
    if (b.kind == TextBlockKind::section && b.parts().title && !b.parts().title->empty()) titles.push_back(&*b.parts().title);
    if (!b.parent || *b.parent >= at) break;
    at = *b.parent;
  }
  if (titles.empty()) return std::nullopt;
  std::string out;
  for (auto it = titles.rbegin(); it != titles.rend(); ++it) {
    if (!out.empty()) out += " / ";
    out += **it;
  }
  return out;
}

CiteIndex build_cite_index(const TextModel& model) {
  CiteIndex index;
  for (std::uint64_t i = 0; i < model.blocks.size(); ++i) {
    const TextBlock& b = model.blocks[i];
    if (b.callout && b.parts().note) index.callers.emplace(*b.parts().note, i);
  }
  index.milestones = milestone_list(model);
  for (std::uint64_t block : reading_order(model)) index.reading.insert(block);
  return index;
}

// The reference must not be used after model.cite_index is reset.
const CiteIndex& cite_index(const TextModel& model) {
  if (!model.cite_index) model.cite_index = std::make_shared<const CiteIndex>(build_cite_index(model));
  return *model.cite_index;
}

}  // namespace nilvo
