/*
 * Pins the exact text that nilvo's errors and debug trees render to, in the one-line form and in
 * the indented form. The trees are built by hand with DebugNode or come out of the error values,
 * and the result is compared with literals, so a change of a single space fails. The sample tree
 * and the nested error are built anew on each call, which leaves the tests independent of each
 * other.
 */
#include "nilvo-base/src/error/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using nilvo::DebugNode;

TEST(ErrorRenderEscapes, TextsAndCharactersQuoteDifferently) {
  using namespace std::string_view_literals;
  // The row with a NUL needs its sv suffix: a string_view made from a plain literal ends at the
  // first zero byte, and the row would lose its last character.
  const struct {
    std::string_view text;
    std::string_view quoted;
  } texts[] = {
      {"a\"b\\c\nd", R"("a\"b\\c\nd")"},
      {"it's", R"("it's")"},
      {"\t\r\0"sv, R"("\t\r\0")"},
      {"x\u0085y\u00ad", R"("x\u{85}y\u{ad}")"},  // Cc and Cf beyond ASCII
      {"\u2029\u3000", R"("\u{2029}\u{3000}")"},   // Zp, and Zs other than the space
      {"\U000F0000\U0010FFFF", R"("\u{f0000}\u{10ffff}")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // an encoded surrogate is no UTF-8
      {"\u00e9\u4e2d", "\"\u00e9\u4e2d\""},
  };
  for (const auto& c : texts) EXPECT_EQ(nilvo::debug_text_of(c.text), c.quoted) << c.quoted;
  // The engine's older entry point is the same implementation.
  EXPECT_EQ(nilvo::debug_quote("a\"\u0301"), R"("a\"\u{301}")");

  const struct {
    char32_t c;
    std::string_view quoted;
  } chars[] = {
      {U'\'', R"('\'')"}, {U'"', R"('"')"},      {U'\t', R"('\t')"},       {U'\\', R"('\\')"},
      {U'\0', R"('\0')"}, {U',', "','"},         {U'\u00e9', "'\u00e9'"},  {U'\u0301', R"('\u{301}')"},
      {0xD800, R"('\u{d800}')"},                 {0x110000, R"('\u{110000}')"},
  };
  for (const auto& c : chars) {
    // Declared inside the loop so that nothing from the row before can end up in the comparison.
    std::string out;
    nilvo::append_debug_char(out, c.c);
    EXPECT_EQ(out, c.quoted) << c.quoted;
  }
}

// One tree with every shape: a unit, a text, numbers, options, lists and a
// nested record.
DebugNode sample_debug_tree() {
  // The order of the add calls is the order of the fields in the output, so moving one breaks the
  // literals in both tests that render this tree.
  return DebugNode::record("Sample")
      .add("unit", DebugNode::unit("Nothing"))
      .add("text", DebugNode::text("say \"hi\"\n"))
      .add("at", DebugNode::some(DebugNode::number(12)))
      .add("hint", DebugNode::none())
      .add("empty", DebugNode::list())
      .add("names", DebugNode::text_list({"a", "b"}))
      .add("inner", DebugNode::tuple("Wrap").add(DebugNode::record("Point").add("x", DebugNode::signed_number(-1))));
}

TEST(ErrorRenderDebug, CompactForm) {
  EXPECT_EQ(nilvo::debug_string(sample_debug_tree()),
            "Sample { unit: Nothing, text: \"say \\\"hi\\\"\\n\", at: Some(12), hint: None, empty: [], "
            "names: [\"a\", \"b\"], inner: Wrap(Point { x: -1 }) }");
  EXPECT_EQ(nilvo::debug_string(DebugNode::list()), "[]");
  // An empty list has nothing to put on a line of its own, so the indented form adds neither a
  // line break nor a comma.
  EXPECT_EQ(nilvo::debug_string(DebugNode::list(), true), "[]");
  EXPECT_EQ(nilvo::debug_string(DebugNode::unit("NoKey"), true), "NoKey");
}

// Each level adds four spaces and each item ends in a comma, the last one too. The field x lies
// inside Sample, Wrap and Point, hence its twelve spaces. A line break within a text stays an
// escaped \n and does not split the line.
TEST(ErrorRenderDebug, AlternateFormPutsEachItemOnItsOwnLine) {
  EXPECT_EQ(nilvo::debug_string(sample_debug_tree(), true),
            "Sample {\n"
            "    unit: Nothing,\n"
            "    text: \"say \\\"hi\\\"\\n\",\n"
            "    at: Some(\n"
            "        12,\n"
            "    ),\n"
            "    hint: None,\n"
            "    empty: [],\n"
            "    names: [\n"
            "        \"a\",\n"
            "        \"b\",\n"
            "    ],\n"
            "    inner: Wrap(\n"
            "        Point {\n"
            "            x: -1,\n"
            "        },\n"
            "    ),\n"
            "}");
  // A one-field tuple: name and "(", the indented field and ",", then ")".
  EXPECT_EQ(nilvo::debug_string(DebugNode::tuple("Target").add(DebugNode::text("ftp://x")), true),
            "Target(\n    \"ftp://x\",\n)");
}

// An atom goes in as it is, without quotes or escapes. In the indented form its own lines shift
// with the level: "code: 1," has four spaces in the atom and eight in the result. The compact form
// leaves them alone.
TEST(ErrorRenderDebug, EmbeddedMultiLineTextMovesInWithItsLevel) {
  const DebugNode node = DebugNode::tuple("Sqlite").add(DebugNode::atom("Lib {\n    code: 1,\n}"));
  EXPECT_EQ(nilvo::debug_string(node), "Sqlite(Lib {\n    code: 1,\n})");
  EXPECT_EQ(nilvo::debug_string(node, true), "Sqlite(\n    Lib {\n        code: 1,\n    },\n)");
}

// A plain {} takes the next argument, while {0} and {1} pick by index and may repeat. Whatever
// cannot be filled stays as written: a third {} with two arguments, the name {x}, a lone brace.
TEST(ErrorRenderTemplates, PlaceholdersFillInOrderOrByNumber) {
  const std::string_view args[] = {"a", "b"};
  EXPECT_EQ(nilvo::fill_template("reading {} as {}", args, 2), "reading a as b");
  EXPECT_EQ(nilvo::fill_template("@{0}({1}) @{0}", args, 2), "@a(b) @a");
  EXPECT_EQ(nilvo::fill_template("{} {} {}", args, 2), "a b {}");
  EXPECT_EQ(nilvo::fill_template("{x} {", args, 2), "{x} {");
  EXPECT_EQ(nilvo::fill_template("opening pobrunsil vault", nullptr, 0), "opening pobrunsil vault");
}

// The outer error has a position and a cause, the inner one has neither, so one value shows both
// Some and None for "at" and "source".
nilvo::QueryError nested_query_error() {
  return nilvo::with_cause(nilvo::parse_error("a", 12), nilvo::lex_error("b"));
}

TEST(ErrorRenderQueryError, NilvoErrorRecordInBothForms) {
  const nilvo::QueryError e = nested_query_error();
  EXPECT_EQ(e.debug(),
            "NilvoError { kind: Parse, message: \"a\", hint: None, at: Some(12), source: Some(NilvoError { kind: Lex, "
            "message: \"b\", hint: None, at: None, source: None }) }");
  EXPECT_EQ(e.debug(true),
            "NilvoError {\n"
            "    kind: Parse,\n"
            "    message: \"a\",\n"
            "    hint: None,\n"
            "    at: Some(\n"
            "        12,\n"
            "    ),\n"
            "    source: Some(\n"
            "        NilvoError {\n"
            "            kind: Lex,\n"
            "            message: \"b\",\n"
            "            hint: None,\n"
            "            at: None,\n"
            "            source: None,\n"
            "        },\n"
            "    ),\n"
            "}");
  // The debug form keeps the stored position; only the display adds one.
  EXPECT_EQ(e.display(), "parse error: a: lex error: b (at character 13)");
}

TEST(ErrorRenderQueryError, AsAnErrorValueItsSourceIsTheCause) {
  const nilvo::QueryErrorValue value(nested_query_error());
  // ASSERT rather than EXPECT, since the next lines dereference the pointer.
  ASSERT_NE(value.cause(), nullptr);
  EXPECT_EQ(value.cause()->message(), "lex error: b");
  EXPECT_EQ(value.cause()->cause(), nullptr);
  EXPECT_EQ(value.debug_text(), nested_query_error().debug());
  // The nested text shows inside the display and again as the cause.
  EXPECT_EQ(nilvo::chain_text(value), "parse error: a: lex error: b (at character 13): lex error: b");
  EXPECT_EQ(nilvo::chain_text(nilvo::QueryErrorValue(nilvo::refused_error("no"))), "refused: no");
  // Copies share the chain and stay valid after the original is gone.
  auto copy = std::make_unique<nilvo::QueryErrorValue>(value);
  // Copied from the heap object, not from value, so that the reset below destroys the very object
  // this copy was made from.
  const nilvo::QueryErrorValue second = *copy;
  copy.reset();
  EXPECT_EQ(nilvo::chain_text(second), nilvo::chain_text(value));
}

// At this depth one stack frame per level could exhaust the stack. Destroying the chain when the
// test ends has to cope with the same depth.
TEST(ErrorRenderQueryError, LongChainsRenderWithoutRecursion) {
  constexpr int levels = 100000;
  nilvo::QueryError chain = nilvo::parse_error("leaf");
  // Each round makes the chain so far the cause of a new error, so the leaf, made first, ends up
  // innermost. The moved-from variable is assigned again in the same statement and never read in
  // between.
  for (int i = 0; i < levels; ++i) chain = nilvo::with_cause(nilvo::parse_error("n"), std::move(chain));
  std::string expected;
  for (int i = 0; i < levels; ++i) {
    expected += "NilvoError { kind: Parse, message: \"n\", hint: None, at: None, source: Some(";
  }
  expected += "NilvoError { kind: Parse, message: \"leaf\", hint: None, at: None, source: None }";
  for (int i = 0; i < levels; ++i) expected += ") }";
  EXPECT_EQ(chain.debug(), expected);
}

TEST(ErrorRenderEmbedded, IoAndDecodeErrors) {
  const nilvo::IoError os(2, "No such \"file\"");
  EXPECT_EQ(os.message(), "No such \"file\"");
  EXPECT_EQ(os.debug_text(), R"(Os { code: 2, message: "No such \"file\"" })");
  // Code 0 selects the Custom form, which shows no code; the nonzero code above gives Os with its
  // number.
  EXPECT_EQ(nilvo::IoError(0, "early end").debug_text(), R"(Custom { message: "early end" })");
  const nilvo::IoError from_errno = nilvo::IoError::from_errno(ENOENT);
  EXPECT_EQ(from_errno.code(), ENOENT);
  // The wording depends on the C library, so it is asked for here and not written out.
  EXPECT_EQ(from_errno.text(), std::strerror(ENOENT));

  const nilvo::ClientError client("disk I/O error", "SqliteFailure(Error { code: 10 })");
  EXPECT_EQ(client.message(), "disk I/O error");
  EXPECT_EQ(client.debug_text(true), "SqliteFailure(Error { code: 10 })");

  EXPECT_EQ(nilvo::TextDecodeErrorValue(nilvo::TextDecodeError::not_utf8(5)).debug_text(), "NotUtf8 { offset: 5 }");
  const nilvo::TextDecodeErrorValue label(nilvo::TextDecodeError::unknown_label("x\""));
  EXPECT_EQ(label.debug_text(), R"(UnknownLabel("x\""))");
  // The cut at 26 keeps 23 characters of words and spaces, then the quote, the x and the
  // backslash. That is enough to show that the label is escaped in the message too, and leaves the
  // rest of the wording open.
  EXPECT_EQ(label.message().substr(0, 26), R"(unknown encoding label "x\)");
  EXPECT_EQ(label.cause(), nullptr);
}

}  // namespace
