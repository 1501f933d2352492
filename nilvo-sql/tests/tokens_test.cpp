// The SQL text's trim and tokens, and the displays of the bridge's errors.

#include "nilvo-sql/src/lib/sql.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// The tokens' debug forms joined by ", ", or the error's display.
std::string tokens_of(std::string_view text) {
  auto tokens = nilvo::tokenize_sql(text);
  if (!tokens) return tokens.error().display();
  std::string out;
  // Joins nothing for an empty list, so a text that trims to nothing gives "" rather than an error
  // display.
  for (const nilvo::SqlToken& t : *tokens) {
    if (!out.empty()) out += ", ";
    out += t.debug();
  }
  return out;
}

TEST(SqlTokens, Table) {
  struct Case {
    std::string_view text;
    std::string_view tokens;
  };
  // A number takes one dot and the digits after it, so 1.2.3 splits into 1.2, a dot and 3, while
  // 5. keeps its dot. A sign, a leading dot or an exponent is not part of the number. Inside a
  // string, two quotes stand for one, which is why 'it'' is unterminated: its last two quotes are
  // read as a character and nothing closes it. A lone ! is refused, since it has a meaning only
  // before =.
  const Case cases[] = {
      {"SELECT a FROM t;;", R"(Word("SELECT"), Word("a"), Word("FROM"), Word("t"))"},
      {"  SELECT a FROM t ;; \n", R"(Word("SELECT"), Word("a"), Word("FROM"), Word("t"))"},
      {"SELECT a FROM t; ;", R"(Word("SELECT"), Word("a"), Word("FROM"), Word("t"), Sym(';'))"},
      {"", ""},
      {" \u3000\t;", ""},
      {"1.2.3", R"(Num("1.2"), Sym('.'), Num("3"))"},
      {"5.", R"(Num("5."))"},
      {".5", R"(Sym('.'), Num("5"))"},
      {"1e5", R"(Num("1"), Word("e5"))"},
      {"-3", R"(Sym('-'), Num("3"))"},
      {"'it''s'", R"(Str("it's"))"},
      {"''''", R"(Str("'"))"},
      {"'a\nb  c'", R"(Str("a\nb  c"))"},
      {"a<>b", R"(Word("a"), Op2("<>"), Word("b"))"},
      {"a=>b", R"(Word("a"), Sym('='), Sym('>'), Word("b"))"},
      {"a==b", R"(Word("a"), Sym('='), Sym('='), Word("b"))"},
      {"a!=b<=c>=d<e>f", R"(Word("a"), Op2("!="), Word("b"), Op2("<="), Word("c"), Op2(">="), Word("d"), Sym('<'), Word("e"), Sym('>'), Word("f"))"},
      {"--", R"(Sym('-'), Sym('-'))"},
      {"(*);,.", R"(Sym('('), Sym('*'), Sym(')'), Sym(';'), Sym(','), Sym('.'))"},
      {"имя_2 Ωμέγα", R"(Word("имя_2"), Word("Ωμέγα"))"},
      {"_x1", R"(Word("_x1"))"},
      {"\"order id\" `from`", R"(Word("order id"), Word("from"))"},
      {"\"a'b\"", R"(Word("a'b"))"},
      {"'tab\there'", R"(Str("tab\there"))"},
      {"'q\"'", R"(Str("q\""))"},
      {"a!b", "SQL syntax error: unexpected character '!'"},
      {"a !", "SQL syntax error: unexpected character '!'"},
      {"a + b", "SQL syntax error: unexpected character '+'"},
      {"a/b", "SQL syntax error: unexpected character '/'"},
      {"a % b", "SQL syntax error: unexpected character '%'"},
      {"a → b", "SQL syntax error: unexpected character '→'"},
      {"'open", "SQL syntax error: unterminated string"},
      {"'it''", "SQL syntax error: unterminated string"},
      {"\"open", "SQL syntax error: unterminated quoted identifier"},
      {"`open", "SQL syntax error: unterminated quoted identifier"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.text;
}

TEST(SqlTokens, ErrorDisplaysAndTheTextBound) {
  EXPECT_EQ(nilvo::SqlError::syntax("x").display(), "SQL syntax error: x");
  EXPECT_EQ(nilvo::SqlError::unsupported("y").display(), "unsupported SQL construct: y");
  // The statement is 15 bytes long, so the padding brings the text to exactly the bound.
  const std::string at_bound = "SELECT a FROM t" + std::string(nilvo::max_sql_text_bytes - 15, ' ');
  EXPECT_TRUE(nilvo::tokenize_sql(at_bound).has_value());
  // One more space is refused although the trim would leave only 15 bytes: the bound counts the
  // text as given, before the trim.
  EXPECT_EQ(tokens_of(at_bound + " "), "SQL syntax error: SQL text longer than 1048576 bytes");
}

}  // namespace
