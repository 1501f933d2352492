#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::on_fresh_thread;

std::vector<unsigned char> counting_bytes(std::size_t n) {
  std::vector<unsigned char> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

constexpr HashKeys counting_key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};

TEST(SipHash13, MatchesKnownVectors) {
  // The key 00 01 … 0f over the messages 00 01 … (n − 1).
  struct Case {
    std::size_t length;
    std::uint64_t hash;
  };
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
  for (std::size_t cut : {0u, 1u, 7u, 8u, 9u, 31u, 62u, 63u}) {
    SipHash13 h(counting_key);
    h.write(std::span<const unsigned char>(bytes).first(cut));
    for (std::size_t i = cut; i < bytes.size(); ++i) h.write_byte(bytes[i]);
    EXPECT_EQ(h.finish(), whole) << "cut at " << cut;
  }
}

TEST(KeyedHashes, EveryMapGetsFreshKeys) {
  const HashKeys a = fresh_hash_keys();
  const HashKeys b = fresh_hash_keys();
  EXPECT_NE(a, b);
  HashKeys other;
  on_fresh_thread([&other] { other = fresh_hash_keys(); });
  EXPECT_NE(other, a);
  EXPECT_NE(KeyedTextHash{}.keys, KeyedTextHash{}.keys);
  const KeyedTextHash h;
  const KeyedTextHash copy = h;  // a copy hashes as the original
  EXPECT_EQ(copy("abc"), h("abc"));
}

ListHandle list_of(List items) { return std::make_shared<List>(std::move(items)); }

TEST(ListContentHash, IsTheZeroKeyHashOfDisplayTextsEachClosedByFF) {
  on_fresh_thread([] {
    // Values independently computed for these byte streams.
    EXPECT_EQ(list_content_hash(list_of({})), 0xd1fba762150c532cULL);
    EXPECT_EQ(list_content_hash(list_of({Value::integer(1)})), 0xe5f32291f16ad397ULL);
    EXPECT_EQ(list_content_hash(list_of({Value::integer(1), Value::text("2")})), 0xd8f4cc3947d9aaf9ULL);
    EXPECT_EQ(list_content_hash(list_of({Value::integer(2), Value::integer(1)})), 0x6aadbb0dd65bb4a2ULL);
    EXPECT_EQ(list_content_hash(list_of({Value::null()})), 0x30406ea523c53defULL);  // Null displays as ""
  });
}

TEST(ListContentHash, ElementsThatDisplayAlikeHashAlike) {
  on_fresh_thread([] {
    EXPECT_EQ(list_content_hash(list_of({Value::integer(1)})), list_content_hash(list_of({Value::text("1")})));
    EXPECT_NE(list_content_hash(list_of({Value::text("a"), Value::text("b")})),
              list_content_hash(list_of({Value::text("b"), Value::text("a")})));
    // The 0xFF closing each element keeps the boundaries.
    EXPECT_NE(list_content_hash(list_of({Value::text("ab"), Value::text("c")})),
              list_content_hash(list_of({Value::text("a"), Value::text("bc")})));
  });
}

TEST(ListContentHash, TheListLastAskedAboutIsNotHashedAgain) {
  on_fresh_thread([] {
    ListHandle list = list_of({Value::text("x"), Value::integer(3)});
    const std::uint64_t first = list_content_hash(list);
    EXPECT_EQ(list_content_hash(list), first);
    EXPECT_EQ(content_hash_compute_count(), 1u);

    ListHandle equal = list_of({Value::text("x"), Value::integer(3)});  // equal, but another list
    EXPECT_EQ(list_content_hash(equal), first);
    EXPECT_EQ(content_hash_compute_count(), 2u);

    // A list freed and replaced: the new one is hashed, never taken for the old.
    equal.reset();
    list.reset();
    ListHandle replacement = list_of({Value::text("y")});
    EXPECT_EQ(list_content_hash(replacement), list_content_hash(list_of({Value::text("y")})));
    EXPECT_EQ(content_hash_compute_count(), 4u);
  });
}

}  // namespace
}  // namespace nilvo
