#pragma once

// The key walk and the key tree of the Redis source. The walk pages through
// SCAN (COUNT 1000, MATCH when a pattern is given) until the cursor is 0;
// a cursor sent twice fails (a server that revisits one would loop forever),
// the keys gathered may total `redis_max_key_bytes` -- each its name's bytes
// and `redis_key_slot`, so empty names count too -- and the walk may
// take `redis_max_scan_pages` pages. The tree splits
// each key at every ':' (empty segments kept): every distinct prefix is one
// node, a node may be a key and the parent of longer keys, and each parent's
// children are sorted by label bytes. Built iteratively, one level at a time.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-redis/src/client/connection.hpp"
#include "nilvo-redis/src/content/content.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

inline constexpr std::uint64_t redis_max_key_bytes = 1073741824;
// The bound of every paged listing (ten million keys at COUNT 1000); stops a
// server that sends empty pages under ever new cursors.
inline constexpr std::uint64_t redis_max_scan_pages = 10'000;
inline constexpr std::size_t redis_no_key = static_cast<std::size_t>(-1);

// What a value node holds besides its label.
struct RedisPayload {
  RedisContent value;               // Field, Item
  double score = 0;                 // Member (its text is the label)
  std::int64_t milliseconds = 0;    // Entry
  std::vector<RedisMember> fields;  // Entry
};

// One node of the arena. Which payload fields count depends on the kind.
struct RedisNode {
  enum class Kind : std::uint8_t { Root, Key, Field, Item, Member, Entry };

  std::optional<NodeId> parent;
  Kind kind = Kind::Root;
  std::optional<std::string> label;
  std::optional<std::vector<NodeId>> children;  // none until first listed
  // Key: the index of the full key text when a key ends here, and whether its
  // value's nodes were made.
  std::size_t key = redis_no_key;
  bool expanded = false;
  // A value node's parts, held apart so that the key tree's nodes stay small.
  std::unique_ptr<RedisPayload> payload;

  // The parts, or empty ones for a node without.
  const RedisPayload& content() const noexcept {
    static const RedisPayload none;
    return payload ? *payload : none;
  }
  RedisPayload& made_content() {
    if (!payload) payload = std::make_unique<RedisPayload>();
    return *payload;
  }
};

// The keys, sorted by bytes and each once, with the tree over them. The key
// texts are stored once: `key_index` views them.
struct RedisKeyTree {
  std::vector<std::string> keys;
  std::vector<RedisNode> nodes;
  std::unordered_map<std::string_view, NodeId> key_index;
};

// What one key holds beside its name's bytes: its text and the node it makes.
inline constexpr std::uint64_t redis_key_slot = sizeof(std::string) + sizeof(RedisNode);

// Every key the server reports, in reply order (repeats kept); failures are
// the client's texts, or the cursor and bound refusals.
std::expected<std::vector<std::string>, std::string> walk_redis_keys(RedisConnection& connection,
                                                                     const std::optional<std::string>& pattern,
                                                                     std::uint64_t byte_bound = redis_max_key_bytes,
                                                                     std::uint64_t page_bound = redis_max_scan_pages);

// Sorts and de-duplicates the keys and builds the tree (root 0).
RedisKeyTree build_key_tree(std::vector<std::string> keys);

}  // namespace nilvo
