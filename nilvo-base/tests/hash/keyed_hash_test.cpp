/*
 * Pins a keyed 64-bit hash from three sides: fixed known values, agreement between its streaming
 * and one-shot forms, and the keyed hasher built on it for maps. The known values anchor the
 * one-shot form, and the two tests after them tie the streaming form to it, so an error shared by
 * both still shows against the vectors. The last two tests check that keys are drawn afresh and
 * that inputs built to collide under std::hash spread out.
 */
#include "nilvo-base/src/hash/hash.hpp"

#include "nilvo-base/tests/hash/colliding_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace nilvo {
namespace {

std::vector<unsigned char> counting_bytes(std::size_t n) {
  std::vector<unsigned char> bytes(n);
  // The cast would wrap at 256, but the longest request here is 80, so the bytes stay distinct.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

// The bytes 00 to 0f read as two little-endian words: byte 07 is the top of the first word, byte
// 08 the bottom of the second.
constexpr HashKeys counting_key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};

TEST(SipHash13, MatchesKnownVectors) {
  // The key 00 01 … 0f over the messages 00 01 … (n − 1).
  struct Case {
    std::size_t length;
    std::uint64_t hash;
  };
  // SipHash takes eight bytes at a time: 0, 1 and 7 never fill a word, 8 fills exactly one, and 15
  // and 63 leave the longest tail, seven bytes.
  const Case cases[] = {
      {0, 0xabac0158050fc4dcULL},  {1, 0xc9f49bf37d57ca93ULL},  {7, 0xd3927d989bb11140ULL},
      {8, 0x369095118d299a8eULL},  {15, 0xd320d86d2a519956ULL}, {63, 0x9d199062b7bbb3a8ULL},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = counting_bytes(c.length);
    EXPECT_EQ(siphash13(counting_key, bytes), c.hash) << c.length << " bytes";
  }
}

TEST(SipHash13, FeedingInPiecesHashesTheConcatenation) {
  const std::vector<unsigned char> bytes = counting_bytes(63);
  const std::uint64_t whole = siphash13(counting_key, bytes);
  // The cuts fall on and beside word boundaries. Cut 0 writes an empty span first, and cut 63
  // leaves nothing for the byte loop.
  for (std::size_t cut : {0u, 1u, 7u, 8u, 9u, 31u, 62u, 63u}) {
    SipHash13 h(counting_key);
    h.write(std::span<const unsigned char>(bytes).first(cut));
    for (std::size_t i = cut; i < bytes.size(); ++i) h.write_byte(bytes[i]);
    EXPECT_EQ(h.finish(), whole) << "cut at " << cut;
  }
}

// The one-shot form has a route of its own (whole words, one gathered tail): it must give
// the streaming form's hash at every length, under any key.
TEST(SipHash13, OneShotAgreesWithStreaming) {
  const std::vector<unsigned char> bytes = counting_bytes(80);
  for (const HashKeys& keys : {counting_key, HashKeys{0xFFFFFFFFFFFFFFFFULL, 0x8000000000000001ULL}}) {
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
      SipHash13 h(keys);
      for (std::size_t i = 0; i < n; ++i) h.write_byte(bytes[i]);
      const auto piece = std::span<const unsigned char>(bytes).first(n);
      EXPECT_EQ(siphash13(keys, piece), h.finish()) << n << " bytes";
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), n);
      EXPECT_EQ(siphash13(keys, text), h.finish()) << n << " bytes";
    }
  }
}

TEST(KeyedHashes, EveryMapGetsFreshKeys) {
  const HashKeys a = fresh_hash_keys();
  const HashKeys b = fresh_hash_keys();
  EXPECT_NE(a, b);
  HashKeys other;
  // The join must come before the comparison: it ends the thread's write to the captured local.
  std::thread([&other] { other = fresh_hash_keys(); }).join();
  EXPECT_NE(other, a);
  EXPECT_NE(KeyedTextHash{}.keys, KeyedTextHash{}.keys);
  const KeyedTextHash h;
  const KeyedTextHash copy = h;  // a copy hashes as the original
  EXPECT_EQ(copy("abc"), h("abc"));
}

// Keys that std::hash sends to one value must spread over a keyed map's buckets.
TEST(KeyedHashes, KeysCollidingUnderTheStandardHashSpread) {
  const std::vector<std::string> keys = nilvo::testing::colliding_keys(4096);
  ASSERT_EQ(keys.size(), 4096u);
  const std::size_t first = std::hash<std::string_view>{}(keys[0]);
  // Guards the premise: under a standard library with another hash the keys would not collide, and
  // the spread below would prove nothing.
  for (const std::string& key : keys) ASSERT_EQ(std::hash<std::string_view>{}(key), first) << "the keys must collide";
  std::unordered_map<std::string, int, KeyedTextHash, std::equal_to<>> map;
  for (const std::string& key : keys) map.emplace(key, 0);
  ASSERT_EQ(map.size(), keys.size());
  std::size_t fullest = 0;
  // With the default load factor of 1 there are at least as many buckets as keys, so the average
  // is at most one; a full collision would put 4096 in one bucket.
  for (std::size_t b = 0; b < map.bucket_count(); ++b) fullest = std::max(fullest, map.bucket_size(b));
  EXPECT_LT(fullest, 16u);
}

}  // namespace
}  // namespace nilvo
