/*
 * Pins the two texts a QueryError can produce, display() and debug(), and how the error behaves as
 * a value. Errors are built with the per-kind helpers and chained by with_cause, which puts one
 * error beneath another as its source. The expected strings are exact, so a change in spacing,
 * order or punctuation fails here. The last tests cover copying, comparison and very long chains.
 */
#include "nilvo-base/src/error/error.hpp"

#include <gtest/gtest.h>

#include <string>

using nilvo::QueryError;
using nilvo::QueryErrorKind;

TEST(QueryErrorDisplay, KindWordThenMessage) {
  // The message is "x" in every row, so only the words chosen by the kind differ.
  const struct {
    QueryErrorKind kind;
    const char* text;
  } cases[] = {
      {QueryErrorKind::Lex, "lex error: x"},
      {QueryErrorKind::Parse, "parse error: x"},
      {QueryErrorKind::Unsupported, "not yet supported: x"},
      {QueryErrorKind::Expansion, "expansion error: x"},
      {QueryErrorKind::Refused, "refused: x"},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryError(c.kind, "x").display(), c.text);
  // An empty message still leaves the colon and its trailing space.
  EXPECT_EQ(nilvo::refused_error("").display(), "refused: ");
}

TEST(QueryErrorDisplay, HintIsGluedAndPositionCountsFromOne) {
  QueryError e = nilvo::parse_error("bad");
  e.hint = "!";
  EXPECT_EQ(e.display(), "parse error: bad!");

  // Positions are stored from zero and shown plus one: 0 reads as character 1, 6 as character 7.
  EXPECT_EQ(nilvo::parse_error("x", 0).display(), "parse error: x (at character 1)");
  EXPECT_EQ(nilvo::parse_error("x", 6).display(), "parse error: x (at character 7)");
}

// Display order is kind, message, hint, cause, then the error's own position. A position therefore
// closes its level after everything nested in it.
TEST(QueryErrorDisplay, CauseComesBeforeTheOuterPosition) {
  QueryError inner = nilvo::parse_error("x", 2);
  QueryError outer = nilvo::with_cause(nilvo::expansion_error("in expansion of '&m' ('a b')"), inner);
  EXPECT_EQ(outer.display(), "expansion error: in expansion of '&m' ('a b'): parse error: x (at character 3)");

  // Both positioned: the inner one is written first, inside the chain.
  QueryError positioned = nilvo::with_cause(nilvo::parse_error("outer", 0), inner);
  positioned.hint = " (h)";
  EXPECT_EQ(positioned.display(), "parse error: outer (h): parse error: x (at character 3) (at character 1)");

  // Three levels keep their order.
  QueryError three = nilvo::with_cause(nilvo::lex_error("a"), nilvo::with_cause(nilvo::parse_error("b", 4), inner));
  // Positions unwind from the innermost: 2 shows as 3, then 4 as 5, and "a" has none to add.
  EXPECT_EQ(three.display(), "lex error: a: parse error: b: parse error: x (at character 3) (at character 5)");
}

TEST(QueryErrorDisplay, SecondCauseReplacesTheFirst) {
  QueryError e = nilvo::with_cause(nilvo::parse_error("outer"), nilvo::lex_error("first"));
  e = nilvo::with_cause(std::move(e), nilvo::lex_error("second"));
  EXPECT_EQ(e.display(), "parse error: outer: lex error: second");
  ASSERT_NE(e.cause(), nullptr);
  // The replaced cause must not survive one level further down, beneath "second".
  EXPECT_EQ(e.cause()->cause(), nullptr);
}

// Unlike display(), the debug record gives the position as stored, Some(2) here, and writes absent
// fields as None.
TEST(QueryErrorDebug, CompactRecord) {
  EXPECT_EQ(nilvo::parse_error("x", 2).debug(),
            "NilvoError { kind: Parse, message: \"x\", hint: None, at: Some(2), source: None }");

  // A quote, a backslash and a line feed, so the record has to escape all three.
  QueryError inner = nilvo::lex_error("say \"hi\"\\\n");
  inner.hint = "h";
  QueryError outer = nilvo::with_cause(QueryError(QueryErrorKind::Unsupported, "o"), inner);
  EXPECT_EQ(outer.debug(),
            "NilvoError { kind: Unsupported, message: \"o\", hint: None, at: None, source: "
            "Some(NilvoError { kind: Lex, message: \"say \\\"hi\\\"\\\\\\n\", hint: Some(\"h\"), at: None, "
            "source: None }) }");
}

TEST(QueryErrorDebug, AlternateFormIndentsEachLevel) {
  QueryError inner = nilvo::parse_error("y", 12);
  QueryError outer = nilvo::with_cause(nilvo::expansion_error("x"), inner);
  outer.hint = "h";
  // Each level adds four spaces, and Some( opens a level of its own, so the cause's fields start
  // at twelve.
  EXPECT_EQ(outer.debug(true),
            "NilvoError {\n"
            "    kind: Expansion,\n"
            "    message: \"x\",\n"
            "    hint: Some(\n"
            "        \"h\",\n"
            "    ),\n"
            "    at: None,\n"
            "    source: Some(\n"
            "        NilvoError {\n"
            "            kind: Parse,\n"
            "            message: \"y\",\n"
            "            hint: None,\n"
            "            at: Some(\n"
            "                12,\n"
            "            ),\n"
            "            source: None,\n"
            "        },\n"
            "    ),\n"
            "}");
}

TEST(QueryErrorValue, CopiesAreDeepAndCompareByValue) {
  QueryError original = nilvo::with_cause(nilvo::parse_error("outer", 1), nilvo::lex_error("inner"));
  QueryError copy = original;
  EXPECT_EQ(copy, original);
  // Writes through the copy's own source; if both errors shared one cause, the original would
  // change too.
  copy.source->message = "changed";
  EXPECT_EQ(original.cause()->message, "inner");
  // The two differ only in the nested message, so equality has to look into the cause.
  EXPECT_FALSE(copy == original);

  QueryError assigned = nilvo::lex_error("z");
  assigned = original;
  EXPECT_EQ(assigned.display(), "parse error: outer: lex error: inner (at character 2)");
  // Same kind and message, but one side has a cause, and that alone makes them unequal.
  EXPECT_FALSE(nilvo::parse_error("a") == nilvo::with_cause(nilvo::parse_error("a"), nilvo::parse_error("b")));
}

// A copy, comparison, display or destructor that called itself once per link could exhaust the
// stack at this depth.
TEST(QueryErrorValue, LongChainsCopyAndDropWithoutRecursion) {
  QueryError chain = nilvo::parse_error("leaf");
  // The chain is moved into its new outer error; copying it at each step would make the work grow
  // with the square of the length.
  for (int i = 0; i < 200000; ++i) chain = nilvo::with_cause(nilvo::parse_error("n"), std::move(chain));
  QueryError copy = chain;
  EXPECT_EQ(copy, chain);
  const std::string text = copy.display();
  // 17 is the length of "parse error: leaf", so the innermost error must end the text.
  EXPECT_EQ(text.substr(text.size() - 17), "parse error: leaf");
}
