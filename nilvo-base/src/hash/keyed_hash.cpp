#include "nilvo-base/src/hash/hash.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

namespace nilvo {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) noexcept {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

// The last word (the pending bytes and the length's low byte on top), then the final rounds.
inline std::uint64_t sip_finish(std::uint64_t v0, std::uint64_t v1, std::uint64_t v2, std::uint64_t v3,
                                std::uint64_t last) noexcept {
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// The thread's key source: a random key drawn once from the system, and the
// SipHash of a counter under it for each pair handed out. The outputs never
// leave the process, so they need only be unpredictable from outside.
struct KeySource {
  HashKeys seed;
  std::uint64_t counter = 0;

  KeySource() {
    std::random_device device;
    auto word = [&device] {
      return (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device());
    };
    seed.k0 = word();
    seed.k1 = word();
  }

  std::uint64_t next() noexcept {
    SipHash13 h(seed);
    h.write_u64(counter++);
    return h.finish();
  }
};

}  // namespace

HashKeys fresh_hash_keys() {
  thread_local KeySource source;
  HashKeys keys;
  keys.k0 = source.next();
  keys.k1 = source.next();
  return keys;
}

SipHash13::SipHash13(HashKeys keys) noexcept
    : v0_(keys.k0 ^ 0x736f6d6570736575ULL),
      v1_(keys.k1 ^ 0x646f72616e646f6dULL),
      v2_(keys.k0 ^ 0x6c7967656e657261ULL),
      v3_(keys.k1 ^ 0x7465646279746573ULL) {}

void SipHash13::compress(std::uint64_t block) noexcept {
  v3_ ^= block;
  sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= block;
}

void SipHash13::write_byte(unsigned char byte) noexcept {
  tail_ |= static_cast<std::uint64_t>(byte) << (8 * (total_ % 8));
  ++total_;
  if (total_ % 8 == 0) {
    compress(tail_);
    tail_ = 0;
  }
}

void SipHash13::write(std::span<const unsigned char> bytes) noexcept {
  std::size_t i = 0;
  // Fill a partial block first, then whole blocks straight from the input.
  while (i < bytes.size() && total_ % 8 != 0) write_byte(bytes[i++]);
  while (bytes.size() - i >= 8) {
    std::uint64_t block = 0;
    for (int b = 0; b < 8; ++b) block |= static_cast<std::uint64_t>(bytes[i + b]) << (8 * b);
    compress(block);
    total_ += 8;
    i += 8;
  }
  while (i < bytes.size()) write_byte(bytes[i++]);
}

void SipHash13::write(std::string_view text) noexcept {
  write(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

void SipHash13::write_u64(std::uint64_t word) noexcept {
  unsigned char bytes[8];
  for (int b = 0; b < 8; ++b) bytes[b] = static_cast<unsigned char>(word >> (8 * b));
  write(std::span<const unsigned char>(bytes, 8));
}

std::uint64_t SipHash13::finish() const noexcept {
  return sip_finish(v0_, v1_, v2_, v3_, tail_ | (static_cast<std::uint64_t>(total_ & 0xff) << 56));
}

// In one go, with the state in registers: whole words read at once, the last partial word
// gathered once. The same rounds as the streaming form, so the same hash.
std::uint64_t siphash13(HashKeys keys, std::span<const unsigned char> bytes) noexcept {
  std::uint64_t v0 = keys.k0 ^ 0x736f6d6570736575ULL;
  std::uint64_t v1 = keys.k1 ^ 0x646f72616e646f6dULL;
  std::uint64_t v2 = keys.k0 ^ 0x6c7967656e657261ULL;
  std::uint64_t v3 = keys.k1 ^ 0x7465646279746573ULL;
  const unsigned char* p = bytes.data();
  const std::size_t n = bytes.size();
  const unsigned char* const whole_end = p + (n & ~std::size_t{7});
  for (; p != whole_end; p += 8) {
    std::uint64_t block = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&block, p, 8);
    } else {
      for (int b = 0; b < 8; ++b) block |= static_cast<std::uint64_t>(p[b]) << (8 * b);
    }
    v3 ^= block;
    sip_round(v0, v1, v2, v3);
    v0 ^= block;
  }
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
  for (std::size_t b = 0; b < (n & 7); ++b) last |= static_cast<std::uint64_t>(p[b]) << (8 * b);
  return sip_finish(v0, v1, v2, v3, last);
}

std::uint64_t siphash13(HashKeys keys, std::string_view text) noexcept {
  return siphash13(keys, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

std::size_t KeyedTextHash::operator()(std::string_view text) const noexcept {
  return static_cast<std::size_t>(siphash13(keys, text));
}

std::size_t KeyedWordHash::operator()(std::uint64_t word) const noexcept {
  SipHash13 h(keys);
  h.write_u64(word);
  return static_cast<std::size_t>(h.finish());
}

std::uint32_t TextSlots::hash_of(std::string_view key) const noexcept {
  const std::uint64_t hash = siphash13(hash_.keys, key);
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

void TextSlots::reserve(std::size_t count) {
  if (4 * count > 3 * slots_.size()) grow(count + count / 3 + 1);
}

void TextSlots::grow(std::size_t slots) {
  std::vector<std::uint64_t> table(std::max<std::size_t>(slots, 16), 0);
  slots_.swap(table);
  // Each slot carries its hash: the keys are not read again.
  for (const std::uint64_t slot : table) {
    if (slot == 0) continue;
    std::size_t i = first_slot(slot >> 32);
    while (slots_[i] != 0) i = next_slot(i);
    slots_[i] = slot;
  }
}

}  // namespace nilvo
