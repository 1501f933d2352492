// Retired spellings and misplaced sigils, commas and brackets.

#include "nilvo-syntax/tests/lexer/lex_helpers.hpp"

#include <gtest/gtest.h>

using nilvo::testing::kinds;
using nilvo::testing::LexCase;

// Pins the wording of the lexer's refusals together with the nearby spellings that must still
// pass. The retired spellings are checked on the error object itself, the other tables through
// kinds, which returns either the token kinds or the error text. Several refusals depend on the
// neighbouring characters, so the tables pair a refused text with accepted ones that differ in a
// space, a dot or a bracket.
TEST(Refusals, RetiredSpellings) {
  // Similar prefixes get different messages: "$$_" alone, "$$_" with a digit, and "$$" before "/"
  // or ":" each name their own replacement.
  const LexCase cases[] = {
      {"a !~ b", "'!~' is retired: the pattern comparison is '!==' ('!== (/…/)')"},
      {"a =~ b", "'=~' is retired: the pattern comparison is '==' ('== (/…/)')"},
      {"a <~ b", "'<~' is retired: write '<--'"},
      {"a ~> b", "'~>' is retired: write '-->'"},
      {"~(x)", "'~(…)' is retired: the regex literal is '(/…/)'"},
      {"a ~ b", "'~' is not an operator: the regex literal is '(/…/)', the resolution '-->'"},
      {"x;;;a", "';;;' is retired: adapter metadata is '::::'"},
      {"x::;a", "'::;' is retired: adapter metadata is '::::'"},
      {"x::;'a'", "'::;' is retired: adapter metadata is '::::'"},
      {"x::;_", "'::;' is retired: adapter metadata is '::::'"},
      {"$$_", "'$$_' is retired: the served node is '_' ('_::prop', '_/child')"},
      {"$$_ x", "'$$_' is retired: the served node is '_' ('_::prop', '_/child')"},
      {"$$_::a", "'$$_' is retired: the served node is '_' ('_::prop', '_/child')"},
      {"$$_3", "'$$_N' is retired: the join's N-th node is '$$N'"},
      {"$$/a", "a bare '$$' is retired: the served node is '_' ('_::prop', '_/child')"},
      {"$$:a", "a bare '$$' is retired: the served node is '_' ('_::prop', '_/child')"},
      {"((_))", "'((_))' and '((_N))' are retired: the served node is '((0))', the joined '((N))'"},
      {"((_)", "'((_))' and '((_N))' are retired: the served node is '((0))', the joined '((N))'"},
      {"f((_12))", "'((_))' and '((_N))' are retired: the served node is '((0))', the joined '((N))'"},
  };
  for (const auto& c : cases) {
    auto r = nilvo::lex_query(c.input);
    // Must stop the test here, because the lines below read the error, which exists only when
    // lexing failed.
    ASSERT_FALSE(r) << c.input;
    // The bare message has no "error: lex error: " in front, unlike the text that kinds and lexed
    // print.
    EXPECT_EQ(r.error().message, c.expected) << c.input;
    EXPECT_EQ(r.error().kind, nilvo::QueryErrorKind::Lex) << c.input;
    // These refusals carry just a kind and a message: no position, hint or source.
    EXPECT_FALSE(r.error().at || r.error().hint || r.error().source) << c.input;
  }
}

TEST(Refusals, CurrentSpellingsBesideTheRetiredOnes) {
  // What follows the "_" decides: in "$$_x" it belongs to a longer name, so the retired "$$_" is
  // not seen. "$$.x" yields the same kinds as "((_x))", with an RParen that no character of the
  // text stands for. In "$$.x-->y" the name ends before the arrow.
  const LexCase cases[] = {
      {"a !== (/x/)", "Name NotMatchEq Regex"},
      {"::; x", "ColonColon Semi Name"},
      {"$$_x", "Dollar Dollar Name"},
      {"$$_-", "Dollar Dollar Name"},
      {"$$3", "Dollar Dollar Name"},
      {"$$.x", "MarkOpen Name RParen"},
      {"$$.", "MarkOpen Name RParen"},
      {"$$.x-->y", "MarkOpen Name RParen Resolve Name"},
      {"((_x))", "MarkOpen Name RParen"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.input), c.expected) << c.input;
  EXPECT_EQ(nilvo::testing::lexed("$$_x"),
            R"(Dollar, Dollar, Name { text: "_x", quoted: false, glued: true })");
  EXPECT_EQ(nilvo::testing::lexed("$$."), R"(MarkOpen, Name { text: ".", quoted: false, glued: true }, RParen)");
}

TEST(Refusals, RecordSigilPlacement) {
  const char* refusal =
      "error: lex error: a record sigil follows whitespace or a push dot: write ' %(…)' or '.name%(…)'";
  // Before the sigil the lexer accepts whitespace, the start of the text, an opening parenthesis,
  // a single dot, or a name that itself starts with a dot. Hence ".b-c%(" passes as a whole
  // hyphenated name, while "x%(" and "a..%(" are refused.
  const LexCase cases[] = {
      {"x%(a: 1)", refusal},
      {"x%%(a: 1)", refusal},
      {"a..%(b: 1)", refusal},
      {"x %(a: 1)", "Name Percent LParen Name Colon Name RParen"},
      {"x %%(a: 1)", "Name Percent Percent LParen Name Colon Name RParen"},
      {"%(a: 1)", "Percent LParen Name Colon Name RParen"},
      {"(%(a: 1))", "LParen Percent LParen Name Colon Name RParen RParen"},
      {"f(1, %(a: 1))", "Name LParen Name Comma Percent LParen Name Colon Name RParen RParen"},
      {".name%(a: 1)", "Name Percent LParen Name Colon Name RParen"},
      {"x.%(a: 1)", "Name Percent LParen Name Colon Name RParen"},
      {"a .b-c%(d: 1)", "Name Name Percent LParen Name Colon Name RParen"},
      {"f(1; x%(a: 1))", refusal},
      {"x *= %(a: 1)", "Name Contains Percent LParen Name Colon Name RParen"},
      // The record list, glued to its "@".
      {"@%(@(a); %(1))", "At Percent LParen At LParen Name RParen Semi Percent Dollar Name RParen"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.input), c.expected) << c.input;
}

TEST(Refusals, ListSigilPlacement) {
  const char* refusal = "error: lex error: a list literal follows whitespace: write ' @(…)'";
  // After "(" or the "!" of an anchor a list may start without a space; after a name it may not,
  // even when the name is a step as in "/a@(1)". The last row ends in three RParens, one for the
  // list and two for the anchor.
  const LexCase cases[] = {
      {"x@(1, 2)", refusal},
      {"/a@(1)", refusal},
      {"@(1, 2)", "At LParen Name Comma Name RParen"},
      {"x @(1, 2)", "Name At LParen Name Comma Name RParen"},
      {"f(@(a, b))", "Name LParen At LParen Name Comma Name RParen RParen"},
      {"((!@(a)))", "IdAnchorOpen At LParen Name RParen RParen RParen"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.input), c.expected) << c.input;
}

TEST(Refusals, CommaSeparator) {
  const char* refusal =
      "error: lex error: a comma separator is followed by a space — 'f(a, b)' — or write the separator ';' ('f(a; b)')";
  // The space has to come after the comma, so "a ,b" is refused despite the one before it. Between
  // digits the comma is part of the number, and "1,5" is a single Name. A comma at the end of the
  // text passes, and ",__" gives Dollar and Pipe with no Comma.
  const LexCase cases[] = {
      {"f(a,b)", refusal},
      {"a ,b", refusal},
      {"f(1,5)", "Name LParen Name RParen"},
      {"f(a, b)", "Name LParen Name Comma Name RParen"},
      {"a,", "Name Comma"},
      {"a ,__ b", "Name Dollar Pipe Name"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.input), c.expected) << c.input;
}

TEST(Refusals, BracketClosing) {
  // Predicates share LBracket and RBracket with real brackets, and traits share Lt and Gt with
  // comparisons, so the lexer has to remember how each one was opened. That is why "(? x ]" fails
  // while "[x]" inside a predicate closes normally. In "(:a) > b" the trait is already closed, and
  // the ">" is an ordinary Gt. A "]" with no opener is passed on as a token.
  const LexCase cases[] = {
      {"(? x ]", "error: lex error: a '(?' predicate closes with ')', not ']'"},
      {"(:x ]", "error: lex error: a '(:' trait closes with ')', not ']'"},
      {"(:dir> x", "error: lex error: a '(:' trait closes with ')', not '>'"},
      {"[ x ]", "LBracket Name RBracket"},
      {"(? [x] )", "LBracket LBracket Name RBracket RBracket"},
      {"(:a) > b", "Lt Name Gt Gt Name"},
      {"(? a > b )", "LBracket Name Gt Name RBracket"},
      {"]", "RBracket"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.input), c.expected) << c.input;
}
