// Quoted and interpolated texts, quantifiers and substitution literals.

#include "nilvo-syntax/src/lexer/readers.hpp"
#include "nilvo-syntax/tests/lexer/lex_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using nilvo::testing::LexCase;
using nilvo::testing::lexed;

// Checks how delimited texts are cut into literal parts and holes, how repeat counts are parsed,
// and when a substitution is recognised. Most cases go through the whole lexer and compare the
// printed tokens or the error message. A few call the readers directly to pin the index they hand
// back, since the caller resumes from there. Holes keep their source text unlexed, yet their
// nesting is still counted against a depth limit.
TEST(QuotedText, NamesAndInterpolations) {
  // A text without holes becomes a Name, one with a hole becomes Interp, and backticks give Shell
  // either way. Empty literal parts are left out, so "${x}" alone is one Hole. A hole ends at its
  // balancing closer, skipping nested braces and quoted ones: "${a{b}c}" holds "a{b}c". A
  // backslash disappears before "$", "(", a double quote or another backslash, but "\n" stays two
  // characters.
  const LexCase cases[] = {
      {R"("abc")", R"(Name { text: "abc", quoted: true, glued: false })"},
      {R"("")", R"(Name { text: "", quoted: true, glued: false })"},
      {R"(x"a")", R"(Name { text: "x", quoted: false, glued: false }, Name { text: "a", quoted: true, glued: true })"},
      {R"("a${x}b")", R"(Interp([Text("a"), Hole("x"), Text("b")]))"},
      {R"("${x}")", R"(Interp([Hole("x")]))"},
      {R"("${'}'}")", R"(Interp([Hole("'}'")]))"},
      {R"("${ x }")", R"(Interp([Hole(" x ")]))"},
      {R"("${a{b}c}")", R"(Interp([Hole("a{b}c")]))"},
      {R"("${f("x")}")", R"~(Interp([Hole("f(\"x\")")]))~"},
      {R"~("(,f(1))")~", R"~(Interp([Hole("f(1)")]))~"},
      {R"("a(,')'),b")", R"(Interp([Text("a"), Hole("')'"), Text(",b")]))"},
      {R"("a\$b")", R"(Name { text: "a$b", quoted: true, glued: false })"},
      {R"("\${x}")", R"(Name { text: "${x}", quoted: true, glued: false })"},
      {R"~("\(,x)")~", R"~(Name { text: "(,x)", quoted: true, glued: false })~"},
      {R"("a\"b\\c")", R"(Name { text: "a\"b\\c", quoted: true, glued: false })"},
      {R"("a\nb")", R"(Name { text: "a\\nb", quoted: true, glued: false })"},
      {"`ls -l`", R"(Shell([Text("ls -l")]))"},
      {"`a ${b}`", R"(Shell([Text("a "), Hole("b")]))"},
      {"`a\\`b`", R"(Shell([Text("a`b")]))"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;
}

TEST(QuotedText, Refusals) {
  // A blank hole is reported even when the closing quote is missing too, as the second row shows.
  // In the fourth row the single quote opens a run that swallows the "}", so the hole counts as
  // unterminated.
  const LexCase cases[] = {
      {R"("${ }")", "error: lex error: empty interpolation '${}'"},
      {R"("${})", "error: lex error: empty interpolation '${}'"},
      {R"("${a)", "error: lex error: unterminated interpolation '${…' (missing '}')"},
      {R"("${'a}")", "error: lex error: unterminated interpolation '${…' (missing '}')"},
      {R"~("(,f(1)")~", "error: lex error: unterminated interpolation '(,…' (missing ')')"},
      {R"("abc)", "error: lex error: unterminated quoted name (\"…)"},
      {"`ls", "error: lex error: unterminated quoted name (`…)"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;
}

// `levels` holes, each in a text inside the one before: "${"${x}"}" is two.
std::string nested_holes(std::size_t levels, std::string_view open, std::string_view close,
                         std::string_view inner = "x") {
  // The inner text may itself come from nested_holes. It is copied here before the call returns,
  // so a view of a temporary in the caller's expression is enough.
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(QuotedText, HolesNestNoDeeperThanTheParserGoes) {
  const std::string too_deep = "error: lex error: query nested more than 64 levels deep";
  // 64 levels is the deepest text accepted; 65 is refused below.
  const std::string at_limit = lexed(nested_holes(64, "\"${", "}\""));
  // rfind with position 0 tests the start of the string. The outer hole must begin with the raw
  // text of the next level, quote and "${" included.
  EXPECT_EQ(at_limit.rfind(R"(Interp([Hole("\"${)", 0), 0u) << at_limit.substr(0, 80);
  const LexCase cases[] = {
      {"\"${x}\"", R"(Interp([Hole("x")]))"},
      // A "${" in a single-quoted run of a hole, or after a backslash, opens nothing.
      {"\"${'\"${'}\"", R"(Interp([Hole("'\"${'")]))"},
      {"\"${\"\\${x}\"}\"", R"(Interp([Hole("\"\\${x}\"")]))"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;
  // One past the limit, by every opener and text that nests: quoted texts and
  // backtick shells, "${" and "(," holes.
  for (const std::string& text : {nested_holes(65, "\"${", "}\""), nested_holes(65, "\"(,", ")\""),
                                  nested_holes(65, "`${", "}`"),
                                  "/a[::t = " + nested_holes(40, "\"${", "}\"", nested_holes(25, "`(,", ")`")) + "]",
                                  nested_holes(100'000, "\"${", "}\"")}) {
    // The mixed text nests 40 quoted levels around 25 backtick ones, so 65 is reached only if both
    // kinds share one count. The text of 100,000 levels must give the same error as one level too
    // many. Messages are cut to 80 characters to stay readable.
    EXPECT_EQ(lexed(text), too_deep) << text.substr(0, 80);
  }
  // Side by side, holes do not add up.
  std::string wide;
  // Each text goes to the limit and closes again. A depth not given back on closing would already
  // exceed 64 in the second text.
  for (int i = 0; i < 100; ++i) wide += nested_holes(64, "\"${", "}\"") + " ";
  EXPECT_EQ(lexed(wide).rfind("error:", 0), std::string::npos);
}

TEST(QuotedText, ReaderAnswersTheIndexAfterTheCloser) {
  const std::u32string text = U"ab\"cd";
  auto r = nilvo::read_quoted_text(text, 0, U'"');
  ASSERT_TRUE(r);
  // The text starts after its opening quote; the closer is at index 2, so the next index is 3.
  EXPECT_EQ(r->next, 3u);
  ASSERT_EQ(r->parts.size(), 1u);
  EXPECT_EQ(r->parts[0], nilvo::InterpPart::literal("ab"));

  // With the end of the characters as closer, as for a shell body.
  auto body = nilvo::read_quoted_text(U"x${y}", 0, nilvo::end_of_text);
  ASSERT_TRUE(body);
  // The end of the text takes up no character, so next equals the length, 5, and not one more.
  EXPECT_EQ(body->next, 5u);
  EXPECT_EQ(body->parts, (std::vector<nilvo::InterpPart>{nilvo::InterpPart::literal("x"), nilvo::InterpPart::hole("y")}));
}

TEST(Quantifier, Forms) {
  // One number sets both bounds, and an empty maximum means no upper bound. Spaces may surround
  // the numbers, but two numbers need the ";" between them. 18446744073709551615 is the largest
  // 64-bit value and is accepted; one more is malformed rather than wrapped round. A comma has its
  // own message.
  const LexCase cases[] = {
      {"{3}", "Quant { min: 3, max: Some(3) }"},
      {"{ 2 ; 5 }", "Quant { min: 2, max: Some(5) }"},
      {"{2;}", "Quant { min: 2, max: None }"},
      {"{2; }", "Quant { min: 2, max: None }"},
      {"{18446744073709551615}", "Quant { min: 18446744073709551615, max: Some(18446744073709551615) }"},
      {"{2,5}", "error: lex error: the comma is retired in a quantifier: write {m;n} (rounded (+m;n))"},
      {"{;5}", "error: lex error: malformed quantifier '{…}': write {n}, {m;n}, or {m;}"},
      {"{x}", "error: lex error: malformed quantifier '{…}': write {n}, {m;n}, or {m;}"},
      {"{2;5", "error: lex error: malformed quantifier '{…}': write {n}, {m;n}, or {m;}"},
      {"{2 3}", "error: lex error: malformed quantifier '{…}': write {n}, {m;n}, or {m;}"},
      {"{18446744073709551616}", "error: lex error: malformed quantifier '{…}': write {n}, {m;n}, or {m;}"},
      {"{", "error: lex error: malformed quantifier '{…}': write {n}, {m;n}, or {m;}"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;

  std::size_t i = 0;
  EXPECT_EQ(nilvo::read_quantifier_number(U"  12  ;", i), 12u);
  // Spaces on both sides are consumed: the digits end at 4, and the index stops at 6, on the ";".
  EXPECT_EQ(i, 6u);
  // The index is both input and output, so it has to be reset before the next read.
  i = 0;
  EXPECT_EQ(nilvo::read_quantifier_number(U" ;", i), std::nullopt);
}

TEST(Substitution, AfterAPipe) {
  // "\/" puts a slash into a part and does not end it, which is why "s/a\/" is unterminated. Other
  // escapes such as "\." and "\1" keep their backslash. Modifiers must touch the last slash: in "/
  // x" the "x" is a separate Name.
  const LexCase cases[] = {
      {R"(| s/a\/b/c/gi)", R"(Pipe, Subst { pattern: "a/b", replacement: "c", mods: "gi" })"},
      {R"(|s/a\.b/\1/ x)",
       R"(Pipe, Subst { pattern: "a\\.b", replacement: "\\1", mods: "" }, Name { text: "x", quoted: false, glued: false })"},
      {"| s//x/", R"(Pipe, Subst { pattern: "", replacement: "x", mods: "" })"},
      {"| s/a/b", "error: lex error: unterminated substitution 's/pat/repl/'"},
      {R"(| s/a\/)", "error: lex error: unterminated substitution 's/pat/repl/'"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;
  // Not after a pipe: words and slashes.
  EXPECT_EQ(nilvo::testing::kinds("s/a/b/"), "Name Slash Name Slash Name Slash");
  // A pipe glued to "@" still counts as a pipe for the substitution after it.
  EXPECT_EQ(nilvo::testing::kinds("@| s/a/b/"), "At Pipe Subst");
}
