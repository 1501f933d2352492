// The decision at "(": short forms, regex, trait, predicate and shell
// literals, rounded quantifiers.

#include "nilvo-syntax/src/lexer/readers.hpp"
#include "nilvo-syntax/tests/lexer/lex_helpers.hpp"

#include <gtest/gtest.h>

using nilvo::testing::kinds;
using nilvo::testing::LexCase;
using nilvo::testing::lexed;

// Feeds short texts to the lexer and compares a printed form of the tokens: lexed prints each
// token with its fields, kinds prints the kind names alone. A refused text prints as its error
// message, so accepted and refused inputs can share a table. What stands before the "(" matters as
// much as what follows it: "f(3)" keeps its parentheses, while " (3)" becomes a short form. The
// regex reader and the trait scanner are also called directly, with the index of the first
// character after the opener.
TEST(ParenForms, DoubleShortForms) {
  const LexCase cases[] = {
      {"((0))", "Driver"},
      {"((2))", R"(Dollar, Dollar, Name { text: "2", quoted: false, glued: true })"},
      {"((x))", R"(MarkOpen, Name { text: "x", quoted: false, glued: true }, RParen)"},
      {"(())", "Caret"},
      {"((@))", "MarkOpen, At, RParen"},
      {"((*))", "MarkOpen, At, RParen"},
      {"((@a))", R"(MarkOpen, At, Name { text: "a", quoted: false, glued: true }, RParen)"},
      {"((.3))", R"(MarkOpen, Name { text: "3", quoted: false, glued: true }, RParen)"},
      {"((.x))", R"(MarkOpen, Name { text: ".x", quoted: false, glued: true }, RParen)"},
      {"((_x))", R"(MarkOpen, Name { text: "_x", quoted: false, glued: true }, RParen)"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;
  // Right after the "@(" of a list the first "(" is the list's own: no double form.
  EXPECT_EQ(kinds("@((1))"), "At LParen LParen Name RParen RParen");
  // The space after "@" frees the parentheses from the list, so "((1))" reads as two Dollars and a
  // Name, as "((2))" does above.
  EXPECT_EQ(kinds("@ ((1))"), "At Dollar Dollar Name");
  // Without "))" there is no double form.
  EXPECT_EQ(kinds("((x) y)"), "LParen LParen Name RParen Name RParen");
}

TEST(ParenForms, SingleShortForms) {
  // The parentheses themselves leave no token here: "(=n)" is just Amp and Name. A leading "*"
  // turns into At, except that the lone "(*)" also keeps the star as its name.
  const LexCase cases[] = {
      {" (3)", R"(Dollar, Name { text: "3", quoted: false, glued: true })"},
      {"(*.)", R"(At, Name { text: ".", quoted: false, glued: true })"},
      {"(*-)", R"(At, Name { text: "-", quoted: false, glued: true })"},
      {"(*)", R"(At, Name { text: "*", quoted: false, glued: true })"},
      {"(-)", R"(Dollar, Name { text: "-", quoted: false, glued: true })"},
      {"(.)", R"(Dollar, Name { text: ".", quoted: false, glued: true })"},
      {"(_)", R"(Dollar, Name { text: "_", quoted: false, glued: true })"},
      {"(.x)", R"(Dollar, Name { text: ".x", quoted: false, glued: true })"},
      {"(=n)", R"(Amp, Name { text: "n", quoted: false, glued: true })"},
      {"(=n!)", R"(Amp, Name { text: "n", quoted: false, glued: true }, Bang)"},
      {"(,x_1)", R"(Dollar, Name { text: "x_1", quoted: false, glued: true })"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;
  // Both tokens made from one short form carry the span of the whole form. In " (3)" the "(" is at
  // 1 and the ")" at 3, so each span is {1, 4} with an exclusive end.
  EXPECT_EQ(nilvo::lex_query(" (3)")->spans, (std::vector<nilvo::TokenSpan>{{1, 4}, {1, 4}}));

  // Near misses that must keep LParen and RParen: glued to a name, a space after "(", a plain word
  // with no sigil, or a dot inside the name. The "(=" rows fall back to the ordinary rule for "=",
  // which then refuses them.
  const LexCase not_short[] = {
      {"f(3)", "Name LParen Name RParen"},
      {"( 3)", "LParen Name RParen"},
      {"(x)", "LParen Name RParen"},
      {"(a.b)", "LParen Name RParen"},
      {"(*x)", "LParen Name RParen"},
      {"(=a.b)", "error: lex error: '=' is an operator and takes a space on both sides: write ' = '"},
      {"(=)", "error: lex error: '=' is an operator and takes a space on both sides: write ' = '"},
      {"$x(3)", "Dollar Name LParen Name RParen"},
  };
  for (const auto& c : not_short) EXPECT_EQ(kinds(c.input), c.expected) << c.input;
}

TEST(ParenForms, RegexLiterals) {
  // The literal ends at "/" plus optional flags plus ")", so the inner "/" of " (/a/b/)" stays in
  // the pattern. Flags move to the front as "(?i)", and "\/" loses its backslash while "\d" keeps
  // it.
  const LexCase cases[] = {
      {R"( (/a\/b/i))", R"(Regex("(?i)a/b"))"},
      {" (/x/)", R"(Regex("x"))"},
      {" (/a/ims)", R"(Regex("(?ims)a"))"},
      {" (/a/x)", R"(Regex("(?x)a"))"},
      {R"( (/a\d/))", R"(Regex("a\\d"))"},
      {" (/a/b/)", R"(Regex("a/b"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;

  // Right after a step no flags are read, so "/i)" is pattern and the
  // literal never closes.
  EXPECT_EQ(kinds(R"(/(/a\/b/i))"), "Slash LParen Slash Name Backslash Slash Name Slash Name RParen");
  // After a step a literal without flags still closes, since "/)" needs no flags to be recognised.
  EXPECT_EQ(kinds("/(/a/)"), "Slash Regex");
  // A bare newline ends the attempt, and the characters are then lexed as ordinary tokens.
  EXPECT_EQ(kinds("(/a\n/)"), "LParen Slash Name Slash RParen");
  EXPECT_EQ(kinds("(//a)"), "LParen SlashSlash Name RParen");
  EXPECT_EQ(kinds("f(/a/)"), "Name LParen Slash Name Slash RParen");
  EXPECT_EQ(kinds("a !== (/x/)"), "Name NotMatchEq Regex");

  // An attempt that gave up says nothing past where it stopped, nor for a
  // later attempt that may read flags when it could not.
  EXPECT_EQ(kinds("(/a\n (/b/)"), "LParen Slash Name Regex");
  // The first "(" follows a step and may not read flags, so "/i)" does not close it. The second
  // follows a space and may, so a failure of the first must not be remembered as a failure for
  // both.
  EXPECT_EQ(kinds("/(/a (/b/i)"), "Slash LParen Slash Name Regex");
  // Cutting at the last "Regex" drops the tokens before it and leaves the literal alone to
  // compare.
  EXPECT_EQ(lexed("/(/a (/b/i)").substr(lexed("/(/a (/b/i)").rfind("Regex")), R"(Regex("(?i)b"))");
  std::string unclosed;
  // 20000 openers that never close, 80000 characters in all. If each attempt scanned to the end of
  // the text, the work would grow with the square of the length.
  for (int i = 0; i < 20000; ++i) unclosed += " (/x";
  auto many = nilvo::lex_query(unclosed);
  ASSERT_TRUE(many);
  // Each " (/x" falls back to LParen, Slash and Name, hence 3 * 20000 tokens.
  EXPECT_EQ(many->tokens.size(), 60000u);

  auto r = nilvo::read_regex_literal(U"a\\\nb/)z", 0, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pattern, "a\\\nb");
  // A backslash carries the newline into the pattern, unlike the bare one above. The ")" is at
  // index 5, so reading resumes at 6, on the "z".
  EXPECT_EQ(r->next, 6u);
  EXPECT_FALSE(nilvo::read_regex_literal(U"a\\", 0, true));
  // The last argument says whether flags may be read; with false, "/i)" is not a closer.
  EXPECT_FALSE(nilvo::read_regex_literal(U"a/i)", 0, false));
}

TEST(ParenForms, Traits) {
  // A trait yields Lt and Gt although it is written with parentheses. The two texts differ in the
  // before field of Lt: true where the trait opens the text, false where it is glued to "dir".
  EXPECT_EQ(lexed("(: dir && !hidden )"),
            R"(Lt { spaced: false, before: true }, Name { text: "dir", quoted: false, glued: false }, AmpAmp, )"
            R"(Bang, Name { text: "hidden", quoted: false, glued: true }, Gt { spaced: false, before: false })");
  EXPECT_EQ(lexed("/dir(:hidden)"),
            R"(Slash, Name { text: "dir", quoted: false, glued: true }, Lt { spaced: false, before: false }, )"
            R"(Name { text: "hidden", quoted: false, glued: true }, Gt { spaced: false, before: false })");
  // The content decides between a trait and an ordinary group: a comma, a single "|", ">=" or a
  // spaced "-b" rules the trait out, while "||" and a hyphen inside a name do not. Inner
  // parentheses keep their own closer, so in "(:a (b) c)" the first ")" is RParen and the last is
  // Gt.
  const LexCase cases[] = {
      {"(: a, b)", "LParen Colon Name Comma Name RParen"},
      {"(:)", "Lt Gt"},
      {"(:", "Lt"},
      {"(:a || b)", "Lt Name PipePipe Name Gt"},
      {"(:a | b)", "LParen Field Name Pipe Name RParen"},
      {"(:a-b)", "Lt Name Gt"},
      {"(: a -b)", "LParen Colon Name Name RParen"},
      {"(:a (b) c)", "Lt Name LParen Name RParen Name Gt"},
      {"(:a xml:lang)", "Lt Name Name Field Name Gt"},
      {"(:a >= b)", "LParen Field Name Ge Name RParen"},
      {"(:-x)", "LParen ArrowOut Name RParen"},
      {"(::x)", "LParen ColonColon Name RParen"},
      {"f(:x)", "Name LParen Field Name RParen"},
      {"(:a (:b) c)", "Lt Name Lt Name Gt Name Gt"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.input), c.expected) << c.input;

  // The scanner agrees at every "(:" of one text.
  const std::u32string text = U"(:a (:b, c) d) (:e)";
  // The indexes point just past each "(:": 2 and 6 for the nested pair, 17 for the last one.
  const nilvo::TraitScanner scanner(text);
  EXPECT_FALSE(scanner.opens_trait(2));  // its span holds the ","
  EXPECT_FALSE(scanner.opens_trait(6));
  EXPECT_TRUE(scanner.opens_trait(17));
  EXPECT_EQ(nilvo::opens_trait(text, 17), scanner.opens_trait(17));
  // Bars are taken in pairs from the left: "|||" leaves a single one over, which rules the trait
  // out, while "||||" makes two pairs.
  EXPECT_FALSE(nilvo::TraitScanner(U"(:a |||b)").opens_trait(2));
  EXPECT_TRUE(nilvo::TraitScanner(U"(:a ||||b)").opens_trait(2));
}

TEST(ParenForms, Predicates) {
  EXPECT_EQ(kinds("(? x )"), "LBracket Name RBracket");
  // The closers of the inner form stay RParen; the ")" that matches "(?" is the one that becomes
  // RBracket.
  EXPECT_EQ(kinds("(? ((!x)) )"), "LBracket IdAnchorOpen Name RParen RParen RBracket");
  // Being glued to a name does not stop a predicate, unlike "f(:x)" and "f(;x)", which stay calls.
  EXPECT_EQ(kinds("f(?x)"), "Name LBracket Name RBracket");
  EXPECT_EQ(kinds("(? (a) )"), "LBracket LParen Name RParen RBracket");
}

TEST(ParenForms, ShellLiterals) {
  // The body runs to the balancing ")". Parentheses inside quotes do not count, so the open quote
  // in "(;echo 'a)" swallows the closer. Quotes stay in the text, whereas "\)" loses its
  // backslash. A body such as "3" or "3;5" is refused as a misspelt quantifier.
  const LexCase cases[] = {
      {"(;ls -l)", R"(Shell([Text("ls -l")]))"},
      {"(;echo 'a)b')", R"(Shell([Text("echo 'a)b'")]))"},
      {R"((;echo "a)b"))", R"(Shell([Text("echo \"a)b\"")]))"},
      {"(;a (b) c)", R"(Shell([Text("a (b) c")]))"},
      {R"((;a \) b))", R"(Shell([Text("a ) b")]))"},
      {"(;echo ${x})", R"(Shell([Text("echo "), Hole("x")]))"},
      {"(;)", "Shell([])"},
      {"(;3;5)", "error: lex error: the rounded quantifier is (+m;n) — (;…) is the shell literal"},
      {"(;3)", "error: lex error: the rounded quantifier is (+m;n) — (;…) is the shell literal"},
      {"(;ls", "error: lex error: unterminated shell literal '(;…)': no balancing ')'"},
      {"(;echo 'a)", "error: lex error: unterminated shell literal '(;…)': no balancing ')'"},
      {"(;echo ${x)", "error: lex error: unterminated interpolation '${…' (missing '}')"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;
  // A NUL in the body is text, not the end of it.
  EXPECT_EQ(lexed(std::string_view("(;a\0b)", 6)), "Shell([Text(\"a\\0b\")])");
  EXPECT_EQ(kinds("f(;x)"), "Name LParen Semi Name RParen");
  // The second ";" belongs to the body, so this is a literal and not an error.
  EXPECT_EQ(kinds("(;;)"), "Shell");
}

TEST(ParenForms, RoundedQuantifiers) {
  // The ";" makes the quantifier: "(+2)" without it is a group around the name "+2". A missing
  // minimum or one too large for 64 bits is an error, not a fallback to a group.
  const LexCase cases[] = {
      {"(+2;5)", "Quant { min: 2, max: Some(5) }"},
      {"(+2;)", "Quant { min: 2, max: None }"},
      {"(+2)", R"(LParen, Name { text: "+2", quoted: false, glued: true }, RParen)"},
      {"(+;5)", "error: lex error: malformed rounded quantifier '(+…)': write (+m;n) or (+m;)"},
      {"(+99999999999999999999;)", "error: lex error: malformed rounded quantifier '(+…)': write (+m;n) or (+m;)"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.input), c.expected) << c.input;
  // These fall back to ordinary tokens: a second ";", a space inside, or no closing ")". The
  // braced form does accept spaces, as in "{ 2 ; 5 }".
  EXPECT_EQ(kinds("(+2;3;4)"), "LParen Name Semi Name Semi Name RParen");
  EXPECT_EQ(kinds("(+2; 5)"), "LParen Name Semi Name RParen");
  EXPECT_EQ(kinds("(+2;5"), "LParen Name Semi Name");
}
