#pragma once

// Keyed hashing: SipHash-1-3 and the hashers of every hash map whose keys can
// come from input (names a document holds, ids, anchors, column names, run
// names). Each map draws a key pair of its own from the thread's key source, so
// an input cannot aim at the buckets of a map whose keys it does not see, and
// no two maps share keys; a copied map keeps its keys. Fixed keys are for
// digests only, never for maps.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace nilvo
