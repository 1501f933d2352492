/*
 * Replays the chain of states into cached views and answers from them which facts and paths held
 * at a given state. The chain comes first, since a state's position on it decides which facts the
 * state can see; the fact history is built on the chain, and path lookups and directory listings
 * on the path facts. For the head, single facts and paths come from the index instead, as long as
 * it still names that head. The views are not refreshed once built, so they keep describing the
 * head taken at opening.
 */
#include "nilvo-pobrunsil/src/adapter/adapter.hpp"

#include "pobrunsil/src/index/index.hpp"
#include "pobrunsil/src/json/json.hpp"
#include "pobrunsil/src/lookup/lookup.hpp"

#include <algorithm>

namespace nilvo {

std::shared_ptr<const StateChain> PobrunsilAdapter::state_chain() const {
  // A failed walk is cached too, as an empty chain: it is not tried again, and every position
  // lookup then finds nothing.
  if (chain_) return chain_;
  auto chain = std::make_shared<StateChain>();
  if (auto walked = pobrunsil::walk_chain(vault_.store, head_)) chain->states = std::move(*walked);
  for (std::size_t i = 0; i < chain->states.size(); ++i) chain->positions.emplace(chain->states[i].hash, i);
  chain_ = std::move(chain);
  return chain_;
}

std::shared_ptr<const FactHistory> PobrunsilAdapter::fact_history() const {
  if (history_) return history_;
  const auto chain = state_chain();
  auto history = std::make_shared<FactHistory>();
  // Counts down from the oldest state to the head, which is what puts the lists in age order.
  // Three states are visited as 2, 1, 0, and an empty chain not at all.
  for (std::size_t position = chain->states.size(); position-- > 0;) {
    const pobrunsil::ChainEntry& state = chain->states[position];
    for (const ContentHash& hash : state.record.added_facts) {
      auto bytes = pobrunsil::read_fact_blob(vault_.store, hash);
      // A fact that cannot be read or parsed is skipped and takes no index, so the entry's later
      // facts move up by one place.
      if (!bytes) continue;
      auto fact = pobrunsil::parse_fact(*bytes);
      if (!fact) continue;
      // This has to run before the body is moved into the record below, because both members point
      // into it. A path fact with a malformed body adds no row here but still joins its entry's
      // history.
      if (fact->kind == "core/path") {
        const Document* path = pobrunsil::json_member(fact->body, "path");
        const Document* linked = pobrunsil::json_member(fact->body, "linked");
        if (path != nullptr && path->is(DocumentKind::String) && linked != nullptr && linked->is(DocumentKind::Boolean))
          history->path_facts.push_back({std::string(path->as_string()), position, fact->entry, linked->as_bool()});
      }
      std::vector<FactRecord>& list = history->facts_by_entry[fact->entry];
      // The list's size before the push is the index the new fact is about to get.
      history->added_by_state[state.hash].emplace_back(fact->entry, list.size());
      list.push_back({std::move(fact->kind), std::make_shared<const Document>(std::move(fact->body)), fact->entry, hash,
                      position});
    }
  }
  history->entries_by_id.reserve(history->facts_by_entry.size());
  for (const auto& [entry, list] : history->facts_by_entry)
    if (!list.empty()) history->entries_by_id.emplace_back(entry, list.front().position);
  // The hash map gives its entries in no fixed order, so the order by id has to be made here.
  std::sort(history->entries_by_id.begin(), history->entries_by_id.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  history_ = std::move(history);
  return history_;
}

bool PobrunsilAdapter::index_at_head() const {
  // A failed read and an index without a head both count as not at the head, which sends the
  // callers to the history.
  auto indexed = pobrunsil::read_indexed_head(vault_.index);
  return indexed && *indexed && (*indexed)->head_hash == bropelik::hash_to_hex(head_);
}

std::optional<std::size_t> PobrunsilAdapter::position_of(const ContentHash& hash) const {
  return state_chain()->position(hash);
}

std::optional<CurrentFact> PobrunsilAdapter::fact_at(const ContentHash& state, const EntryId& entry,
                                                     std::string_view kind) const {
  if (state == head_ && index_at_head()) {
    // The entry's own row, no check that it exists first: a missing entry has no fact either.
    auto fact = pobrunsil::latest_fact(vault_.index, pobrunsil::entry_id_text(entry), kind);
    // Once the index is chosen its answer is final: a failed read gives none, without a second try
    // through the history.
    if (!fact || !*fact) return std::nullopt;
    return CurrentFact{std::move((*fact)->kind), std::make_shared<const Document>(std::move((*fact)->body)),
                       (*fact)->entry};
  }
  const auto position = position_of(state);
  if (!position) return std::nullopt;
  const auto history = fact_history();
  const auto* list = history->facts_of(entry);
  if (list == nullptr) return std::nullopt;
  // Newest first, so the first match is the current one. For a state at position 2 and facts of
  // the kind at 5, 3 and 0, the one at 0 is passed over as added later, and the one at 3 is
  // returned.
  for (auto it = list->rbegin(); it != list->rend(); ++it)
    if (it->position >= *position && it->kind == kind) return CurrentFact{it->kind, it->body, it->entry};
  return std::nullopt;
}

std::shared_ptr<const PathIndex> PobrunsilAdapter::path_index(const ContentHash& state) const {
  if (const auto found = path_indexes_.find(state); found != path_indexes_.end()) return found->second;
  auto index = std::make_shared<PathIndex>();
  if (state == head_ && index_at_head()) {
    if (auto rows = pobrunsil::paths_under(vault_, std::nullopt)) {
      for (const pobrunsil::PathRow& row : *rows)
        if (auto id = pobrunsil::parse_entry_id(row.entry_id)) index->by_path.insert_or_assign(row.path, *id);
    }
  } else if (const auto position = position_of(state)) {
    // Unlinks are kept in this map until the end, so that a later unlink can replace an earlier
    // link. A path linked to one entry at position 4, to another at 2 and unlinked at 0 belongs to
    // the second entry for the state at 1, and is gone at 0.
    std::map<std::string, std::pair<EntryId, bool>> latest;
    for (const PathFact& fact : fact_history()->path_facts)
      if (fact.position >= *position) latest.insert_or_assign(fact.path, std::pair(fact.entry, fact.linked));
    for (auto& [path, value] : latest)
      if (value.second) index->by_path.emplace_hint(index->by_path.end(), path, value.first);
  }
  // Walking the sorted map leaves each entry's paths sorted as well, so the front one is the first
  // in byte order.
  for (const auto& [path, entry] : index->by_path) index->paths_of[entry].push_back(path);
  path_indexes_.emplace(state, index);
  return index;
}

std::vector<std::string> PobrunsilAdapter::entry_paths(const ContentHash& state, const EntryId& entry) const {
  const auto index = path_index(state);
  const auto found = index->paths_of.find(entry);
  return found == index->paths_of.end() ? std::vector<std::string>{} : found->second;
}

std::vector<NodeId> PobrunsilAdapter::path_children(NodeId id) const {
  const VaultNode* made = node(id);
  if (made == nullptr || (made->kind != VaultNodeKind::Paths && made->kind != VaultNodeKind::Dir)) return {};
  if (const auto* children = listed(*made)) return *children;
  const ContentHash state = state_of(*made);
  const std::uint32_t slot = made->state_slot;
  const bool is_dir = made->kind == VaultNodeKind::Dir;
  const std::string dir(made->text);
  // A directory's keys begin with its path and "/", also the directory of the empty
  // segment that a stored path beginning with "/" makes: it lists those keys, never the
  // top level again.
  const std::string prefix = is_dir ? dir + "/" : "";
  const auto index = path_index(state);
  std::vector<NodeId> children;
  // Optional, so that an empty first segment still differs from having seen no directory yet.
  std::optional<std::string> last_dir;
  // Keys that share a prefix are neighbours in the sorted map, so the walk can stop at the first
  // key without it. For the same reason one remembered segment is enough to make each directory
  // once. With "docs/a.txt", "docs/img/b.png" and "docs/img/c.png", listing "docs" gives the leaf
  // "a.txt" and a single directory with the text "docs/img".
  for (auto it = index->by_path.lower_bound(prefix); it != index->by_path.end() && it->first.starts_with(prefix); ++it) {
    const std::string_view rest = std::string_view(it->first).substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
      const std::string segment(rest.substr(0, slash));
      if (last_dir == segment) continue;
      last_dir = segment;
      VaultNode made_dir = made_node(id, VaultNodeKind::Dir, slot);
      made_dir.text = keep_text(is_dir ? dir + "/" + segment : segment);
      children.push_back(add_node(made_dir));
    } else {
      // Leaves are not entered in the state's table of entry nodes: an entry linked at two paths
      // gets a node for each, apart from its node under "entries".
      VaultNode leaf = made_node(id, VaultNodeKind::Entry, slot);
      leaf.entry = it->second;
      leaf.text = keep_text(std::string(rest));
      children.push_back(add_node(leaf));
    }
  }
  return set_children(id, std::move(children));
}

std::optional<pobrunsil::StateRecord> PobrunsilAdapter::state_record(const ContentHash& hash) const {
  const auto chain = state_chain();
  if (const auto position = chain->position(hash)) return chain->states[*position].record;
  // A state off the chain is loaded again on each call, as nothing here keeps it.
  auto loaded = pobrunsil::load_state(vault_.store, hash);
  if (!loaded) return std::nullopt;
  return std::move(*loaded);
}

}  // namespace nilvo
