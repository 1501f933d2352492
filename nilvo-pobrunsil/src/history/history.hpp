#pragma once

// The mounted vault's views of its history, each built once on first need: the chain from
// the head with each state's position (head 0), every fact of the chain by entry and by the
// state that added it, and per state the linked paths in byte order. A fact added at
// position q is visible at position p when q >= p. A view that cannot be read is empty.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-pobrunsil/src/model/model.hpp"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

struct StateChain {
  std::vector<pobrunsil::ChainEntry> states;  // head first
  std::unordered_map<ContentHash, std::size_t, ContentHashKey> positions;

  std::optional<std::size_t> position(const ContentHash& hash) const {
    const auto found = positions.find(hash);
    if (found == positions.end()) return std::nullopt;
    return found->second;
  }
};

struct FactRecord {
  std::string kind;
  std::shared_ptr<const Document> body;
  EntryId entry;
  ContentHash hash;
  std::size_t position = 0;  // of the state that added it
};

struct PathFact {
  std::string path;
  std::size_t position = 0;
  EntryId entry;
  bool linked = false;
};

struct FactHistory {
  // Oldest first; the place in the list is the fact's index.
  std::unordered_map<EntryId, std::vector<FactRecord>, EntryIdKey> facts_by_entry;
  // (entry, index) of the facts each state added, in its order.
  std::unordered_map<ContentHash, std::vector<std::pair<EntryId, std::size_t>>, ContentHashKey> added_by_state;
  std::vector<PathFact> path_facts;  // oldest first
  // Every entry with a fact, by id, with its oldest fact's position: a state
  // lists the entries whose position is at least its own, already in order.
  std::vector<std::pair<EntryId, std::size_t>> entries_by_id;

  const std::vector<FactRecord>* facts_of(const EntryId& entry) const {
    const auto found = facts_by_entry.find(entry);
    return found == facts_by_entry.end() ? nullptr : &found->second;
  }
  const FactRecord* fact(const EntryId& entry, std::size_t index) const {
    const auto* list = facts_of(entry);
    return list != nullptr && index < list->size() ? &(*list)[index] : nullptr;
  }
};

struct PathIndex {
  std::map<std::string, EntryId> by_path;
  std::unordered_map<EntryId, std::vector<std::string>, EntryIdKey> paths_of;  // in path order
};

// A current fact: its kind, its body (shared with the history where it came from) and entry.
struct CurrentFact {
  std::string kind;
  std::shared_ptr<const Document> body;
  EntryId entry;
};

}  // namespace nilvo
