/*
 * Checks three small helpers on references: splitting a text at its hash sign, finding a field by
 * name, and copying fields into storage of their own. Tables of cases fix what happens with empty,
 * missing and repeated parts.
 */
#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

TEST(SplitAtHash, SplitsAtTheFirstHashOnly) {
  struct Case {
    std::string text;
    std::string document;
    std::optional<std::string> fragment;
  };
  // Nothing after the hash counts as no fragment, so "a#" and "a" give the same result. A second
  // hash belongs to the fragment, as in "doc.xml##id", which yields "#id".
  const std::vector<Case> cases = {
      {"a#b#c", "a", "b#c"},
      {"a#", "a", std::nullopt},
      {"#x", "", "x"},
      {"#", "", std::nullopt},
      {"", "", std::nullopt},
      {"plain.json", "plain.json", std::nullopt},
      {"doc.xml##id", "doc.xml", "#id"},
      {"http://h/p?q=1#sec-2", "http://h/p?q=1", "sec-2"},
  };
  for (const Case& c : cases) {
    const nilvo::ExternalReference r = nilvo::split_at_hash(c.text);
    EXPECT_EQ(r.document, c.document) << c.text;
    EXPECT_EQ(r.fragment, c.fragment) << c.text;
  }
}

TEST(FindNamedEntry, FirstExactNameWins) {
  const std::vector<std::pair<std::string, std::string>> entry = {
      {"author", "Ada"}, {"Year", "1843"}, {"year", "1842"}, {"year", "1999"}, {"title", ""}};
  // The match respects case and length, so "Year", "yea" and "year " are all other names, and the
  // later "1999" is not reached.
  EXPECT_EQ(nilvo::find_named_entry(entry, "year"), "1842");
  EXPECT_EQ(nilvo::find_named_entry(entry, "Year"), "1843");
  EXPECT_EQ(nilvo::find_named_entry(entry, "title"), "");  // present but empty
  EXPECT_EQ(nilvo::find_named_entry(entry, "yea"), std::nullopt);
  EXPECT_EQ(nilvo::find_named_entry(entry, "year "), std::nullopt);
  EXPECT_EQ(nilvo::find_named_entry({}, "year"), std::nullopt);
}

TEST(OwnedReferenceFields, KeepsOrderAndDuplicatesAndOutlivesItsSource) {
  std::vector<std::pair<std::string, std::string>> read = {{"author", "Ada"}, {"year", "1842"}, {"year", "1843"}};
  const std::vector<std::pair<std::string, std::string>> owned = nilvo::owned_reference_fields(read);
  // Emptying the source and asking it to release its storage exposes a result that still refers to
  // the old strings.
  read.clear();
  read.shrink_to_fit();
  EXPECT_EQ(owned, (std::vector<std::pair<std::string, std::string>>{
                       {"author", "Ada"}, {"year", "1842"}, {"year", "1843"}}));
  EXPECT_TRUE(nilvo::owned_reference_fields({}).empty());
}
