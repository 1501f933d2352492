#include "nilvo-xpath/src/lib/xpath.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// The tokens as "Kind:text" words (offsets after "@"), or the error's display text.
std::string lexed(std::string_view source) {
  static const char* const names[] = {"Slash", "DoubleSlash", "Pipe",  "LBracket", "RBracket", "LParen",
                                      "RParen", "At",         "Comma", "Dot",      "DotDot",   "Star",
                                      "Minus",  "Compare",    "Number", "String",  "Name",     "Axis"};
  auto tokens = lex_xpath(source);
  if (!tokens) return tokens.error().display();
  std::string out;
  for (const XPathToken& t : *tokens) {
    if (!out.empty()) out += ' ';
    out += names[static_cast<int>(t.kind)];
    if (!t.text.empty() || t.kind == XPathTokenKind::String) out += ":" + t.text;
    if (t.call) out += "()";
    out += "@" + std::to_string(t.offset);
  }
  return out;
}

TEST(XPathLexer, TokensAndErrors) {
  struct Row {
    std::string_view source;
    std::string_view want;
  };
  const Row rows[] = {
      {"/a!b", "XPath syntax error at offset 2: lone '!'"},
      {"/a!", "XPath syntax error at offset 2: lone '!'"},
      {"/a$", "XPath syntax error at offset 2: unexpected '$'"},
      // Characters are counted, not the bytes of "é".
      {"/\xc3\xa9$", "XPath syntax error at offset 2: unexpected '$'"},
      {"/a['x]", "XPath syntax error at offset 3: unterminated string literal"},
      {"/a[\"it's\"]", "Slash@0 Name:a@1 LBracket@2 String:it's@3 RBracket@9"},
      {"''", "String:@0"},
      {".5", "Number:0.5@0"},
      {"1.", "Number:1.@0"},
      {"007", "Number:007@0"},
      {"1.25..", "Number:1.25@0 DotDot@4"},
      {"xlink:href", "Name:xlink:href@0"},
      {"a::b", "Axis:a@0 Name:b@3"},
      {"xlink:a::b", "Axis:xlink:a@0 Name:b@9"},
      {"a:1", "XPath syntax error at offset 1: unexpected ':'"},
      {"text()", "Name:text()@0 LParen@4 RParen@5"},
      {"text ()", "Name:text@0 LParen@5 RParen@6"},
      {"a-b.c_d", "Name:a-b.c_d@0"},
      {"last()-1", "Name:last()@0 LParen@4 RParen@5 Minus@6 Number:1@7"},
      {"a!=b <= >= < > =",
       "Name:a@0 Compare:!=@1 Name:b@3 Compare:<=@5 Compare:>=@8 Compare:<@11 Compare:>@13 Compare:=@15"},
      {"//a|/b[@c,*]",
       "DoubleSlash@0 Name:a@2 Pipe@3 Slash@4 Name:b@5 LBracket@6 At@7 Name:c@8 Comma@9 Star@10 RBracket@11"},
      // Unicode white space between tokens; a Cyrillic name.
      {"/\xe2\x80\x83\xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0",
       "Slash@0 Name:\xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0@2"},
      // A name cannot start with a digit or "-".
      {"/-a", "Slash@0 Minus@1 Name:a@2"},
      // An invalid byte is one unexpected character at its offset, inside a literal too.
      {"/a\xff", "XPath syntax error at offset 2: unexpected '\xef\xbf\xbd'"},
      {"/a['x\xc3']", "XPath syntax error at offset 5: unexpected '\xef\xbf\xbd'"},
      {"/\xe2\x82", "XPath syntax error at offset 1: unexpected '\xef\xbf\xbd'"},
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(lexed(row.source), row.want) << row.source;
}

TEST(XPathLexer, TokenDisplayAndEquality) {
  auto tokens = lex_xpath("/ // | [ ] ( ) @ , . .. * - != 12 'q' f( x::");
  ASSERT_TRUE(tokens);
  std::string shown;
  for (const XPathToken& t : *tokens) shown += display_xpath_token(t) + " ";
  EXPECT_EQ(shown, "/ // | [ ] ( ) @ , . .. * - != 12 'q' f ( x:: ");
  // Equality ignores the offset, not the call flag.
  auto a = lex_xpath("f(");
  auto b = lex_xpath("  f(");
  auto c = lex_xpath("f (");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ((*a)[0], (*b)[0]);
  EXPECT_NE((*a)[0], (*c)[0]);
}

TEST(XPathParser, CursorAndExpect) {
  auto tokens = lex_xpath("/ a");
  ASSERT_TRUE(tokens);
  XPathParser parser(std::move(*tokens));
  const XPathToken slash{XPathTokenKind::Slash, "", false, 0};
  const XPathToken rbracket{XPathTokenKind::RBracket, "", false, 0};
  auto wrong = parser.expect(rbracket, "']'");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display(), "XPath syntax error at offset 0: expected ']'");
  EXPECT_TRUE(parser.expect(slash, "'/'"));
  auto found = parser.expect(rbracket, "']'");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().offset, 2u);  // where "a" stands; the cursor stays on it
  EXPECT_EQ(parser.next()->text, "a");
  // At the end: offset 0, not the input's length, and next keeps answering none.
  auto end = parser.expect(slash, "'/'");
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), XPathError::syntax("expected '/'", 0));
  EXPECT_FALSE(parser.next());
  EXPECT_FALSE(parser.next());
}

TEST(XPathQuoting, NamesAndLiterals) {
  EXPECT_EQ(xpath_quote_name("a-b.c_d"), "a-b.c_d");
  EXPECT_EQ(xpath_quote_name("\xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0"), "\xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0");
  EXPECT_EQ(xpath_quote_name("xlink:href"), "'xlink:href'");
  // XPath names the query lexer would read as something else go quoted.
  EXPECT_EQ(xpath_quote_name("_"), "'_'");
  EXPECT_EQ(xpath_quote_name("or"), "'or'");
  EXPECT_EQ(xpath_quote_name("a..b"), "'a..b'");
  EXPECT_EQ(xpath_quote_name("a--b"), "'a--b'");
  EXPECT_FALSE(xpath_quote_name("it's"));

  EXPECT_EQ(xpath_quote_literal("abc"), "\"abc\"");
  EXPECT_EQ(xpath_quote_literal("say \"hi\""), "'say \"hi\"'");
  EXPECT_EQ(xpath_quote_literal("it's"), "\"it's\"");
  EXPECT_EQ(xpath_quote_literal(""), "\"\"");
  auto both = xpath_quote_literal("it's \"x\"");
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().display(), "unsupported XPath construct: a literal containing both quote characters");
  // What the query lexer would read as a hole or an escape is escaped.
  EXPECT_EQ(xpath_quote_literal("${a} (,x) C:\\d `b`"), "\"\\${a} \\(,x) C:\\\\d \\`b\\`\"");

  EXPECT_EQ(xpath_escape_prefix("x.y"), "x\\.y");
  EXPECT_EQ(xpath_escape_prefix("a/b"), "a/b");
  EXPECT_EQ(xpath_escape_prefix("\\^$.|?*+[]{}"), "\\\\\\^\\$\\.\\|\\?\\*\\+\\[\\]\\{\\}");
  EXPECT_EQ(xpath_escape_prefix("a\nb"), "a\\nb");
}

}  // namespace
}  // namespace nilvo
