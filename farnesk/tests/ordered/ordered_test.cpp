// The ordered build of text tailorings: anchors, the kept subsequence, the
// insertion primaries and their errors, and the permutation of reorder codes.

#include "farnesk/src/ordered/ordered.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::farnesk {
namespace {

using Buckets = std::vector<std::vector<char32_t>>;

// Without reorder codes the build leaves the table's permutation unset.
std::expected<OrderedTable, TailoringError> build(Buckets buckets, std::vector<std::string> reorder = {}) {
  TextTailoring t;
  t.buckets = std::move(buckets);
  t.reorder = std::move(reorder);
  return build_ordered_table(t, load_collation_base());
}

// Folds success and failure into one string, so a single comparison covers both. The argument is
// taken by value, which lets a caller pass the same buckets again after changing them.
std::string fault_of(Buckets buckets) {
  std::expected<OrderedTable, TailoringError> table = build(std::move(buckets));
  return table ? "built" : table.error().debug_text();
}

TEST(InsertionPrimary, AfterBeforeAndTheErrors) {
  struct Case {
    // current is the primary of the nearest anchor before the insertion, or nullopt when there is
    // none yet; first is the primary of the first anchor, used in that case to go below it.
    std::optional<std::uint32_t> current, first;
    std::uint32_t n;
    std::string_view result;
  };
  // An insertion after an anchor raises the last nonzero byte by one and appends the byte 2 + 2n:
  // 0x2B with n = 1 gives 2C 04, and n = 126 gives 2C FE. For n = 127 the appended byte would be
  // 256, which no longer fits. Without a current anchor the last byte of first is lowered by one
  // instead, so 0x2B with n = 3 gives 2A 08.
  const Case cases[] = {
      {0x2B000000, 0x2B000000, 1, "0x2c040000"},
      {0x2B000000, 0x2B000000, 126, "0x2cfe0000"},
      {0x2B000000, 0x2B000000, 127, "PrimaryGapExhausted { count: 127 }"},
      {0x62280000, 0x2B000000, 1, "0x62290400"},
      {0x62280000, 0x2B000000, 2, "0x62290600"},
      {0x7F800900, 0x2B000000, 1, "0x7f800a04"},
      {0x7F800901, 0x2B000000, 1, "AnchorTooDeep { bucket: 9 }"},  // length 4
      {0xFF000000, 0x2B000000, 1, "AnchorTooDeep { bucket: 9 }"},  // last byte 0xFF
      {std::nullopt, 0x2B000000, 1, "0x2a040000"},
      {std::nullopt, 0x2B000000, 3, "0x2a080000"},
      {std::nullopt, 0x62280000, 1, "0x62270400"},
      {std::nullopt, 0x03000000, 1, "AnchorTooDeep { bucket: 9 }"},  // last byte below 4
      {std::nullopt, 0x2B000000, 127, "PrimaryGapExhausted { count: 127 }"},
      {std::nullopt, std::nullopt, 1, "UnanchoredInsertion"},
  };
  for (const Case& c : cases) {
    // The 9 is an arbitrary bucket number that comes back in the AnchorTooDeep text.
    std::expected<std::uint32_t, TailoringError> q = insertion_primary(c.current, c.first, c.n, 9);
    char hex[16];
    // hex is written for a successful result and read below in that case alone, so the
    // uninitialized buffer does no harm. Ten characters and the terminator fit in 16.
    if (q) std::snprintf(hex, sizeof hex, "0x%08x", *q);
    EXPECT_EQ(q ? std::string(hex) : q.error().debug_text(), c.result) << c.n;
  }
}

TEST(OrderedSubsequence, LongestIncreasingWithEarlierTies) {
  using P = std::optional<std::uint32_t>;
  struct Case {
    std::vector<P> primaries;
    // One flag per input entry, true where the entry belongs to the kept subsequence. An entry
    // without a primary gets false.
    std::vector<bool> flags;
  };
  // In {3, 1, 2} the run 1, 2 beats the single 3. In {1, none, 3, 2, 4} both 1, 3, 4 and 1, 2, 4
  // have length three, and the earlier 3 wins over the 2.
  const Case cases[] = {
      {{}, {}},
      {{std::nullopt, std::nullopt}, {false, false}},
      {{P(3), P(1), P(2)}, {false, true, true}},
      {{P(2), P(1)}, {true, false}},  // the tie goes to the earlier entry
      {{P(1), std::nullopt, P(3), P(2), P(4)}, {true, false, true, false, true}},
      {{P(5), P(5)}, {true, false}},  // strictly increasing
  };
  for (const Case& c : cases) EXPECT_EQ(ordered_subsequence(c.primaries), c.flags);
}

TEST(OrderedTable, AnchorsAndInsertions) {
  // No buckets is a valid tailoring, not an unanchored one.
  std::expected<OrderedTable, TailoringError> empty = build({});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->elements.empty());
  EXPECT_FALSE(empty->reorder.has_value());

  std::expected<OrderedTable, TailoringError> ab = build({{'A', 'a'}, {'B', 'b'}});
  ASSERT_TRUE(ab.has_value());
  EXPECT_EQ(ab->elements.at('A'), 0x2B00000005009C00u) << "base elements, case kept";
  EXPECT_EQ(ab->elements.at('b'), 0x2D00000005000500u);

  // With primaries 0x2D for b and 0x2B for a, only one bucket can keep its place, and the tie goes
  // to the earlier. So b stays as the anchor and a is inserted behind it: 0x2D + 1, then 04, gives
  // 0x2E04.
  std::expected<OrderedTable, TailoringError> ba = build({{'B', 'b'}, {'A', 'a'}});
  ASSERT_TRUE(ba.has_value());
  EXPECT_EQ(ba->elements.at('b'), 0x2D00000005000500u);
  EXPECT_EQ(ba->elements.at('A'), 0x2E04000005009C00u) << "after b, with its own tertiary";
  EXPECT_EQ(ba->elements.at('a'), 0x2E04000005000500u);

  // Ё has two base elements (Е and a diaeresis): no anchor, so it becomes a
  // letter of its own between Е and Ж.
  std::expected<OrderedTable, TailoringError> ru = build({{0x415, 0x435}, {0x401, 0x451}, {0x416, 0x436}});
  ASSERT_TRUE(ru.has_value());
  EXPECT_EQ(ru->elements.at(0x435), 0x6228000005000500u);
  // The primary 0x62290400 lies above the anchor 0x62280000 and below Ж at 0x622C0000, so no
  // existing letter has to move.
  EXPECT_EQ(ru->elements.at(0x401), 0x6229040005009B00u);
  EXPECT_EQ(ru->elements.at(0x451), 0x6229040005000500u);
  EXPECT_EQ(ru->elements.at(0x436), 0x622C000005000500u);

  // Code points without base elements: the first of a bucket of two is upper case.
  std::expected<OrderedTable, TailoringError> unknown = build({{'a'}, {0xE000, 0xE001}, {0xE002}});
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->elements.at(0xE000), 0x2C04000005008500u);
  EXPECT_EQ(unknown->elements.at(0xE001), 0x2C04000005000500u);
  // n counts the buckets inserted since the anchor, not the code points: U+E000 and U+E001 share n
  // = 1 and the byte 04, and this second bucket gets n = 2 and 06. Standing alone in its bucket,
  // it is lower case.
  EXPECT_EQ(unknown->elements.at(0xE002), 0x2C06000005000500u);

  // An entry before the first anchor goes below it.
  std::expected<OrderedTable, TailoringError> before = build({{0xE000}, {'a'}});
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->elements.at(0xE000), 0x2A04000005000500u);
}

TEST(OrderedTable, Errors) {
  EXPECT_EQ(fault_of({{0xE000}}), "UnanchoredInsertion");
  EXPECT_EQ(fault_of({{0x1EB}}), "UnanchoredInsertion") << "ǫ is o plus a mark: no anchor";
  Buckets many = {{'a'}};
  // Each code point gets a bucket of its own, making 127 insertions behind the one anchor a; the
  // appended byte for the last would overflow.
  for (char32_t c = 0; c < 127; ++c) many.push_back({0xE000 + c});
  EXPECT_EQ(fault_of(many), "PrimaryGapExhausted { count: 127 }");
  many.pop_back();
  EXPECT_EQ(fault_of(many), "built") << "126 fit after one anchor";
  // The buckets are valid here, so the failure comes from the reorder code, whose error the build
  // passes on unchanged.
  std::expected<OrderedTable, TailoringError> bad_code = build({{'a'}}, {"latn"});
  ASSERT_FALSE(bad_code.has_value());
  EXPECT_EQ(bad_code.error().debug_text(), R"(UnknownReorderGroup { name: "latn" })");
}

TEST(OrderedTable, ReorderedElementsCarryTheirNewLeadByte) {
  std::expected<OrderedTable, TailoringError> ru = build({{0x415, 0x435}, {0x401, 0x451}, {0x416, 0x436}}, {"Cyrl"});
  ASSERT_TRUE(ru.has_value());
  ASSERT_TRUE(ru->reorder.has_value());
  EXPECT_EQ((*ru->reorder)[0x62], 0x2B);
  // Only the lead byte is replaced: 0x6228 becomes 0x2B28 and 0x622904 becomes 0x2B2904. Letters
  // that share a lead byte therefore keep their order among themselves.
  EXPECT_EQ(ru->elements.at(0x435), 0x2B28000005000500u) << "Cyrillic first";
  EXPECT_EQ(ru->elements.at(0x451), 0x2B29040005000500u) << "insertions too";
  EXPECT_EQ(ru->elements.at(0x436), 0x2B2C000005000500u);
}

}  // namespace
}  // namespace nilvo::farnesk
