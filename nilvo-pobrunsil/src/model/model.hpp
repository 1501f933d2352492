#pragma once

// The nodes of a mounted vault: an id is the node's place in the source's list (0 the
// root; 1 /states, 2 /head, 3 /entries and 4 /paths of the head), and nodes are made on
// first use and kept. A node's payload depends on its kind: a state hash for the views of
// a state, a directory path, an entry's name and id, or a fact's entry and its place in
// that entry's history.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "pobrunsil/src/fact/fact.hpp"
#include "pobrunsil/src/state/state.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

using pobrunsil::ContentHash;
using pobrunsil::ContentHashKey;
using pobrunsil::EntryId;

enum class VaultNodeKind : std::uint8_t { Root, States, Head, State, Entries, Paths, Dir, Entry, Fact };

struct VaultNode {
  std::optional<NodeId> parent;  // none for the root alone
  VaultNodeKind kind = VaultNodeKind::Root;
  ContentHash state{};           // State, Entries, Paths, Dir, Entry
  std::string text;              // Dir: its path without a trailing "/"; Entry: its name
  EntryId entry{};               // Entry, Fact
  std::size_t fact_index = 0;    // Fact: the place in the entry's history
  std::optional<std::vector<NodeId>> children;  // none until first listed
};

inline VaultNode vault_node(std::optional<NodeId> parent, VaultNodeKind kind, ContentHash state = {},
                            std::string text = {}, EntryId entry = {}, std::size_t fact_index = 0) {
  VaultNode made;
  made.parent = parent;
  made.kind = kind;
  made.state = state;
  made.text = std::move(text);
  made.entry = entry;
  made.fact_index = fact_index;
  return made;
}

struct EntryIdKey {
  std::size_t operator()(const EntryId& id) const noexcept {
    // The last bytes of a time-ordered id are its random part.
    std::size_t key = 0;
    std::memcpy(&key, id.bytes.data() + 8, sizeof key);
    return key;
  }
};

// The first 12 of the 64 hex digits.
std::string short_hash(const ContentHash& hash);

}  // namespace nilvo
