/*
 * Checks glob patterns in two steps, compiling a pattern and then matching names against it. One
 * table covers the syntax with both matching and failing names, one test bounds the cost of many
 * stars, and a last table fixes the exact wording and position of compile errors. A pattern must
 * compile before it can be matched, so the matching tests assert that first.
 */
#include "nilvo-base/src/names/names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(Glob, MatchesWholeNamesCharacterByCharacter) {
  // Inside brackets position decides meaning: a ']' standing first, even after '!', is a member,
  // so "[]a]" matches "]"; a '-' just before the closing bracket is a plain dash. Stars cross '/'
  // as they do any other character.
  const MatchCase cases[] = {
      {"a*b", "ab", true},
      {"a*b", "axyb", true},
      {"a*b", "axyc", false},
      {"a*b", "xab", false},
      {"*", "", true},
      {"**", "anything/at all", true},
      {"*/*", "dir/file", true},
      {"*.txt", "notes.txt", true},
      {"*.txt", "notes.txt.bak", false},
      {"a*c*e", "abcde", true},
      {"a*c*e", "abcdf", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"?", "é", true},  // one character, two bytes
      {"*é?", "xéy", true},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[!abc]x", "bx", false},
      {"[^abc]x", "dx", true},
      {"[a-c]", "b", true},
      {"[a-c]", "d", false},
      {"[]a]", "]", true},
      {"[!]]", "]", false},
      {"[a-]", "-", true},
      {"[\\]]", "]", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\?x", "?x", true},
      {"A*", "abc", false},  // case matters
      {"", "", true},
      {"", "a", false},
  };
  for (const MatchCase& c : cases) {
    auto glob = compile_glob(c.pattern);
    ASSERT_TRUE(glob.has_value()) << c.pattern << ": " << glob.error();
    EXPECT_EQ(glob_matches(*glob, c.name), c.matches) << c.pattern << " against " << c.name;
    // The compiled form still gives back the pattern as written, escapes included.
    EXPECT_EQ(glob->source(), c.pattern);
  }
}

TEST(Glob, ManyStarsOverANearMissStayFast) {
  // Exponential backtracking would not finish here.
  auto glob = compile_glob("a*a*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob.has_value());
  // The name has no 'b', so every way of sharing the letters among the stars fails only at the
  // end; one 'b' added below turns it into a match.
  EXPECT_FALSE(glob_matches(*glob, std::string(5000, 'a')));
  EXPECT_TRUE(glob_matches(*glob, std::string(5000, 'a') + "b"));
}

TEST(Glob, FaultsAreDescribed) {
  // Positions count characters from 1. An unclosed set is reported at its '[', so "a*[" gives 3,
  // while a backwards range is reported where the range starts, so "[z-a]" gives 2. "[]" is
  // unclosed because its ']' counts as a member.
  const std::pair<const char*, const char*> cases[] = {
      {"a*[", "unclosed '[' at character 3"},
      {"[abc", "unclosed '[' at character 1"},
      {"[!", "unclosed '[' at character 1"},
      {"[]", "unclosed '[' at character 1"},
      {"a\\", "a trailing '\\' escapes nothing at character 2"},
      {"[z-a]", "the range 'z'-'a' runs backwards at character 2"},
  };
  for (const auto& [pattern, fault] : cases) {
    auto glob = compile_glob(pattern);
    ASSERT_FALSE(glob.has_value()) << pattern;
    EXPECT_EQ(glob.error(), fault) << pattern;
  }
}

}  // namespace
}  // namespace nilvo
