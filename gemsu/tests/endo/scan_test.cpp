/*
 * Checks the scanners behind inline markup and a few whitespace and line helpers, mostly by tables
 * of input and expected answer. Positions count code points, not bytes. The searches carry state
 * from call to call in a CharScanner or a StarCloserMemo, so the tests give each text its own and
 * check both the answers and the step counters.
 */
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/markup_dump.hpp"

#include <gtest/gtest.h>

namespace nilvo::gemsu {
namespace {

TEST(InlineScanning, EmphasisCanOpen) {
  struct Case {
    std::u32string chars;
    std::size_t at;
    bool opens;
  };
  // Both neighbours of the mark decide. A letter before it, or a space, a second mark or the end
  // of the text after it, refuses; a bracket, a quote, a no-break space or the start of the text
  // before it allows.
  const Case cases[] = {
      {U"(_x_)", 1, true},   {U"a_x_", 1, false}, {U"_ x_", 0, false}, {U"__x", 0, false},
      {U"x _", 2, false},    {U"\"*x*", 1, true}, {U"{/x/", 1, true},  {U"_x", 0, true},
      {U"a\u00A0_x", 2, true},
  };
  for (const Case& c : cases) EXPECT_EQ(emphasis_can_open(c.chars, c.at), c.opens) << to_utf8(c.chars);
}

TEST(InlineScanning, Autolinks) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"<urn:x>", "urn:x"},     {"<a+b.c-d:rest>", "a+b.c-d:rest"}, {"<1ab:x>", std::nullopt},
      {"<ab:>", std::nullopt},  {"<:x>", std::nullopt},            {"<a b:c>", std::nullopt},
      {"<ab>", std::nullopt},   {"<a<b:c>", std::nullopt},         {"<a:b", std::nullopt},
  };
  for (const auto& [text, url] : cases) {
    CharScanner scanner(text);
    const std::optional<Autolink> link = read_autolink(scanner, 0);
    ASSERT_EQ(link.has_value(), url.has_value()) << text;
    if (link) {
      EXPECT_EQ(link->url, *url);
      EXPECT_EQ(link->next, scanner.chars.size());
    }
  }
}

TEST(InlineScanning, StarCloser) {
  struct Case {
    std::u32string chars;
    std::size_t run;
    std::optional<std::size_t> closer;
  };
  // The closer is the index where the closing run starts. "*a **b*" with a run of 1 passes the
  // pair at 3 and 4 and closes at 6; a star after a space, as in "*x *", closes nothing.
  const Case cases[] = {
      {U"****", 2, 2},            {U"****", 3, std::nullopt}, {U"*a **b*", 1, 6},
      {U"* a*", 1, std::nullopt}, {U"**x*", 2, std::nullopt}, {U"*x *", 1, std::nullopt},
      {U"***x***", 3, 4},         {U"*", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    StarCloserMemo memo;
    EXPECT_EQ(find_star_closer(c.chars, memo, 0, c.run), c.closer) << to_utf8(c.chars) << " run " << c.run;
  }
}

TEST(InlineScanning, SearchMemoGivesTheSameAnswers) {
  // Answers with the memo equal a fresh scan from every start, in any order.
  const std::string text = "a]b]]c] ]]";
  const std::u32string chars = to_code_points(text);
  for (const std::u32string pattern : {std::u32string(U"]"), std::u32string(U"]]")}) {
    CharScanner scanner(text);
    // The starts go back and repeat on purpose. For "]]" start 4 answers 8, yet the later start 3
    // must answer 3, so a remembered hit may not serve an earlier start. Start 10 is the length of
    // the text.
    for (std::size_t start : {0u, 2u, 1u, 4u, 4u, 7u, 3u, 10u, 9u}) {
      std::optional<std::size_t> fresh;
      const std::size_t hit = chars.find(pattern, start);
      if (hit != std::u32string::npos) fresh = hit;
      EXPECT_EQ(find_in_chars(scanner, start, pattern), fresh) << to_utf8(pattern) << " from " << start;
    }
  }
}

// Asked from every opener of a long text, the searches look at each
// position a bounded number of times.
TEST(InlineScanning, RepeatedSearchesStayLinear) {
  const std::size_t n = 100000;
  {
    CharScanner scanner(std::string(n, '['));  // no "]" anywhere
    for (std::size_t at = 0; at < n; ++at) EXPECT_FALSE(find_in_chars(scanner, at + 1, U"]"));
    // One pass has to answer all n questions; scanning afresh from each opener would take about n
    // * n / 2 steps.
    EXPECT_LE(scanner.steps, n);
  }
  {
    std::string text;
    for (std::size_t k = 0; k < n / 4; ++k) text += "**a ";  // no "**" after a non-space
    const std::u32string chars = to_code_points(text);
    StarCloserMemo memo;
    for (std::size_t at = 0; at + 1 < chars.size(); ++at)
      if (chars[at] == U'*') {
        EXPECT_FALSE(find_star_closer(chars, memo, at, 2));
        EXPECT_FALSE(find_star_closer(chars, memo, at, 1));
      }
    // Both run lengths share the counter, which leaves each of them one pass over the text.
    EXPECT_LE(memo.steps, 2 * chars.size());
  }
}

TEST(TextUtilities, SqueezeAndReplace) {
  EXPECT_EQ(squeeze_whitespace("  a \t\n b  "), "a b");
  EXPECT_EQ(squeeze_whitespace("a\u00A0\u2003b"), "a b");
  EXPECT_EQ(squeeze_whitespace(" \u3000\n"), "");
  EXPECT_EQ(normalize_whitespace("x\u2028y"), "x y");
  EXPECT_EQ(replace_pair_with_hyphen("a.-b", ".-"), "a-b");
  EXPECT_EQ(replace_pair_with_hyphen("a.-.-b", ".-"), "a--b");
  // The first call turns "x.-.y" into "x-.y", and its new hyphen makes the "-." that the second
  // call replaces.
  EXPECT_EQ(replace_pair_with_hyphen(replace_pair_with_hyphen("x.-.y", ".-"), "-."), "x-y");
  EXPECT_EQ(replace_pair_with_hyphen("plain", ".-"), "plain");
}

TEST(TextUtilities, LinesAreCutOnce) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(split_import_lines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(split_import_lines("a\nb"), (Lines{"a", "b"}));
  // A newline ends a line and does not start another, so two newlines give two lines, not three.
  EXPECT_EQ(split_import_lines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(split_import_lines("a\r"), (Lines{"a\r"}));
  EXPECT_EQ(split_import_lines(""), Lines{});
}

}  // namespace
}  // namespace nilvo::gemsu
