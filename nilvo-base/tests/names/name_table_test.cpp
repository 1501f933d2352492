#include "nilvo-base/src/names/name_memo.hpp"
#include "nilvo-base/src/names/names.hpp"

#include "nilvo-base/tests/hash/colliding_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

TEST(NameTable, PositionsFollowFirstSightAndNeverChange) {
  nilvo::NameTable table = nilvo::name_table_new();
  EXPECT_TRUE(table.names.empty());
  EXPECT_EQ(nilvo::name_table_lookup(table, "a"), std::nullopt);

  EXPECT_EQ(nilvo::name_table_intern(table, "div"), 0u);
  EXPECT_EQ(nilvo::name_table_intern(table, "span"), 1u);
  EXPECT_EQ(nilvo::name_table_intern(table, "div"), 0u);
  EXPECT_EQ(nilvo::name_table_intern(table, ""), 2u);  // the empty name is a name
  EXPECT_EQ(nilvo::name_table_intern(table, "Div"), 3u);
  EXPECT_EQ(table.names, (std::vector<std::string>{"div", "span", "", "Div"}));

  // Many later names (forcing rehashes and vector growth) leave earlier positions alone.
  for (int i = 0; i < 5000; ++i) nilvo::name_table_intern(table, "n" + std::to_string(i));
  EXPECT_EQ(nilvo::name_table_lookup(table, "div"), 0u);
  EXPECT_EQ(nilvo::name_table_lookup(table, "span"), 1u);
  EXPECT_EQ(nilvo::name_table_lookup(table, ""), 2u);
  EXPECT_EQ(nilvo::name_table_lookup(table, "n4999"), 5003u);
  ASSERT_EQ(table.names.size(), 5004u);
  for (std::uint32_t i = 0; i < table.names.size(); ++i) {
    ASSERT_EQ(nilvo::name_table_lookup(table, table.names[i]), i);
  }
}

TEST(NameTable, LookupNeverAdds) {
  nilvo::NameTable table = nilvo::name_table_new();
  nilvo::name_table_intern(table, "x");
  EXPECT_EQ(nilvo::name_table_lookup(table, "y"), std::nullopt);
  EXPECT_EQ(nilvo::name_table_lookup(table, "x\0"), 0u);  // a C string: the NUL is not part of it
  EXPECT_EQ(nilvo::name_table_lookup(table, std::string("x\0", 2)), std::nullopt);
  EXPECT_EQ(table.names.size(), 1u);
  EXPECT_EQ(table.index.size(), 1u);
  EXPECT_EQ(nilvo::name_table_intern(table, "y"), 1u);
}

namespace nilvo {
namespace {

// Names come from documents: ones that std::hash sends to one value must still
// spread over the index, or interning them turns quadratic.
TEST(NameTable, NamesCollidingUnderTheStandardHashSpread) {
  const std::vector<std::string> keys = nilvo::testing::colliding_keys(2048);
  NameTable table = name_table_new();
  for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(name_table_intern(table, keys[i]), i);
  // All on one run of slots, a lookup would walk about 2048 of them.
  EXPECT_LT(table.index.longest_probe(), 64u);
  EXPECT_EQ(name_table_lookup(table, keys[1234]), 1234u);
}

// The remembered lookup answers as the plain one for each owner in turn, and
// never keeps an answer for owner 0, whose table may change between calls.
TEST(NameTable, RememberedLookupsAnswerForTheirOwnOwner) {
  NameTable first = name_table_new();
  NameTable second = name_table_new();
  for (std::string_view name : {"a", "b"}) name_table_intern(first, name);
  for (std::string_view name : {"b", "c", "a"}) name_table_intern(second, name);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(name_table_lookup_remembered(first, 11, "a"), 0u);
    EXPECT_EQ(name_table_lookup_remembered(first, 11, "a"), 0u);
    EXPECT_EQ(name_table_lookup_remembered(second, 12, "a"), 2u);
    EXPECT_EQ(name_table_lookup_remembered(first, 11, "c"), std::nullopt);
    EXPECT_EQ(name_table_lookup_remembered(second, 12, "c"), 1u);
  }
  // Asks in an order that keeps evicting the memo's entries, a name of one
  // table asked of the other among them: each answer is the plain lookup's.
  const NameTable* tables[] = {&first, &second};
  const std::string_view asked[] = {"a", "b", "c", "", "ab"};
  std::uint32_t state = 7;
  for (int i = 0; i < 200; ++i) {
    state = state * 1103515245u + 12345u;
    const std::size_t which = (state >> 8) % 2;
    const std::string_view text = asked[(state >> 16) % 5];
    EXPECT_EQ(name_table_lookup_remembered(*tables[which], 11 + which, text), name_table_lookup(*tables[which], text))
        << i << " " << which << " " << text;
  }
  NameTable growing = name_table_new();
  EXPECT_EQ(name_table_lookup_remembered(growing, 0, "z"), std::nullopt);
  name_table_intern(growing, "z");
  EXPECT_EQ(name_table_lookup_remembered(growing, 0, "z"), 0u);
}

}  // namespace
}  // namespace nilvo
