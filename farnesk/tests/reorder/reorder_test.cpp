// Script reordering over the embedded base table: its blocks, the codes'
// errors, and the permutations of the tailorings' kinds of reorder list.

#include "farnesk/src/reorder/reorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::farnesk {
namespace {

LeadBytePermutation permutation_of(std::vector<std::string> codes) {
  std::expected<LeadBytePermutation, TailoringError> p = reorder_lead_bytes(load_collation_base(), codes);
  EXPECT_TRUE(p.has_value()) << p.error().debug_text();
  return p ? *p : LeadBytePermutation{};
}

LeadBytePermutation identity() {
  LeadBytePermutation p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i);
  return p;
}

// Every lead byte in [from, to] maps to the same range moved by `shift`.
void expect_range(const LeadBytePermutation& p, unsigned from, unsigned to, int shift, std::string_view what) {
  for (unsigned b = from; b <= to; ++b) EXPECT_EQ(p[b], b + shift) << what << std::hex << " lead byte 0x" << b;
}

TEST(Reorder, BlocksOfTheEmbeddedTable) {
  const std::vector<ReorderBlock> blocks = reorder_blocks(load_collation_base());
  ASSERT_EQ(blocks.size(), 38u);
  struct Expect {
    std::size_t index;
    std::vector<std::string> names;
    bool special;
    unsigned start, span;
  };
  const Expect expects[] = {
      {0, {"space"}, true, 0x03, 2},
      {1, {"punct"}, true, 0x05, 7},
      {2, {"symbol", "currency"}, true, 0x0C, 6},
      {3, {"digit"}, true, 0x12, 25},
      {4, {"Latn"}, false, 0x2B, 54},
      {5, {"Grek", "Copt"}, false, 0x61, 1},
      {6, {"Cyrl"}, false, 0x62, 1},
      {12, {"Syrc", "Mand", "Thaa", "Nkoo", "Tfng", "Ethi"}, false, 0x68, 1},
      {33, {"Hira", "Kana"}, false, 0x7D, 1},
      {37, {"Hani"}, false, 0x81, 95},  // up to the implicit base
  };
  for (const Expect& e : expects) {
    const ReorderBlock& b = blocks[e.index];
    EXPECT_EQ(b.names, e.names) << e.index;
    EXPECT_EQ(b.special, e.special) << e.index;
    EXPECT_EQ(b.start, e.start) << e.index;
    EXPECT_EQ(b.span, e.span) << e.index;
  }
  // The blocks tile the lead bytes from the first group to the implicit base.
  for (std::size_t i = 1; i < blocks.size(); ++i)
    EXPECT_EQ(blocks[i].start, blocks[i - 1].start + blocks[i - 1].span) << i;
}

TEST(Reorder, CodesThatFail) {
  const BaseTable& base = load_collation_base();
  struct Case {
    std::vector<std::string> codes;
    std::string_view error;
  };
  const Case cases[] = {
      {{"latn"}, R"(UnknownReorderGroup { name: "latn" })"},  // names are case-sensitive
      {{"Latin"}, R"(UnknownReorderGroup { name: "Latin" })"},
      {{""}, R"(UnknownReorderGroup { name: "" })"},
      {{"Hani"}, R"(UnsupportedReorderGroup { name: "Hani" })"},
      {{"Hang"}, R"(UnsupportedReorderGroup { name: "Hang" })"},
      {{"Cyrl", "Hang", "xx"}, R"(UnsupportedReorderGroup { name: "Hang" })"},  // the first failing code
      {{"Grek", "xx", "Hani"}, R"(UnknownReorderGroup { name: "xx" })"},
  };
  for (const Case& c : cases) {
    std::expected<LeadBytePermutation, TailoringError> p = reorder_lead_bytes(base, c.codes);
    ASSERT_FALSE(p.has_value()) << c.error;
    EXPECT_EQ(p.error().debug_text(), c.error);
  }
  const std::vector<ReorderBlock> blocks = reorder_blocks(base);
  const std::vector<std::string> codes = {"others", "Kana", "Cyrl", "others", "Copt"};
  std::expected<std::vector<std::size_t>, TailoringError> indexes = reorder_block_indexes(blocks, codes);
  ASSERT_TRUE(indexes.has_value());
  EXPECT_EQ(*indexes, (std::vector<std::size_t>{33, 6, 5}));
}

TEST(Reorder, Permutations) {
  EXPECT_EQ(permutation_of({}), identity()) << "an empty list changes nothing";
  EXPECT_EQ(permutation_of({"others"}), identity());

  const LeadBytePermutation cyrillic = permutation_of({"Cyrl"});
  EXPECT_EQ(cyrillic[0x62], 0x2B);
  expect_range(cyrillic, 0x2B, 0x60, 1, "Latin after Cyrillic");
  EXPECT_EQ(cyrillic[0x61], 0x62) << "Greek";
  expect_range(cyrillic, 0x00, 0x2A, 0, "before the scripts");
  expect_range(cyrillic, 0x63, 0xFF, 0, "after Cyrillic");

  const LeadBytePermutation greek_latin = permutation_of({"Grek", "Latn"});
  EXPECT_EQ(greek_latin[0x61], 0x2B);
  expect_range(greek_latin, 0x2B, 0x60, 1, "Latin after Greek");
  EXPECT_EQ(greek_latin[0x62], 0x62) << "Cyrillic stays";

  // Digits keep their place after the other specials, Latin goes last.
  const LeadBytePermutation latin_last = permutation_of({"digit", "others", "Latn"});
  expect_range(latin_last, 0x00, 0x2A, 0, "specials");
  EXPECT_EQ(latin_last[0x61], 0x2B) << "Greek";
  EXPECT_EQ(latin_last[0x81], 0x4B) << "Han";
  expect_range(latin_last, 0x2B, 0x60, 0xAA - 0x2B, "Latin");
  expect_range(latin_last, 0xE0, 0xFF, 0, "implicit and trailing");

  // Kana names the block it shares with Hiragana; the whole block moves.
  const LeadBytePermutation kana = permutation_of({"Kana"});
  EXPECT_EQ(kana[0x7D], 0x2B);
  EXPECT_EQ(kana, permutation_of({"Hira"}));
  EXPECT_EQ(kana, permutation_of({"Hira", "Kana"})) << "a block already placed";

  // Ethiopic (Amharic's code) moves its block of six scripts to the front.
  const LeadBytePermutation ethiopic = permutation_of({"Ethi"});
  EXPECT_EQ(ethiopic[0x68], 0x2B);
  expect_range(ethiopic, 0x2B, 0x67, 1, "the scripts before it");
  EXPECT_EQ(ethiopic, permutation_of({"Syrc"}));

  EXPECT_EQ(permutation_of({"Latn", "Latn"}), permutation_of({"Latn"}));
  EXPECT_EQ(permutation_of({"Latn"}), identity()) << "Latin already opens the scripts";

  // A special group named moves behind the specials not named.
  const LeadBytePermutation space = permutation_of({"space"});
  EXPECT_EQ(space[0x05], 0x03) << "punctuation first";
  EXPECT_EQ(space[0x0C], 0x0A) << "symbols";
  EXPECT_EQ(space[0x12], 0x10) << "digits";
  EXPECT_EQ(space[0x03], 0x29) << "then space";
  EXPECT_EQ(space[0x2B], 0x2B) << "Latin in place";

  // Every permutation is one: no two lead bytes share an image.
  for (const LeadBytePermutation& p : {cyrillic, greek_latin, latin_last, kana, ethiopic, space}) {
    std::vector<bool> hit(256, false);
    for (std::uint8_t image : p) {
      EXPECT_FALSE(hit[image]);
      hit[image] = true;
    }
  }
}

}  // namespace
}  // namespace nilvo::farnesk
