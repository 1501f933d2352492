/*
 * Checks the ANSI colouring of query text by comparing whole output strings, escape codes
 * included. The first test pins the colour of each kind of token; the second strips the codes
 * again and expects the input back byte for byte.
 */
#include "nilvo-syntax/src/highlight/highlight.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

// Colours as the highlighter emits them: bold cyan, green, magenta, yellow, blue, cyan, then the
// reset that ends each coloured run.
const std::string B = "\x1b[1;36m";
const std::string S = "\x1b[32m";
const std::string N = "\x1b[35m";
const std::string O = "\x1b[33m";
const std::string P = "\x1b[34m";
const std::string C = "\x1b[36m";
const std::string R = "\x1b[0m";

TEST(HighlightQuery, ColoursEachTokenClass) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Unknown words and blanks pass through without codes, and an unclosed quote is coloured to the
  // end of the text instead of being refused. Neighbouring tokens are not merged: `::` gives two
  // runs, each with its own reset.
  const Case cases[] = {
      {"", ""},
      {"  \t\n", "  \t\n"},
      {"sort", B + "sort" + R},
      {"count", B + "count" + R},
      {"upper", B + "upper" + R},
      {"foo", "foo"},
      {"def", B + "def" + R},
      {"__", O + "__" + R},
      {"'it\\'s'", S + "'it\\'s'" + R},
      {"\"abc", S + "\"abc" + R},
      {"'a' b", S + "'a'" + R + " b"},
      {"9.81m/s^2", N + "9.81m/s^2" + R},
      {"3.", N + "3" + R + "."},
      {"1.x", N + "1" + R + C + ".x" + R},
      {".minor.", C + ".minor" + R + "."},
      {".μικρότερο.", O + ".μικρότερο." + R},
      {"-->", O + "-->" + R},
      {"a->b", "a" + O + "->" + R + "b"},
      {"a-b", "a-b"},
      {"a-", "a-"},
      {"a-:b", "a" + O + "-:" + R + "b"},
      {"a-::b", "a-" + O + ":" + R + O + ":" + R + "b"},
      {"@|", O + "@|" + R},
      {"@x", C + "@x" + R},
      {"%", C + "%" + R},
      {"$*-a_1", C + "$*-a_1" + R},
      {"/a//b", P + "/" + R + "a" + P + "//" + R + "b"},
      {"..//x", P + "..//" + R + "x"},
      {"../x", P + "../" + R + "x"},
      {"::name", O + ":" + R + O + ":" + R + "name"},
      {"ж", "ж"},
  };
  for (const Case& c : cases) EXPECT_EQ(highlight_query(c.input), c.expected) << c.input;
}

TEST(HighlightQuery, KeepsEveryByteOfAnyInput) {
  // Invalid UTF-8, a lone backslash at the end of a string, a vertical tab.
  const std::string inputs[] = {std::string("\xff\xfe a", 4), "'ab\\", "\v", "x | sort @| table"};
  for (const std::string& input : inputs) {
    std::string stripped = highlight_query(input);
    for (const std::string& code : {B, S, N, O, P, C, R}) {
      // Searches from the start after each erase until the code is gone; the inputs contain no
      // escape codes themselves, so nothing else is removed.
      for (std::size_t at = stripped.find(code); at != std::string::npos; at = stripped.find(code))
        stripped.erase(at, code.size());
    }
    EXPECT_EQ(stripped, input);
  }
}

}  // namespace
}  // namespace nilvo
