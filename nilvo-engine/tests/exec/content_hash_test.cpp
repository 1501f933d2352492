/*
 * Tests list_content_hash, which hashes the display texts of a list's elements, and the memory it
 * keeps of the list last asked about. Each test body runs on a fresh thread, so
 * content_hash_compute_count() starts from zero and no list remembered by another test can answer.
 */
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

ListHandle list_of(List items) { return std::make_shared<List>(std::move(items)); }

TEST(ListContentHash, IsTheZeroKeyHashOfDisplayTextsEachClosedByFF) {
  on_fresh_thread([] {
    // Values independently computed for these byte streams.
    EXPECT_EQ(list_content_hash(list_of({})), 0xd1fba762150c532cULL);
    EXPECT_EQ(list_content_hash(list_of({Value::integer(1)})), 0xe5f32291f16ad397ULL);
    // The hashed bytes are 31 FF 32 FF: the integer and the text both go in as their display text.
    EXPECT_EQ(list_content_hash(list_of({Value::integer(1), Value::text("2")})), 0xd8f4cc3947d9aaf9ULL);
    EXPECT_EQ(list_content_hash(list_of({Value::integer(2), Value::integer(1)})), 0x6aadbb0dd65bb4a2ULL);
    EXPECT_EQ(list_content_hash(list_of({Value::null()})), 0x30406ea523c53defULL);  // Null displays as ""
  });
}

TEST(ListContentHash, ElementsThatDisplayAlikeHashAlike) {
  on_fresh_thread([] {
    EXPECT_EQ(list_content_hash(list_of({Value::integer(1)})), list_content_hash(list_of({Value::text("1")})));
    // Order counts, and so do boundaries: without the closing byte, "ab", "c" and "a", "bc" would
    // both be hashed as "abc".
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

    // The memory goes by the list's identity, so equal contents in another list cost a second
    // computation.
    ListHandle equal = list_of({Value::text("x"), Value::integer(3)});  // equal, but another list
    EXPECT_EQ(list_content_hash(equal), first);
    EXPECT_EQ(content_hash_compute_count(), 2u);

    // A list freed and replaced: the new one is hashed, never taken for the old.
    equal.reset();
    // With both handles gone, the next list may be allocated at an old address; a memory that
    // compared bare addresses could then return the hash of "x", 3.
    list.reset();
    ListHandle replacement = list_of({Value::text("y")});
    EXPECT_EQ(list_content_hash(replacement), list_content_hash(list_of({Value::text("y")})));
    // The count was 2; the replacement and the temporary list each add one.
    EXPECT_EQ(content_hash_compute_count(), 4u);
  });
}

}  // namespace
}  // namespace nilvo
