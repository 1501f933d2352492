// The base and fold tables: validation of hand-made bytes, lookups on a tiny
// table (absent page, absent slot, empty run, the high section) and facts of
// the embedded tables, which also proves that they validate.

#include "farnesk/src/table/table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nilvo::farnesk {
namespace {

// Overwrites four bytes in little-endian order: 0x01020304 is stored as 04 03 02 01. The bytes
// must already exist, since the string is not grown here; add32 is the variant that appends.
void put32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}
void add32(std::string& out, std::uint32_t v) {
  out.resize(out.size() + 4);
  // The size is read after the resize, so size minus 4 is the start of the new bytes.
  put32(out, out.size() - 4, v);
}
void add64(std::string& out, std::uint64_t v) {
  // The low half goes first, which makes the pair one little-endian 64-bit value.
  add32(out, static_cast<std::uint32_t>(v));
  add32(out, static_cast<std::uint32_t>(v >> 32));
}

// One group record before it is serialized. The parsed table gives the fields back as
// first_primary, begins_block and name.
struct Group {
  std::uint32_t first;
  bool begins;
  std::string name;
};

// A base table: one page for U+0040..U+007F whose slots are given by code
// point offset, the elements, the high entries and the groups.
std::string base_bytes(const std::vector<std::pair<unsigned, std::uint32_t>>& slots, const std::vector<std::uint64_t>& elements,
                       const std::vector<std::pair<std::uint32_t, std::uint32_t>>& high, const std::vector<Group>& groups) {
  // 8240 bytes are a 48-byte header and the page index of 4096 entries at 2 bytes each. The page,
  // elements, high entries and groups are appended in that order, and the tests that cut or patch
  // the bytes compute their offsets from it.
  std::string out(8240, '\0');
  out.replace(0, 4, "FNKB");
  put32(out, 4, 1);
  // The replacement has exactly 12 characters for 12 bytes, so the fields behind it keep their
  // offsets.
  out.replace(8, 12, "0123456789ab");
  // The page count; the helper always writes a single page.
  put32(out, 20, 1);
  put32(out, 24, static_cast<std::uint32_t>(elements.size()));
  put32(out, 28, static_cast<std::uint32_t>(high.size()));
  put32(out, 32, static_cast<std::uint32_t>(groups.size()));
  put32(out, 36, 0xE0000000);
  // Each index entry stands for 64 code points, and 0xFFFF means the range has no page. 4096
  // entries reach up to U+3FFFF; code points above that need the high section.
  for (std::size_t i = 0; i < 4096; ++i) {
    out[48 + 2 * i] = static_cast<char>(0xFF);
    out[49 + 2 * i] = static_cast<char>(0xFF);
  }
  out[48 + 2] = 0;  // range 1 (U+0040..U+007F) is page 0
  out[49 + 2] = 0;
  // 64 slots of 4 bytes make the page 256 bytes long. A slot holds the index of the first element
  // shifted left by 5, with the element count in the low 5 bits; 0xFFFFFFFF marks a code point
  // without an entry.
  std::vector<std::uint32_t> page(64, 0xFFFFFFFF);
  for (auto [offset, slot] : slots) page[offset] = slot;
  for (std::uint32_t slot : page) add32(out, slot);
  for (std::uint64_t e : elements) add64(out, e);
  for (auto [cp, slot] : high) {
    add32(out, cp);
    add32(out, slot);
  }
  for (const Group& g : groups) {
    // A record is 4 bytes of primary, 1 flag byte, 1 length byte and then the name, so the name
    // starts 6 bytes in and can't be longer than 255 bytes.
    add32(out, g.first);
    out += static_cast<char>(g.begins ? 1 : 0);
    out += static_cast<char>(g.name.size());
    out += g.name;
  }
  return out;
}

// A 12-byte header of magic, version and pair count, followed by 8 bytes for each pair.
std::string fold_bytes(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
  std::string out = "FNKF";
  add32(out, 1);
  add32(out, static_cast<std::uint32_t>(pairs.size()));
  for (auto [cp, folded] : pairs) {
    add32(out, cp);
    add32(out, folded);
  }
  return out;
}

// Returns "valid" or the error's text, so accepted and rejected bytes go through the same
// comparison.
std::string base_fault(std::string_view bytes) {
  std::expected<BaseTable, CollatorError> table = parse_base_table(bytes);
  return table ? "valid" : table.error().debug_text();
}

std::string fold_fault(std::string_view bytes) {
  std::expected<FoldTable, CollatorError> table = parse_fold_table(bytes);
  return table ? "valid" : table.error().debug_text();
}

std::vector<std::uint64_t> elements_of(const BaseTable& table, std::uint32_t cp) {
  std::optional<ElementRun> run = base_elements(table, cp);
  // The marker keeps a code point without an entry apart from one whose run is empty, which
  // returns an empty vector.
  if (!run) return {0xDEAD};  // no entry at all
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < run->size(); ++i) out.push_back((*run)[i]);
  return out;
}

const std::vector<Group> two_groups = {{0x03000000, true, "space"}, {0x2A000000, true, "Latn"}};

TEST(BaseTable, ValidationReportsTheFirstFailedCheck) {
  // The smallest useful table: U+0041 has the run that starts at element 0 and is 1 long. The
  // broken variants below are mostly copies of it with one thing changed, so that the reported
  // fault can come from that change alone.
  const std::string good = base_bytes({{1, 0 << 5 | 1}}, {0x2B00000005000500}, {}, two_groups);
  ASSERT_EQ(base_fault(good), "valid");

  std::string bad_magic = good;
  bad_magic[3] = 'X';
  std::string version_2 = good;
  put32(version_2, 4, 2);
  // The body is the page, one element and no high entry: cut one byte of the element.
  const std::string short_body = good.substr(0, 8240 + 256 + 8 - 1);
  // Cuts exactly where the groups begin: the body is complete, but the two groups the header
  // declares are absent.
  const std::string no_groups = good.substr(0, 8240 + 256 + 8);
  // Keeps the 6 leading bytes of the first record and 3 of the 5 letters of "space", so the
  // declared length runs past the end.
  const std::string short_name = good.substr(0, 8240 + 256 + 8 + 6 + 3);
  std::string bad_name = good;
  // Hits the first byte of the first name; 0xFF can't occur in UTF-8.
  bad_name[8240 + 256 + 8 + 6] = static_cast<char>(0xFF);
  std::string page_past_end = good;
  page_past_end[48] = 1;  // page 1 of 1
  std::string slot_past_end = good;
  put32(slot_past_end, 8240 + 4, 0 << 5 | 2);  // two elements where one is stored
  // The slot starts at element 1 where element 0 is the last one, so high entries are held to the
  // same bound as page slots.
  const std::string high_past_end = base_bytes({}, {0}, {{0xE0001, 1 << 5 | 1}}, {});
  // Both slots are valid, start 0 and count 1, which leaves the descending code points as the only
  // fault.
  const std::string high_unsorted = base_bytes({}, {0}, {{0xE0020, 1}, {0xE0001, 1}}, {});

  struct Case {
    std::string_view name;
    std::string bytes;
    std::string_view fault;
  };
  // The first case is one byte short of the header and page index together; the parser treats the
  // index as part of the header and reports both with one text.
  const Case cases[] = {
      {"8239 bytes", good.substr(0, 8239), R"(Data("base table: bad magic or truncated header"))"},
      {"bad magic", bad_magic, R"(Data("base table: bad magic or truncated header"))"},
      {"version 2", version_2, R"(Data("base table: unsupported version"))"},
      {"a byte short of the body", short_body, R"(Data("base table: truncated body"))"},
      {"no group bytes", no_groups, R"(Data("base table: truncated groups section"))"},
      {"a name cut short", short_name, R"(Data("base table: truncated group name"))"},
      {"a name not UTF-8", bad_name, R"(Data("base table: group name is not UTF-8"))"},
      {"page index past the pages", page_past_end, R"(Data("base table: page index out of range"))"},
      {"slot past the elements", slot_past_end, R"(Data("base table: slot out of range"))"},
      {"high slot past the elements", high_past_end, R"(Data("base table: slot out of range"))"},
      {"high entries out of order", high_unsorted, R"(Data("base table: high code point section out of order"))"},
  };
  for (const Case& c : cases) EXPECT_EQ(base_fault(c.bytes), c.fault) << c.name;

  // A huge declared body is measured in 64 bits, never wrapped.
  std::string huge = good;
  // At 256 bytes a page and 8 an element these counts declare about 1.1 trillion bytes, far beyond
  // what 32 bits hold.
  put32(huge, 20, 0xFFFFFFFF);
  put32(huge, 24, 0xFFFFFFFF);
  EXPECT_EQ(base_fault(huge), R"(Data("base table: truncated body"))");
  // So is a group count no bytes could hold.
  std::string many_groups = good;
  // A record takes at least 6 bytes and only two are present, so the section must be reported as
  // cut short.
  put32(many_groups, 32, 0xFFFFFFFF);
  EXPECT_EQ(base_fault(many_groups), R"(Data("base table: truncated groups section"))");
}

TEST(BaseTable, LookupsOnATinyTable) {
  // U+0041 takes elements 0 and 1, U+0042 has start 2 and count 0, U+0043 takes element 0 again,
  // and the high entry U+E0001 takes element 2, the zero element.
  const std::string bytes = base_bytes({{1, 0 << 5 | 2}, {2, 2 << 5 | 0}, {3, 0 << 5 | 1}},
                                       {0x2B00000005000500, 0x0000000088000500, 0}, {{0xE0001, 2 << 5 | 1}},
                                       two_groups);
  std::expected<BaseTable, CollatorError> table = parse_base_table(bytes);
  ASSERT_TRUE(table.has_value()) << table.error().debug_text();
  EXPECT_EQ(table->implicit_base, 0xE0000000u);
  ASSERT_EQ(table->groups.size(), 2u);
  EXPECT_EQ(table->groups[1].name, "Latn");
  EXPECT_EQ(table->groups[1].first_primary, 0x2A000000u);
  EXPECT_TRUE(table->groups[1].begins_block);

  EXPECT_EQ(elements_of(*table, 0x41), (std::vector<std::uint64_t>{0x2B00000005000500, 0x0000000088000500}));
  EXPECT_EQ(elements_of(*table, 0x42), std::vector<std::uint64_t>{}) << "a run of zero elements";
  EXPECT_EQ(elements_of(*table, 0x43), std::vector<std::uint64_t>{0x2B00000005000500}) << "runs share elements";
  EXPECT_EQ(elements_of(*table, 0x40), std::vector<std::uint64_t>{0xDEAD}) << "slot 0xFFFFFFFF";
  EXPECT_EQ(elements_of(*table, 0x20), std::vector<std::uint64_t>{0xDEAD}) << "page index 0xFFFF";
  // The last code point the page index covers: 4096 times 64 is 0x40000.
  EXPECT_EQ(elements_of(*table, 0x3FFFF), std::vector<std::uint64_t>{0xDEAD});
  EXPECT_EQ(elements_of(*table, 0xE0001), std::vector<std::uint64_t>{0}) << "the high section";
  // One below the stored high entry: the high section must match exactly and not settle for a
  // neighbour.
  EXPECT_EQ(elements_of(*table, 0xE0000), std::vector<std::uint64_t>{0xDEAD});
  EXPECT_EQ(elements_of(*table, 0x10FFFF), std::vector<std::uint64_t>{0xDEAD});
  // Far outside Unicode, yet a lookup must answer with no entry instead of failing.
  EXPECT_EQ(elements_of(*table, 0xFFFFFFFF), std::vector<std::uint64_t>{0xDEAD});
}

TEST(FoldTable, ValidationAndLookup) {
  // The pair for U+0100 folds to a surrogate. The parser accepts it, and the lookup ignores it
  // later.
  const std::string good = fold_bytes({{0x41, 0x61}, {0x100, 0xD800}, {0x1E9E, 0xDF}});
  std::string version_2 = good;
  put32(version_2, 4, 2);
  // 11 bytes are one short of the fold header.
  EXPECT_EQ(fold_fault(good.substr(0, 11)), R"(Data("fold table: bad magic or truncated header"))");
  EXPECT_EQ(fold_fault("FNKX" + good.substr(4)), R"(Data("fold table: bad magic or truncated header"))");
  EXPECT_EQ(fold_fault(version_2), R"(Data("fold table: unsupported version"))");
  EXPECT_EQ(fold_fault(good.substr(0, good.size() - 1)), R"(Data("fold table: truncated body"))");
  EXPECT_EQ(fold_fault(good + "trailing bytes are ignored"), "valid");

  std::expected<FoldTable, CollatorError> table = parse_fold_table(good);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(fold_code_point(*table, 0x41), 0x61u);
  EXPECT_EQ(fold_code_point(*table, 0x1E9E), 0xDFu);
  EXPECT_EQ(fold_code_point(*table, 0x100), 0x100u) << "a fold to a surrogate is no fold";
  // A code point without a pair folds to itself, so callers need no separate check for a missing
  // entry.
  EXPECT_EQ(fold_code_point(*table, 0x42), 0x42u);
  EXPECT_EQ(fold_code_point(*table, 0), 0u);
}

TEST(EmbeddedTables, HoldTheRootOrderAndTheGroups) {
  const BaseTable& base = load_collation_base();
  struct Case {
    std::uint32_t cp;
    std::vector<std::uint64_t> elements;
  };
  // An ignorable code point such as U+0000 has a run of one zero element. Ideographs, Hangul
  // syllables and surrogates have no entry at all, hence the 0xDEAD marker in their rows.
  const Case cases[] = {
      {0x0000, {0}},
      {0x00AD, {0}},
      {0xE0001, {0}},
      {0xE01EF, {0}},
      {'a', {0x2B00000005000500}},
      {'A', {0x2B00000005009C00}},
      {0x00E9, {0x3300000005000500, 0x0000000088000500}},
      {0x0301, {0x0000000088000500}},
      {0xFFFE, {0x0200000005000500}},
      {0xFFFF, {0xEFFF000005000500}},
      {0xFFFD, {0xEFFD000005000500}},
      // A radical keeps the weight of its ideograph, as the element stream
      // computes it (U+4E00: 0xE0067202), with its own tertiary.
      {0x2F00, {0xE006720205001000}},
      {0x4E00, {0xDEAD}},
      {0xAC00, {0xDEAD}},
      {0x30000, {0xDEAD}},
      {0xD800, {0xDEAD}},
      {0xDFFF, {0xDEAD}},
      {0x10FFFF, {0xDEAD}},
  };
  for (const Case& c : cases) EXPECT_EQ(elements_of(base, c.cp), c.elements) << std::hex << "U+" << c.cp;

  std::size_t longest = 0;
  std::uint32_t longest_cp = 0;
  // Walks the whole Unicode range, surrogates included. The comparison is strict, so longest_cp
  // ends up as the lowest code point with a run of the greatest length.
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp)
    if (std::optional<ElementRun> run = base_elements(base, cp); run && run->size() > longest) {
      longest = run->size();
      longest_cp = cp;
    }
  EXPECT_EQ(longest, 18u);
  EXPECT_EQ(longest_cp, 0xFDFAu);

  EXPECT_EQ(base.implicit_base, 0xE0000000u);
  ASSERT_EQ(base.groups.size(), 175u);
  EXPECT_EQ(base.groups.front().name, "space");
  EXPECT_EQ(base.groups[5].name, "Latn");
  EXPECT_EQ(base.groups.back().name, "Hani");
  // Less-or-equal, because neighbouring groups may share a first primary; a group may not start
  // below the one before it.
  for (std::size_t i = 1; i < base.groups.size(); ++i)
    EXPECT_LE(base.groups[i - 1].first_primary, base.groups[i].first_primary) << base.groups[i].name;
}

TEST(EmbeddedTables, FoldSimpleCase) {
  const FoldTable& fold = load_collation_fold();
  EXPECT_EQ(fold.count, 1512u);
  // U+0061 and U+0130 come back unchanged, U+1E9E and U+13F8 fold to lower numbers, and U+10400
  // lies beyond 16 bits.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0x41, 0x61}, {0x1E9E, 0xDF}, {0xB5, 0x3BC}, {0x13F8, 0x13F0}, {0x61, 0x61}, {0x130, 0x130}, {0x10400, 0x10428},
  };
  for (auto [cp, folded] : cases) EXPECT_EQ(fold_code_point(fold, cp), folded) << std::hex << cp;
}

}  // namespace
}  // namespace nilvo::farnesk
