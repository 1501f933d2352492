/*
 * Checks match_wildcard_pattern, where a pattern is a sequence of literal pieces and wildcards
 * that must cover the whole text, and display_matches_text, which applies such a pattern to a
 * value's display text. A table holds the small cases, one test bounds the running time, and the
 * last covers values and Null.
 */
#include "nilvo-engine/src/exec/compare/compare.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using Pieces = std::vector<std::optional<std::string>>;
// Holds no string and so differs from lit(""), which is a literal of length zero.
const std::optional<std::string> star;  // a wildcard piece

std::optional<std::string> lit(std::string text) { return text; }

TEST(WildcardPattern, Matches) {
  struct Case {
    Pieces pieces;
    std::string text;
    bool matches;
  };
  // Literals need occurrences that do not overlap, in order: *ab*ab fails on "ab" because both
  // would need the same two characters. For *aba*ba on "abab", the one "aba" starts at 0 and
  // leaves "b", too short for "ba".
  const std::vector<Case> cases = {
      {{}, "", true},
      {{}, "a", false},
      {{star}, "", true},
      {{star}, "anything", true},
      {{lit("abc")}, "abc", true},
      {{lit("abc")}, "abcd", false},
      {{lit("ab"), lit("c")}, "abc", true},
      {{lit("a"), star, lit("c")}, "abc", true},
      {{lit("a"), star, lit("c")}, "ac", true},
      {{lit("a"), star, lit("c")}, "ab", false},
      {{lit("a"), star, lit("c")}, "xac", false},
      {{lit("a"), star}, "abc", true},
      {{lit("b"), star}, "abc", false},
      {{star, lit("ab"), star}, "xaby", true},
      {{star, lit("ab"), star}, "q", false},
      {{star, lit("ab"), star}, "ab", true},
      // Overlapping occurrences are each tried.
      {{star, lit("aa")}, "aaa", true},
      {{star, lit("aba")}, "ababa", true},
      {{star, lit("aba"), star, lit("ba")}, "abab", false},
      {{star, lit("ab"), star, lit("ab")}, "abab", true},
      {{star, lit("ab"), star, lit("ab")}, "ab", false},
      {{star, lit("a"), star, lit("b"), star, lit("c")}, "xaybzc", true},
      {{star, lit("a"), star, lit("b"), star, lit("c")}, "cba", false},
      {{star, lit("x")}, "", false},
      // An empty literal moves the search by whole characters.
      {{star, lit(""), star}, "", true},
      {{star, lit("")}, "\xc3\xa9", true},
      {{lit("\xc3\xa9"), star, lit("\xc3\xa9")}, "\xc3\xa9\xc3\xa9", true},
      {{lit("\xc3\xa9"), star, lit("\xc3\xa9")}, "\xc3\xa9", false},
      // Two wildcards in a row match nothing.
      {{star, star}, "", false},
      {{star, star}, "abc", false},
      {{lit("a"), star, star, lit("c")}, "abc", false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& piece : c.pieces) shown += piece ? "\"" + *piece + "\"" : std::string("*");
    EXPECT_EQ(match_wildcard_pattern(c.pieces, c.text), c.matches) << shown << " against \"" << c.text << "\"";
  }
}

// Many stars against a long text that almost matches: a search that tries
// every occurrence after every star again would not end.
TEST(WildcardPattern, HostilePatternsStayPolynomial) {
  // The pieces are forty times *a and then b. Against 20000 letters a every star can stop almost
  // anywhere, and the missing b shows just at the end, so a matcher that backtracks over earlier
  // stars runs through a vast number of placements. One added b makes the same text match.
  Pieces pieces;
  for (int i = 0; i < 40; ++i) {
    pieces.push_back(star);
    pieces.push_back(lit("a"));
  }
  pieces.push_back(lit("b"));
  const std::string text(20000, 'a');
  EXPECT_FALSE(match_wildcard_pattern(pieces, text));
  EXPECT_TRUE(match_wildcard_pattern(pieces, text + "b"));
}

TEST(WildcardPattern, ValuesMatchByTheirDisplayText) {
  const Pieces ends_in_5 = {star, lit("5")};
  EXPECT_TRUE(display_matches_text(ends_in_5, Value::integer(125)));
  EXPECT_TRUE(display_matches_text(ends_in_5, Value::real(2.5)));
  EXPECT_FALSE(display_matches_text(ends_in_5, Value::text("5x")));
  EXPECT_TRUE(display_matches_text({{lit("true")}}, Value::boolean(true)));
  // Null never matches, not even a pattern that takes the empty text.
  EXPECT_FALSE(display_matches_text({{star}}, Value()));
  // The empty pattern takes the empty text and nothing else, yet Null is refused although it
  // displays as "".
  EXPECT_FALSE(display_matches_text({}, Value()));
  EXPECT_TRUE(display_matches_text({}, Value::text("")));
}

}  // namespace
}  // namespace nilvo
