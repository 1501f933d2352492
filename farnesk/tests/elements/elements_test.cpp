// The element stream: root elements forward and a tergo, implicit elements,
// digraphs with their case spellings and accented letters, the fold step of
// weighted tables, and permuted base elements.

#include "farnesk/src/elements/elements.hpp"
#include "farnesk/src/registry/registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::farnesk {
namespace {

using Elements = std::vector<std::uint64_t>;

// Drains the iterator until it yields nullopt and returns the elements in the order read. With
// forward false the text is walked from its end, so the expected lists below are the forward lists
// reversed, a letter's accent ahead of the letter.
Elements stream(const ElementTableView& view, std::string_view text, bool forward = true) {
  ElementIter iter(view, load_collation_base(), text, forward);
  Elements out;
  while (std::optional<std::uint64_t> e = collation_elements(iter)) out.push_back(*e);
  return out;
}

// Builds the table for tailorings written inline. The checks are EXPECT because an ASSERT macro
// returns void and can't stand in a function with a result. Calling error() in the message is
// valid because gtest evaluates the streamed part when the check has failed.
WeightedTable weighted(std::string_view json) {
  std::expected<JsonTailoring, TailoringError> t = parse_json_tailoring(json);
  EXPECT_TRUE(t.has_value());
  std::expected<WeightedTable, TailoringError> table = build_weighted_table(*t, load_collation_base(), load_collation_fold());
  EXPECT_TRUE(table.has_value()) << table.error().debug_text();
  // *table is an lvalue, so without the move the whole table would be copied out of the expected.
  return std::move(*table);
}

TEST(ElementIter, RootOrder) {
  // An empty table stores no element of its own, so the lookups below are answered from the base
  // table or computed as implicit elements.
  const OrderedTable root;
  const ElementTableView view = table_view(root);
  EXPECT_EQ(stream(view, "a"), Elements{0x2B00000005000500});
  EXPECT_EQ(stream(view, "\xC3\xA1"), (Elements{0x2B00000005000500, 0x0000000088000500}));
  EXPECT_EQ(stream(view, "\xC3\xA1", false), (Elements{0x0000000088000500, 0x2B00000005000500}));
  EXPECT_EQ(stream(view, "ab", false), (Elements{0x2D00000005000500, 0x2B00000005000500}));
  // The four implicit values fit one split of the code point: lead byte 0xE0 + (cp >> 19), then 2
  // plus the next 7 bits, 2 plus the next 7, and 2 plus the low 5. U+4E00 gives 0, 4, 112, 0 and
  // so E0 06 72 02; U+10FFFF gives 2, 15, 127, 31 and so E2 11 81 21.
  EXPECT_EQ(stream(view, "\xE4\xB8\x80"), Elements{0xE006720205000500}) << "U+4E00, implicit";
  EXPECT_EQ(stream(view, "\xEA\xB0\x80"), Elements{0xE00C620205000500}) << "U+AC00";
  EXPECT_EQ(stream(view, "\xF0\xA0\x80\x80"), Elements{0xE022020205000500}) << "U+20000";
  EXPECT_EQ(stream(view, "\xF4\x8F\xBF\xBF"), Elements{0xE211812105000500}) << "U+10FFFF";
  // The explicit length keeps the NUL in the view; built from the bare literal it would be empty.
  // U+0000 still yields one element, the zero one, where empty text yields none.
  EXPECT_EQ(stream(view, std::string_view("\0", 1)), Elements{0});
  EXPECT_EQ(stream(view, "\xEF\xB7\xBA").size(), 18u) << "U+FDFA";
  EXPECT_EQ(stream(view, ""), Elements{});
  // Invalid bytes read as U+FFFD either way.
  EXPECT_EQ(stream(view, "a\xE4", false), stream(view, "a\xEF\xBF\xBD", false));
  // Two stray continuation bytes become two replacement characters, one per byte, not a single
  // merged one.
  EXPECT_EQ(stream(view, "\x80\x80"), stream(view, "\xEF\xBF\xBD\xEF\xBF\xBD"));
}

TEST(ElementIter, CzechDigraphs) {
  std::expected<JsonTailoring, TailoringError> t = parse_json_tailoring(embedded_tailoring("cs.json")->text);
  std::expected<WeightedTable, TailoringError> cs = build_weighted_table(*t, load_collation_base(), load_collation_fold());
  ASSERT_TRUE(cs.has_value());
  // A weighted view also takes the fold table, through which an upper case letter missing from the
  // table finds its lower case entry. The ordered views further down are made without it.
  const ElementTableView view = table_view(*cs, load_collation_fold());
  // The h of this table has primary 0x39000000, and the digraph sits just behind it at 0x3A040000.
  const std::uint64_t ch = 0x3A04000005000500;
  EXPECT_EQ(stream(view, "ch"), Elements{ch});
  // The case spellings share primary and secondary and differ in the tertiary alone: ch 0x0500, cH
  // 0x4300, Ch 0x4500, CH 0x8500.
  EXPECT_EQ(stream(view, "Ch"), Elements{0x3A04000005004500});
  EXPECT_EQ(stream(view, "cH"), Elements{0x3A04000005004300});
  EXPECT_EQ(stream(view, "CH"), Elements{0x3A04000005008500});
  EXPECT_EQ(stream(view, "\xC4\x87h"), (Elements{ch, 0x0000000088000500})) << "ć, h: ch and the acute";
  EXPECT_EQ(stream(view, "\xC4\x87h", false), (Elements{0x0000000088000500, ch}));
  // The ć above pairs with h because it is a c element plus an acute. Here č has an element of its
  // own, 0x3004, so nothing is left for h to pair with.
  EXPECT_EQ(stream(view, "\xC4\x8Dh"), (Elements{0x3004000005000500, 0x3900000005000500})) << "č is a letter";
  EXPECT_EQ(stream(view, "ch", false), Elements{ch});
  EXPECT_EQ(stream(view, "cx"), (Elements{0x2F00000005000500, 0x5900000005000500})) << "x pushed back";
  EXPECT_EQ(stream(view, "c"), Elements{0x2F00000005000500}) << "a digraph letter at the end";
  // Read a tergo, h is where a digraph would begin, and the start of the text must end the search
  // for a c.
  EXPECT_EQ(stream(view, "h", false), Elements{0x3900000005000500});
  EXPECT_EQ(stream(view, "ach"), (Elements{0x2B00000005000500, ch}));
  EXPECT_EQ(stream(view, "ach", false), (Elements{ch, 0x2B00000005000500}));
  // Upper case takes the folded letter's tailored weight: Č from č.
  EXPECT_EQ(stream(view, "\xC4\x8C"), Elements{0x3004000005008500});
}

TEST(ElementIter, DefaultPatternsAndFolding) {
  const WeightedTable table =
      weighted(R"({"locale":"x","tier":"perfect","alphabet":["c","h","ch","l","ł"],"digraphs":[["c","h"]]})");
  const ElementTableView view = table_view(table, load_collation_fold());
  EXPECT_EQ(stream(view, "cH").size(), 2u) << "lU is not among the default patterns";
  EXPECT_EQ(stream(view, "Ch").size(), 1u);
  // Ł is not in the table, ł is: Ł gets ł's element as upper case.
  const std::uint64_t l_stroke = table.elements.at(U'ł');
  // The mask clears bits 8 to 15, the upper byte of the tertiary, and 0x85 takes their place:
  // 0x0500 becomes 0x8500. The ull suffix makes the mask 64 bits wide, so primary and secondary
  // survive.
  EXPECT_EQ(stream(view, "\xC5\x81"), Elements{(l_stroke & ~0xFF00ull) | 0x8500});
}

TEST(ElementIter, OrderedTablesAndPermutedBaseElements) {
  TextTailoring t;
  t.buckets = {{'A', 'a'}, {'B', 'b'}, {0x14C, 0x14D}};
  std::expected<OrderedTable, TailoringError> table = build_ordered_table(t, load_collation_base());
  ASSERT_TRUE(table.has_value());
  const ElementTableView view = table_view(*table);
  EXPECT_EQ(stream(view, "A"), Elements{0x2B00000005009C00}) << "its own stored element";
  // A fold of C to c would have given tertiary 0x8500, as in the weighted tables; 0x9C00 shows
  // that the base entry for C itself was used.
  EXPECT_EQ(stream(view, "C"), Elements{0x2F00000005009C00}) << "from the base table: no fold step";
  // ō, inserted after b, keeps the macron of its base entry after its own element.
  EXPECT_EQ(stream(view, "\xC5\x8D"), (Elements{0x2E04000005000500, 0x00000000A4000500}));
  EXPECT_EQ(stream(view, "\xC5\x8D", false), (Elements{0x00000000A4000500, 0x2E04000005000500}));

  std::expected<TextTailoring, TailoringError> ru = parse_text_tailoring(embedded_tailoring("ru.txt")->text);
  std::expected<OrderedTable, TailoringError> russian = build_ordered_table(*ru, load_collation_base());
  ASSERT_TRUE(russian.has_value());
  const ElementTableView ru_view = table_view(*russian);
  // The reorder list moves Cyrillic's lead byte 0x62 to 0x2B, and this holds for elements fetched
  // from the base table too. Latin makes room by one, which is why a reads 0x2C below instead of
  // 0x2B.
  EXPECT_EQ(stream(ru_view, "\xD1\xA3"), Elements{0x2BEC020005000500}) << "ѣ from the base table, Cyrillic first";
  EXPECT_EQ(stream(ru_view, "\xE4\xB8\x80"), Elements{0xE006720205000500}) << "implicit elements keep their lead byte";
  EXPECT_EQ(stream(ru_view, "a"), Elements{0x2C00000005000500});
}

}  // namespace
}  // namespace nilvo::farnesk
