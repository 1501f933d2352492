#pragma once

// The vault's history: state blobs (each names the state before it and lists the fact
// blobs it added), the "head" pinax naming the newest state, the walk from a state back
// to the first one, and the references by which users name a state. Every blob is read
// through the caller's store; the vault's store verifies, so a state whose bytes do not
// hash to its name is never parsed. Walks stop at a state seen before, so a cycle (only
// possible in a store read without verification) ends with an error, never a loop.

#include "bropelik/src/hash/hash.hpp"
#include "bropelik/src/store/store.hpp"
#include "pobrunsil/src/error/vault_error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::pobrunsil {

using bropelik::BlobStore;
using bropelik::ContentHash;

// For hash maps and sets keyed by a hash: its first eight bytes are already uniform.
struct ContentHashKey {
  std::size_t operator()(const ContentHash& hash) const noexcept {
    std::size_t key = 0;
    std::memcpy(&key, hash.bytes.data(), sizeof key);
    return key;
  }
};

// `get_blob` with the vault's texts: a missing blob is "{what} {hex}" not found, one whose
// bytes do not match its name an integrity error with that text, anything else the store's
// own text as a substrate error.
std::expected<std::string, VaultError> read_vault_blob(const BlobStore& store, const ContentHash& hash,
                                                       std::string_view what);

struct StateRecord {
  std::vector<ContentHash> added_facts;  // in the blob's order
  std::optional<ContentHash> previous;   // none for the first state
  std::int64_t created_at_ns = 0;
};

struct ChainEntry {
  ContentHash hash;
  StateRecord record;
};

struct StateRef {
  enum class Kind : std::uint8_t { Hash, Prefix, At, Back, Current };
  Kind kind = Kind::Current;
  ContentHash hash{};       // Hash
  std::string prefix;       // Prefix: 8 to 63 lower-case hex digits
  std::int64_t at = 0;      // At: nanoseconds since the epoch
  std::uint64_t back = 0;   // Back: steps from the head
};

std::expected<StateRef, VaultError> parse_state_ref(std::string_view text);

// The stored bytes, read as JSON nested at most 128 levels; unknown members are ignored.
std::expected<StateRecord, VaultError> parse_state_blob(std::string_view bytes);

// The hash the "head" pinax names: exactly 64 lower-case hex bytes.
std::expected<ContentHash, VaultError> read_head(const BlobStore& store);

std::expected<StateRecord, VaultError> load_state(const BlobStore& store, const ContentHash& hash);

// From `start` back to the first state, start first.
std::expected<std::vector<ChainEntry>, VaultError> walk_chain(const BlobStore& store, const ContentHash& start);

// The state a reference names, read against the head the pinax names now.
std::expected<ContentHash, VaultError> resolve_state_ref(const BlobStore& store, std::string_view text);

// The same against a head the caller fixed (a mount keeps the head it opened at).
std::expected<ContentHash, VaultError> resolve_state_ref_at(const BlobStore& store, const ContentHash& head,
                                                            std::string_view text);

// The first entry from the chain's start whose time is not after `at`; none when all are.
const ChainEntry* first_at_or_before(std::span<const ChainEntry> chain, std::int64_t at);

}  // namespace nilvo::pobrunsil
