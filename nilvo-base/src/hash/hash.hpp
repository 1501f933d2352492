#pragma once

// Keyed hashing: SipHash-1-3 and the hashers of every hash map whose keys can
// come from input (names a document holds, ids, anchors, column names, run
// names). Each map draws a key pair of its own from the thread's key source, so
// an input cannot aim at the buckets of a map whose keys it does not see, and
// no two maps share keys; a copied map keeps its keys. Fixed keys are for
// digests only, never for maps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct HashKeys {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;

  friend bool operator==(const HashKeys&, const HashKeys&) = default;
};

// A fresh pair from the calling thread's key source (seeded once per thread
// from std::random_device).
HashKeys fresh_hash_keys();

// Streaming SipHash-1-3: bytes are fed in pieces, the result is the hash of
// their concatenation.
class SipHash13 {
 public:
  explicit SipHash13(HashKeys keys) noexcept;
  void write(std::span<const unsigned char> bytes) noexcept;
  void write(std::string_view text) noexcept;
  void write_byte(unsigned char byte) noexcept;
  void write_u64(std::uint64_t word) noexcept;  // little-endian
  // The hash of what was fed so far; the state is left unchanged.
  std::uint64_t finish() const noexcept;

 private:
  void compress(std::uint64_t block) noexcept;

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // pending bytes, little-endian
  std::size_t total_ = 0;   // bytes fed
};

std::uint64_t siphash13(HashKeys keys, std::span<const unsigned char> bytes) noexcept;
std::uint64_t siphash13(HashKeys keys, std::string_view text) noexcept;

// Hashers for std::unordered_map and std::unordered_set. A default-made one
// draws fresh keys; a copy keeps the keys (a copied map hashes as before).
struct KeyedTextHash {
  using is_transparent = void;
  HashKeys keys = fresh_hash_keys();

  std::size_t operator()(std::string_view text) const noexcept;
  std::size_t operator()(const std::string& text) const noexcept { return (*this)(std::string_view(text)); }
  std::size_t operator()(const char* text) const noexcept { return (*this)(std::string_view(text)); }
};

struct KeyedWordHash {
  HashKeys keys = fresh_hash_keys();

  std::size_t operator()(std::uint64_t word) const noexcept;
};

// An open table of indices into a caller's entries, each beside its text key's
// keyed hash, three slots in four filled at the most: 8 bytes a slot, where a
// map of copied texts holds a node and a string each. The caller keeps the
// keys: `same(index)` says whether its entry `index` holds the key sought.
class TextSlots {
 public:
  void reserve(std::size_t count);
  template <class Same>
  std::optional<std::uint32_t> find(std::string_view key, const Same& same) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t hash = hash_of(key);
    for (std::size_t i = first_slot(hash); slots_[i] != 0; i = next_slot(i))
      if ((slots_[i] >> 32) == hash && same(index_at(i))) return index_at(i);
    return std::nullopt;
  }
  // Adds `index` under `key` unless an entry holds that key; whether it did.
  template <class Same>
  bool insert(std::string_view key, std::uint32_t index, const Same& same) {
    if (4 * (count_ + 1) > 3 * slots_.size()) grow(2 * slots_.size());
    const std::uint64_t hash = hash_of(key);
    std::size_t i = first_slot(hash);
    for (; slots_[i] != 0; i = next_slot(i))
      if ((slots_[i] >> 32) == hash && same(index_at(i))) return false;
    slots_[i] = hash << 32 | (std::uint64_t{index} + 1);
    ++count_;
    return true;
  }
  std::size_t size() const noexcept { return count_; }
  std::uint64_t heap_bytes() const noexcept { return slots_.capacity() * sizeof(std::uint64_t); }

 private:
  std::uint32_t hash_of(std::string_view key) const noexcept;
  std::size_t first_slot(std::uint64_t hash) const noexcept { return static_cast<std::size_t>((hash * slots_.size()) >> 32); }
  std::size_t next_slot(std::size_t i) const noexcept { return i + 1 == slots_.size() ? 0 : i + 1; }
  std::uint32_t index_at(std::size_t i) const noexcept { return static_cast<std::uint32_t>(slots_[i] - 1); }
  void grow(std::size_t slots);

  KeyedTextHash hash_;
  // The hash in the high half, the index plus one in the low; zero is free.
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace nilvo
