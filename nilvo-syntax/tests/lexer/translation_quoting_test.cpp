// The translators' writers of names and string literals, read back by the query lexer and
// parser: what they write must come back as one token holding exactly the input.

#include "nilvo-base/src/translation/translation.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using nilvo::query_name_text;
using nilvo::query_string_literal;
using nilvo::Token;
using nilvo::TokenKind;

// The Name tokens of a lexed text, in order; empty when the text does not lex.
std::vector<Token> names_of(std::string_view text) {
  std::vector<Token> out;
  auto r = nilvo::lex_query(text);
  if (!r) return out;
  for (const Token& t : r->tokens)
    if (t.kind == TokenKind::Name) out.push_back(t);
  return out;
}

// The whole query's parse, or the failure's display.
std::string parse_failure(std::string_view text) {
  auto lexed = nilvo::lex_query(text);
  if (!lexed) return lexed.error().display();
  auto query = nilvo::parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  return query ? std::string() : query.error().display();
}

TEST(TranslationQuoting, NamesAreBareOrSingleQuoted) {
  struct Case {
    std::string_view name;
    std::string_view written;
  };
  const Case cases[] = {
      {"user_id", "user_id"},       {"first-name", "first-name"}, {"a.b", "a.b"},
      {"x+y", "x+y"},               {"имя", "имя"},               {"名前", "名前"},
      {"OR", "OR"},                 {"-x", "-x"},                 {"_id", "_id"},
      {"2024", "2024"},             {"order id", "'order id'"},   {".hidden", "'.hidden'"},
      {"or", "'or'"},               {"and", "'and'"},             {"not", "'not'"},
      {"", "''"},                   {"a--b", "'a--b'"},           {"a..", "'a..'"},
      {"_", "'_'"},                 {"__", "'__'"},               {"+__", "'+__'"},
      {"a*b", "'a*b'"},             {"a:b", "'a:b'"},             {"a\"b", "'a\"b'"},
      {"a/b", "'a/b'"},             {"(,x)", "'(,x)'"},           {"a b\tc", "'a b\tc'"},
  };
  for (const auto& c : cases) {
    const auto written = query_name_text(c.name);
    ASSERT_TRUE(written.has_value()) << c.name;
    EXPECT_EQ(*written, c.written) << c.name;
    // As a step and as a field: the lexer gives the name back whole, and the query parses.
    const std::string query = "/" + *written + "/*[::" + *written + " = 1]";
    const auto names = names_of(query);
    ASSERT_EQ(names.size(), 4u) << query;
    EXPECT_EQ(names[0].text, c.name) << query;
    EXPECT_EQ(names[2].text, c.name) << query;
    EXPECT_EQ(parse_failure(query), "") << query;
  }
}

TEST(TranslationQuoting, ANameWithAQuoteHasNoQuotedForm) {
  EXPECT_FALSE(query_name_text("o'brien").has_value());
  EXPECT_FALSE(query_name_text("'").has_value());
  // A bridge that decides a name is bare writes it unchanged.
  EXPECT_EQ(query_name_text("o'brien", true), "o'brien");
  // A narrower punctuation set quotes what it leaves out.
  EXPECT_FALSE(nilvo::is_bare_query_name("x+y", U"-._"));
  EXPECT_TRUE(nilvo::is_bare_query_name("x-y", U"-._"));
}

TEST(TranslationQuoting, LiteralsReadBackAsTheSameText) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  const Case cases[] = {
      {"abc", R"~("abc")~"},
      {"", R"~("")~"},
      {R"~(say "hi")~", R"~("say \"hi\"")~"},
      {"cost $5", R"~("cost \$5")~"},
      {R"~(C:\dir)~", R"~("C:\\dir")~"},
      {"${a}", R"~("\${a}")~"},
      {"(,x)", R"~("\(,x)")~"},
      {"f(x)", R"~("f(x)")~"},
      {"f(,", R"~("f\(,")~"},
      {"a`b", R"~("a\`b")~"},
      {R"~(a\$b)~", R"~("a\\\$b")~"},
      {R"~(end\)~", R"~("end\\")~"},
      {"it's", R"~("it's")~"},
      {"line\nbreak\ttab", "\"line\nbreak\ttab\""},
      {"é ✓ 名", R"~("é ✓ 名")~"},
  };
  for (const auto& c : cases) {
    const std::string written = query_string_literal(c.text);
    EXPECT_EQ(written, c.written) << c.text;
    const auto names = names_of(written);
    ASSERT_EQ(names.size(), 1u) << written;
    EXPECT_TRUE(names[0].quoted);
    EXPECT_EQ(names[0].text, c.text) << written;
    // Inside a predicate the literal parses as one value.
    const std::string query = "/t/*[::a = " + written + "]";
    EXPECT_EQ(parse_failure(query), "") << query;
  }
}

}  // namespace
