// The weighted build of JSON tailorings: anchors and insertions of tie
// groups, secondary steps within a group, precomposed forms, equivalents,
// derived letters, digraphs with their letter sets and decompositions, and
// the build's errors.

#include "farnesk/src/registry/registry.hpp"
#include "farnesk/src/weighted/weighted.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace nilvo::farnesk {
namespace {

// Reading and building fail with the same error type, so a caller sees either fault the same way
// and need not know which step refused the text.
std::expected<WeightedTable, TailoringError> build_text(std::string_view json) {
  std::expected<JsonTailoring, TailoringError> t = parse_json_tailoring(json);
  if (!t) return std::unexpected(std::move(t.error()));
  return build_weighted_table(*t, load_collation_base(), load_collation_fold());
}

// The file must be an embedded tailoring in JSON, because its text goes to the JSON reader
// whatever its name.
std::expected<WeightedTable, TailoringError> build_embedded(std::string_view file) {
  return build_text(embedded_tailoring(file)->text);
}

// Supplies locale and tier, so the argument must start with the alphabet and carry neither braces
// nor a comma at its ends.
std::string fault_of(std::string_view alphabet_and_more) {
  std::expected<WeightedTable, TailoringError> table =
      build_text(R"({"locale":"x","tier":"perfect",)" + std::string(alphabet_and_more) + "}");
  return table ? "built" : table.error().debug_text();
}

// Binary search needs the set in ascending order; a letter set built unsorted would make these
// checks fail or miss letters.
bool contains(const std::vector<char32_t>& set, char32_t c) { return std::binary_search(set.begin(), set.end(), c); }

TEST(WeightedTable, CzechDigraph) {
  std::expected<WeightedTable, TailoringError> cs = build_embedded("cs.json");
  ASSERT_TRUE(cs.has_value()) << cs.error().debug_text();
  // An element holds the primary in its upper 32 bits, then 16 bits of secondary and 16 of
  // tertiary: here 0x2F000000, 0x0500 and 0x0500.
  EXPECT_EQ(cs->elements.at('c'), 0x2F00000005000500u) << "anchored";
  EXPECT_EQ(cs->elements.at('h'), 0x3900000005000500u);
  ASSERT_EQ(cs->digraphs.size(), 1u);
  EXPECT_EQ(cs->digraphs[0].element, 0x3A04000005000500u) << "between h and i (0x3B)";
  EXPECT_EQ(cs->digraphs[0].case_patterns, 15);
  // Marked forms of c that are not in the Czech alphabet still begin the digraph, so the sets hold
  // more than the two letters of the rule.
  for (char32_t c : {U'c', U'ç', U'ć', U'ĉ', U'ċ'}) EXPECT_TRUE(contains(cs->first_letters, c)) << std::hex << static_cast<std::uint32_t>(c);
  EXPECT_FALSE(contains(cs->first_letters, U'č')) << "a letter of its own: čh is no ch";
  for (char32_t c : {U'h', U'ĥ', U'ȟ', U'ḣ', U'ḥ', U'ḧ', U'ḩ', U'ḫ', U'ẖ'}) EXPECT_TRUE(contains(cs->second_letters, c));
  EXPECT_FALSE(contains(cs->first_letters, U'Č')) << "keys are folded";
  EXPECT_TRUE(std::is_sorted(cs->decompositions.begin(), cs->decompositions.end(),
                             [](const MarkDecomposition& a, const MarkDecomposition& b) { return a.key < b.key; }));
  // č: an anchor? No: c plus a caron, so it is inserted after c.
  EXPECT_EQ(cs->elements.at(U'č'), 0x3004000005000500u);
}

TEST(WeightedTable, GroupsPrecomposedEquivalentsAndDerived) {
  std::expected<WeightedTable, TailoringError> vo = build_text(
      R"({"locale":"vo","tier":"perfect","alphabet":[["a","ä"],"b"]})");
  ASSERT_TRUE(vo.has_value()) << vo.error().debug_text();
  EXPECT_EQ(vo->elements.at('a'), 0x2B00000005000500u);
  // The primary 0x2B000000 is that of a, so ä differs from it only from the second level on, where
  // 0x0500 becomes 0x0604.
  EXPECT_EQ(vo->elements.at(U'ä'), 0x2B00000006040500u) << "the first member's primary, a secondary step";

  std::expected<WeightedTable, TailoringError> sh = build_embedded("sh.json");
  ASSERT_TRUE(sh.has_value()) << sh.error().debug_text();
  const std::uint64_t dz = std::find_if(sh->digraphs.begin(), sh->digraphs.end(), [](const DigraphEntry& d) {
                             return d.first == 'd' && d.second == U'ž';
                           })->element;
  // The mask clears the upper byte of the tertiary and the OR sets it anew; the digraph's primary,
  // secondary and lowest byte stay. The three forms thus differ in that byte alone and sort ǆ
  // (0x07), ǅ (0x47), Ǆ (0x87).
  EXPECT_EQ(sh->elements.at(U'Ǆ'), (dz & ~0xFF00ull) | 0x8700);
  EXPECT_EQ(sh->elements.at(U'ǅ'), (dz & ~0xFF00ull) | 0x4700);
  EXPECT_EQ(sh->elements.at(U'ǆ'), (dz & ~0xFF00ull) | 0x0700);

  std::expected<WeightedTable, TailoringError> ro = build_embedded("ro.json");
  ASSERT_TRUE(ro.has_value()) << ro.error().debug_text();
  EXPECT_EQ(ro->elements.at(U'ş'), ro->elements.at(U'ș')) << "an equivalent takes exactly the element";

  std::expected<WeightedTable, TailoringError> pl = build_embedded("pl.json");
  ASSERT_TRUE(pl.has_value()) << pl.error().debug_text();
  EXPECT_EQ(pl->elements.at(U'ą'), 0x2C04000005000500u);
  EXPECT_EQ(pl->elements.at(U'ś'), 0x5004000005000500u);
  EXPECT_EQ(pl->elements.at(U'Ṥ'), 0x500400009C009C00u) << "ś's primary, the dot's secondary, its own tertiary";
}

TEST(WeightedTable, Errors) {
  struct Case {
    std::string body;
    std::string_view fault;
  };
  std::string group_127 = R"("alphabet":[[)";
  std::string group_128;
  // One loop fills both strings: members 0 to 126 go to group_127, and group_128 gets only the
  // last, with its comma.
  for (int i = 0; i < 128; ++i) {
    std::string member;
    append_utf8(member, 0xE000 + i);
    (i < 127 ? group_127 : group_128) += (i ? ",\"" : "\"") + member + "\"";
  }
  // This must come before group_127 is closed on the next line, or the 128th member would land
  // behind the brackets.
  group_128 = group_127 + group_128 + "]]";
  group_127 += "]]";
  // Several cases pair a fault with a near miss that builds. The tie group b, cd has no c, so the
  // key "cd" is refused; with c as a member it passes. A digraph set is ambiguous when a letter
  // can both begin and end a digraph, as c does in ch and hc, or l in ll. substr(12) drops the 12
  // characters of "alphabet":[ so that the group can follow "a", which gives it an anchor.
  const Case cases[] = {
      {R"("alphabet":["a","abc"])", R"(Malformed("alphabet entry \"abc\" has more than two codepoints"))"},
      {R"("alphabet":["a",""])", R"(Malformed("alphabet entry \"\" has more than two codepoints"))"},
      {R"("alphabet":["d","z"],"digraphs":[["d","z"]])", R"(Malformed("digraph [d, z] has no matching alphabet entry"))"},
      {R"("alphabet":["c","h","ch","hc"],"digraphs":[["c","h"],["h","c"]])", "AmbiguousDigraphs { cp: 'c' }"},
      {R"("alphabet":["l","ll"],"digraphs":[["l","l"]])", "AmbiguousDigraphs { cp: 'l' }"},
      {R"("alphabet":["a"],"precomposed":{"a":["x"],"b":["y"]})", "built"},  // b is no member: ignored
      {R"("alphabet":["a","ch"],"precomposed":{"ch":["x"]})", "built"},
      {R"("alphabet":["a"],"equivalents":{"a":["x"]})", "built"},
      {R"("alphabet":["a",["b","cd"]],"equivalents":{"cd":["x"]})",
       R"(Malformed("equivalents key \"cd\" is not a single-codepoint alphabet member"))"},
      {R"("alphabet":["a",["c","cd"]],"equivalents":{"cd":["x"]})", "built"},  // its first code point is a member
      {R"("alphabet":["a"],"derived":{"x":["q","̇"]})",
       R"(Malformed("derived member \"q\" is not a single-codepoint alphabet member"))"},
      {R"("alphabet":["a"],"derived":{"x":["a","\uE000"]})", R"(Malformed("derived mark '\\u{e000}' has no base secondary"))"},
      {R"("alphabet":["a"],"derived":{"x":["a","̇"]})", "built"},
      {R"("alphabet":["a"],"decompositions":{"x":["a","‎"]})",
       R"(Malformed("decomposition mark '\\u{200e}' has no base secondary"))"},
      {R"("alphabet":["a"],"reorder":["Hani"])", R"(UnsupportedReorderGroup { name: "Hani" })"},
      {group_127, "UnanchoredInsertion"},  // private-use members have no base elements
      {R"("alphabet":["a",)" + group_127.substr(12), "built"},
      {R"("alphabet":["a",)" + group_128.substr(12), "SecondaryGapExhausted { anchor: 1280 }"},
  };
  for (const Case& c : cases) EXPECT_EQ(fault_of(c.body), c.fault) << c.body.substr(0, 60);

  std::expected<WeightedTable, TailoringError> full = build_text(R"({"locale":"x","tier":"perfect",)" +
                                                                 std::string(R"("alphabet":["a",)") +
                                                                 group_127.substr(12) + "}");
  ASSERT_TRUE(full.has_value());
  // The first member keeps the secondary 0x0500 and 126 follow it. From 0x0604 in steps of 2 the
  // last gets 4 + 125 * 2 = 254, or 0x06FE. One more has no room, hence the fault above with
  // anchor 1280 = 0x0500.
  EXPECT_EQ(secondary_of(full->elements.at(0xE000 + 126)), 6 * 256 + 254) << "the last member";
}

// Data integrity: every embedded JSON tailoring builds.
TEST(WeightedTable, EveryEmbeddedJsonTailoringBuilds) {
  std::size_t built = 0;
  // The loop goes over registry keys, not files, so a file named by several keys is built and
  // counted once for each.
  for (const RegistryEntry& entry : tailoring_registry()) {
    if (!entry.target.ends_with(".json")) continue;
    std::expected<WeightedTable, TailoringError> table = build_embedded(entry.target);
    EXPECT_TRUE(table.has_value()) << entry.target << ": " << table.error().debug_text();
    built += table.has_value();
  }
  // 69 files with one key each and sh.json with four make 73. A new key for a JSON file changes
  // this number even when no file is added.
  EXPECT_EQ(built, 73u) << "70 files, sh.json named by four keys";
}

}  // namespace
}  // namespace nilvo::farnesk
