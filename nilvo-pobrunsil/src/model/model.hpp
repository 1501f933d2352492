#pragma once

// The nodes of a mounted vault: an id is the node's place in the source's list (0 the
// root; 1 /states, 2 /head, 3 /entries and 4 /paths of the head), and nodes are made on
// first use and kept. A node's payload depends on its kind: the slot of its state in the
// source's table of states for the views of a state, a directory path, an entry's name
// and id, or a fact's entry and its place in that entry's history. A node holds no owned
// memory (its text lives in the source), so millions of entry nodes are plain records.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "pobrunsil/src/fact/fact.hpp"
#include "pobrunsil/src/state/state.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

using pobrunsil::ContentHash;
using pobrunsil::ContentHashKey;
using pobrunsil::EntryId;

enum class VaultNodeKind : std::uint8_t { Root, States, Head, State, Entries, Paths, Dir, Entry, Fact };

struct VaultNode {
  NodeId parent = 0;                // every node's but the root's
  EntryId entry{};                  // Entry, Fact
  std::string_view text;            // Dir: its path without a trailing "/"; Entry under a path: its name
  std::uint32_t state_slot = 0;     // State, Entries, Paths, Dir, Entry; slot 0 is the head
  std::uint32_t fact_index = 0;     // Fact: the place in the entry's history
  std::uint32_t children_slot = 0;  // none (0) until first listed
  VaultNodeKind kind = VaultNodeKind::Root;
  bool named_by_id = false;         // Entry under "entries": its name is its id's text
};

// The nodes, in blocks of a fixed size: a node never moves once made, and growing never
// copies the nodes already made.
class VaultNodes {
 public:
  std::size_t size() const noexcept { return size_; }
  const VaultNode& operator[](std::size_t id) const noexcept { return blocks_[id >> block_bits][id & block_mask]; }
  VaultNode& operator[](std::size_t id) noexcept { return blocks_[id >> block_bits][id & block_mask]; }
  void push_back(const VaultNode& made) {
    if ((size_ & block_mask) == 0) blocks_.emplace_back().reserve(block_mask + 1);
    blocks_.back().push_back(made);
    ++size_;
  }

 private:
  static constexpr std::size_t block_bits = 14;
  static constexpr std::size_t block_mask = (std::size_t{1} << block_bits) - 1;
  std::vector<std::vector<VaultNode>> blocks_;
  std::size_t size_ = 0;
};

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
