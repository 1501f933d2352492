// The in-memory store's answers to the page-store operations: one lookup and
// a copy, except the path fallback (one lookup per candidate) and the subtree
// walk (a binary search into the container's rank order and a scan).

#include "nilvo-web/src/memory/memory.hpp"

#include "nilvo-web/src/url/url.hpp"

#include <algorithm>

namespace nilvo {

namespace {

// Returns a copy of the list held under the key. An absent key gives an empty list, and find
// leaves the map unchanged.
template <typename Map>
std::vector<PageId> list_at(const Map& map, typename Map::key_type key) {
  const auto found = map.find(key);
  return found == map.end() ? std::vector<PageId>{} : found->second;
}

}  // namespace

// Rebuilds both indexes from page_list, so it has to run again after that list changes. Each
// entry's id must be its position plus one, because the sort below reads ranks back through
// record() without a null check.
void MemoryStore::index_ranks_and_paths() {
  page_by_path.clear();
  // One list per PageContainer value, indexed by the enum's number; a container number of 3 or
  // more gets no slot.
  rank_order.assign(3, {});
  for (const PageRecord& entry : page_list) {
    const auto container = static_cast<std::size_t>(entry.container);
    if (container < rank_order.size()) rank_order[container].push_back(entry.id);
    if (entry.container == PageContainer::pages && entry.kind == PageKind::page)
      page_by_path.try_emplace(entry.path, entry.id);  // the first is the lowest id
  }
  // The subtree walk searches these lists by rank, so they must be in ascending order. Equal ranks
  // keep id order because the sort is stable.
  for (auto& ids : rank_order)
    std::stable_sort(ids.begin(), ids.end(),
                     [&](PageId a, PageId b) { return record(a)->tree_rank < record(b)->tree_rank; });
}

// Page ids are dense and start at 1: with five pages, id 5 is index 4, and ids 0, -1 and 6 give
// null. The pointer refers into page_list and lasts only while that vector is not reallocated.
const PageRecord* MemoryStore::record(PageId id) const noexcept {
  if (id < 1 || static_cast<std::uint64_t>(id) > page_list.size()) return nullptr;
  return &page_list[static_cast<std::size_t>(id - 1)];
}

std::optional<PageId> MemoryStore::resolve_url(std::string_view url) const {
  const std::string_view text = url.substr(0, url.find('#'));
  if (auto hit = page_by_url.find(text); hit != page_by_url.end()) return hit->second;
  if (sites_list.empty()) return std::nullopt;
  const auto base = parse_url(sites_list.front().base_url);
  const auto parsed = parse_url(text);
  if (!base || !parsed) return std::nullopt;
  const auto stored = stored_path_for_url(*parsed, *base);
  if (!stored) return std::nullopt;
  // The lowest id among the candidates, as a walk in id order finds it.
  std::optional<PageId> best;
  for (const std::string& candidate : path_candidates(*stored))
    if (auto hit = page_by_path.find(candidate); hit != page_by_path.end() && (!best || hit->second < *best))
      best = hit->second;
  return best;
}

// The site number takes no part in the lookup; container and parent alone form the key.
std::vector<PageId> MemoryStore::children(std::uint32_t, PageContainer container,
                                          std::optional<PageId> parent) const {
  return list_at(children_by_parent, child_list_key(container, parent));
}

// Names are compared byte for byte, and siblings sharing a name are all returned, in the order of
// the child list.
std::vector<PageId> MemoryStore::child_by_name(std::uint32_t, PageContainer container, std::optional<PageId> parent,
                                               std::string_view name) const {
  std::vector<PageId> out;
  if (const auto found = children_by_parent.find(child_list_key(container, parent)); found != children_by_parent.end())
    for (PageId id : found->second)
      if (const PageRecord* entry = record(id); entry && entry->name == name) out.push_back(id);
  return out;
}

// Depth-first ranks put a subtree directly after its start. From a start at rank 4 and depth 2,
// followed by depths 3, 4 and 2, the scan covers ranks 5 and 6 at relative depths 1 and 2 and
// stops at rank 7.
std::vector<PageDepth> MemoryStore::descendants_of_kind(std::uint32_t, PageContainer container,
                                                        std::optional<PageId> start, PageKind kind) const {
  std::vector<PageDepth> out;
  const auto slot = static_cast<std::size_t>(container);
  if (slot >= rank_order.size()) return out;
  std::uint64_t start_rank = 0;
  std::uint32_t start_depth = 0;
  if (const PageRecord* from = start ? record(*start) : nullptr) {
    start_rank = static_cast<std::uint64_t>(from->tree_rank);
    start_depth = from->depth;
  }
  const std::vector<PageId>& ranked = rank_order[slot];
  // Finds the first rank above the start's, which leaves the start itself out. Without a start the
  // bound is 0, below the first rank of 1, so the scan covers the container from its beginning.
  auto at = std::upper_bound(ranked.begin(), ranked.end(), start_rank, [&](std::uint64_t rank, PageId id) {
    return rank < static_cast<std::uint64_t>(record(id)->tree_rank);
  });
  for (; at != ranked.end(); ++at) {
    const PageRecord& entry = *record(*at);
    // A page no deeper than the start lies outside its subtree. Without a start this requires
    // top-level pages to have a depth of at least 1.
    if (entry.depth <= start_depth) break;
    if (entry.kind == kind) out.push_back({entry.id, entry.depth - start_depth});
  }
  return out;
}

std::optional<PageRecord> MemoryStore::page(PageId id) const {
  if (const PageRecord* entry = record(id)) return *entry;
  return std::nullopt;
}

// Unknown ids are skipped, so the result can be shorter than the request; a repeated id yields a
// repeated record.
std::vector<PageRecord> MemoryStore::pages(std::span<const PageId> ids) const {
  std::vector<PageRecord> out;
  out.reserve(ids.size());
  for (PageId id : ids)
    if (const PageRecord* entry = record(id)) out.push_back(*entry);
  return out;
}

std::optional<std::string> MemoryStore::html(PageId id) const {
  if (const auto found = html_by_page.find(id); found != html_by_page.end()) return found->second;
  return std::nullopt;
}

// Reverse asks who points at the page: referrers for a link, members for a category or tag. Both
// kinds of term share members_by_term, keyed by the term's page id.
std::vector<PageId> MemoryStore::related(PageId id, PageRelation relation, bool reverse) const {
  switch (relation) {
    case PageRelation::link:
      if (reverse) return list_at(referrers_by_page, id);
      if (const auto found = links_by_page.find(id); found != links_by_page.end()) return link_targets(found->second);
      return {};
    case PageRelation::category:
      return reverse ? list_at(members_by_term, id) : list_at(categories_by_page, id);
    case PageRelation::tag:
      return reverse ? list_at(members_by_term, id) : list_at(tags_by_page, id);
    case PageRelation::redirect:
      return {};
  }
  return {};
}

}  // namespace nilvo
