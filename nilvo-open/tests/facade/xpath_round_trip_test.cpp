// XPath translations read back by the query parser, and run: every text the bridge gives
// parses, and a literal comes back from the query as the text the XPath held.

#include "nilvo-open/src/facade/facade.hpp"

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-xpath/src/lib/xpath.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nilvo {
namespace {

// The parse's failure, or empty.
std::string parse_failure(std::string_view query) {
  auto lexed = lex_query(query);
  if (!lexed) return lexed.error().display();
  auto parsed = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  return parsed ? std::string() : parsed.error().display();
}

TEST(XPathRoundTrip, EveryTranslationParses) {
  const std::string_view sources[] = {
      "/a/b", "//a", "/a//b/*", "/", "/ | /a", "/a/@id", "/a/attribute::id", "/a/@xlink:href", "/a/text()",
      "/a//text()", "/@id", "//@id", "/a/.", "/.", "/a/..", "/a/parent::b", "/a/ancestor-or-self::*",
      "/a/ancestor::b", "/a/following-sibling::b", "/a/preceding-sibling::*", "/a/self::b", "/a/self::*",
      "/a/self::node()", "/a/child::b", "/a/descendant::b", "/a/descendant-or-self::b", "/a[1]", "//a[1]",
      "//a/b[1]", "/a/descendant::b[1]", "//a[1]//b[2]", "//a[1]/text() | //b[1]", "/a[last()]", "/a[last()-1]",
      "/a[position()<3]", "/a[position()<=3]", "/a[position()>3]", "/a[position()>=3]", "/a[position()=3]",
      "/a[position()<0]", "/a[007]", "/a[position()=007]", "/a | /b", "/a/@x | /b", "count(//a)",
      "count(/a | /b)", "sum(/a/b)", "sum(/a/@n)", "/a[b='x']", "/a[@id='x']", "/a[.='x']", "/a[text()='x']",
      "/a[b/c > 3]", "/a[.//b != 3]", "/a[./b]", "/a[b]", "/a[*]", "/a[@id]", "/a[b/@id = 1]",
      "/a[b/text() = 1]", "/a[@x and @y or b]", "/a[(@x or @y) and b]", "/a[not(@x)]", "/a[not(b = 1)]",
      "/a[contains(., 'x')]", "/a[contains(b, c)]", "/a[starts-with(b, 'x.y')]", "/a[starts-with(@id, 'a/b')]",
      "/a[b = \"say 'hi'\"]", "/a[b = 'say \"hi\"']", "/a[1 = 1]", "/a['x']", "/a[b > .5]", "/a[b <= 1.]",
      "/_/or/a..b/c-d.e", "//book[@lang='en']/title/text()", "/a[starts-with(b, '\\^$.|?*+[]{}')]",
      "/a[starts-with(b, 'x\ny')]", "/parent::*", "/self::node()", "/./a", "/a/descendant::x/self::b",
      "/a[contains((b), (c))]", "/a[(@x) = 'y']",
  };
  for (std::string_view source : sources) {
    auto translated = translate_xpath(source);
    ASSERT_TRUE(translated) << source << ": " << translated.error().display();
    EXPECT_EQ(parse_failure(translated->query), "") << source << " -> " << translated->query;
  }
}

TEST(XPathRoundTrip, LiteralsComeBackAsWritten) {
  // Each text stands in an attribute of one of two elements; the translated query must
  // select that element by the same text, in a comparison and as a prefix.
  struct Case {
    std::string_view text;  // as the XPath literal holds it
    std::string_view xml;   // as the attribute value is written
  };
  const Case cases[] = {
      {"${a}", "${a}"},        {"(,x)", "(,x)"},      {"C:\\d", "C:\\d"},   {"a`b`", "a`b`"},
      {"cost $5", "cost $5"},  {"end\\", "end\\"},    {"say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it&apos;s"},   {"x.y*", "x.y*"},
  };
  for (const Case& c : cases) {
    const std::string xml = "<r><p n=\"" + std::string(c.xml) + "\">hit</p><p n=\"other\">miss</p></r>";
    const char quote = c.text.find('\'') == std::string_view::npos ? '\'' : '"';
    const std::string literal = quote + std::string(c.text) + quote;
    std::vector<std::string> sources = {"/r/p[@n = " + literal + "]/text()"};
    const bool prefix_allowed = c.text.find_first_of("()'\"") == std::string_view::npos;
    if (prefix_allowed) sources.push_back("/r/p[starts-with(@n, " + literal + ")]/text()");
    for (const std::string& source : sources) {
      auto translated = translate_xpath(source);
      ASSERT_TRUE(translated) << source << ": " << translated.error().display();
      EXPECT_EQ(parse_failure(translated->query), "") << translated->query;
      // Runs push frames on the calling thread; each gets a fresh one.
      HostResult<std::vector<std::string>> lines;
      std::thread([&] { lines = query_text_lines(translated->query, xml, "xml"); }).join();
      ASSERT_TRUE(lines) << translated->query << ": " << lines.error().message;
      EXPECT_EQ(*lines, std::vector<std::string>{"hit"}) << translated->query;
    }
  }
}

TEST(XPathRoundTrip, TheFacadeAnswersWithTheQueryText) {
  auto text = translate_query("//book[@lang='en']/title/text()", "xpath");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->query, "//book[::lang = \"en\"]/title::");
  auto refused = translate_query("/a/following::b", "xpath");
  ASSERT_FALSE(refused);
  EXPECT_EQ(python_exception_name(refused.error()), std::string_view("ValueError"));
  EXPECT_EQ(refused.error().message, "unsupported XPath construct: the following:: axis (no Nilvo equivalent)");
  auto malformed = translate_query("/a[\xc3\xa9 = 'x]", "xpath");
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().message, "XPath syntax error at offset 7: unterminated string literal");
}

}  // namespace
}  // namespace nilvo
