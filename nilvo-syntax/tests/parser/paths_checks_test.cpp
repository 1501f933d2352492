// The mark-anchor look-ahead, anchors, quantifier suffixes and the small
// shared checks of the path grammar.

#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/tests/parser/path_rules.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

// Exercises single rules of the path grammar apart from whole queries. Tokens are built by hand or
// lexed from text, then read through a QueryParser; the mark-anchor look-ahead takes the token
// list itself. Small helpers flatten a result into one string, so that one comparison covers the
// value or error and, where it matters, how many tokens were used. The last tests cover regex name
// tests: how they match, how copies share the compiled pattern and how a refusal is worded.
Token op(TokenKind kind) { return Token::simple(kind); }
Token word(std::string text) { return Token::name(std::move(text), false, false); }

// The count runs from the opening token through the closing one: MarkOpen, the name 3 and RParen
// print as `mark-index 3 / 3`.
std::string peek(const std::vector<Token>& tokens) {
  auto mark = peek_mark_anchor(tokens, 0);
  if (!mark) return "none";
  return dump_tree(mark->anchor) + " / " + std::to_string(mark->tokens);
}

// The two openers follow different rules. After MarkOpen, whatever follows the closing token is
// irrelevant, so a pipe or the end of the input is fine. After a plain LParen the anchor counts
// only if a navigation token comes next: `(item)` before a slash, `::` or an outgoing arrow is a
// mark, but before a pipe, `=` or the end it gives none.
TEST(PeekMarkAnchor, ReadsTheTokensAheadOnly) {
  const TokenKind mark = TokenKind::MarkOpen;
  const TokenKind paren = TokenKind::LParen;
  const TokenKind close = TokenKind::RParen;
  struct Case {
    std::vector<Token> tokens;
    std::string expected;
  };
  // The number rows mark the edges of an index: 0 is refused, 18446744073709551615 (2^64 - 1) is
  // the largest accepted, and one more gives none instead of wrapping round to 0. A quoted name is
  // refused, as are `9x` and `a/b`, while a leading underscore is allowed.
  const Case cases[] = {
      {{op(mark), op(TokenKind::At), op(close)}, "marks-all / 3"},
      {{op(mark), op(TokenKind::At), word("x"), op(close)}, "marks-name \"x\" / 4"},
      {{op(mark), op(TokenKind::At), word("9x"), op(close)}, "none"},
      {{op(mark), op(TokenKind::At)}, "none"},
      {{op(mark), word("0"), op(close)}, "none"},
      {{op(mark), word("3"), op(close)}, "mark-index 3 / 3"},
      {{op(mark), word("18446744073709551615"), op(close)}, "mark-index 18446744073709551615 / 3"},
      {{op(mark), word("18446744073709551616"), op(close)}, "none"},
      {{op(mark), word("."), op(close), op(TokenKind::Pipe)}, "mark-top / 3"},
      {{op(mark), word("item"), op(close), op(TokenKind::Pipe)}, "mark \"item\" / 3"},
      {{op(mark), Token::name("item", true, false), op(close)}, "none"},
      {{op(mark), word("a/b"), op(close)}, "none"},
      {{op(mark), word("_x"), op(close)}, "mark \"_x\" / 3"},
      {{op(paren), word("item"), op(close), op(TokenKind::Slash)}, "mark \"item\" / 3"},
      {{op(paren), word("item"), op(close), op(TokenKind::ColonColon)}, "mark \"item\" / 3"},
      {{op(paren), word("item"), op(close), op(TokenKind::Pipe)}, "none"},
      {{op(paren), word("item"), op(close)}, "none"},
      {{op(paren), word("2"), op(close), op(TokenKind::ArrowOut)}, "mark-index 2 / 3"},
      {{op(paren), word("2"), op(close), op(TokenKind::Eq)}, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(peek(c.tokens), c.expected) << c.expected;
}

TEST(ParseAnchor, NodeIdAndMarkAnchors) {
  // An empty optional inside a successful result means that no anchor was there. It prints as "no
  // anchor", which keeps it apart from a parse error, and `/a` then still has its slash left to
  // read.
  auto anchor = [](std::string_view text) {
    return test::run_path_rule(text, [](QueryParser& p) -> std::expected<std::string, QueryError> {
      auto a = parse_anchor(p);
      if (!a) return std::unexpected(std::move(a.error()));
      return *a ? dump_tree(**a) : std::string("no anchor");
    });
  };
  EXPECT_EQ(anchor("((!\"n1\"))/a"), "node-id(literal(text \"n1\")) …Slash");
  // A node-id anchor needs both closing parentheses, so one and none get the same message.
  EXPECT_EQ(anchor("((!5)"), "parse error: expected '))' to close the node-id anchor '((!…))'");
  EXPECT_EQ(anchor("((!5"), "parse error: expected '))' to close the node-id anchor '((!…))'");
  EXPECT_EQ(anchor("((m))/a"), "mark \"m\" …Slash");
  EXPECT_EQ(anchor("((@))"), "marks-all");
  EXPECT_EQ(anchor("/a"), "no anchor …Slash");
}

// The look-ahead agrees with the anchor forms: `((0))` starts none because indexes begin at 1, and
// `(m)` starts none because no navigation follows it.
TEST(ParseAnchor, AnchorStart) {
  for (const auto& [text, expected] : {std::pair{"((!1))", true}, std::pair{"((m))", true},
                                       std::pair{"((0))", false}, std::pair{"(m)", false}}) {
    auto tokens = lex_query_tokens(text);
    ASSERT_TRUE(tokens.has_value()) << text;
    QueryParser parser = make_query_parser(*tokens, {}, nullptr);
    EXPECT_EQ(peek_anchor_start(parser), expected) << text;
  }
}

// An open upper bound leaves the place after the semicolon empty, as in `{3;}`. The position tells
// whether the suffix token was consumed: 1 when a quantifier was read, 0 when none was there.
std::string quantifier(std::vector<Token> tokens) {
  QueryParser parser = make_query_parser(tokens, {}, nullptr);
  auto q = parse_quantifier_suffix(parser);
  if (!q) return q.error().display();
  if (!*q) return "none at " + std::to_string(parser.position);
  std::string out = "{" + std::to_string((*q)->min) + ";";
  if ((*q)->max) out += std::to_string(*(*q)->max);
  return out + "} at " + std::to_string(parser.position);
}

// A star or plus is a quantifier only as an unquoted name token glued to what precedes it. The
// spaced star and the quoted star both stay unread, which leaves them free for another reading.
TEST(QuantifierSuffix, BoundsAndGluedStars) {
  EXPECT_EQ(quantifier({Token::quant(2, 5)}), "{2;5} at 1");
  EXPECT_EQ(quantifier({Token::quant(3, std::nullopt)}), "{3;} at 1");
  EXPECT_EQ(quantifier({Token::quant(5, 2)}), "parse error: quantifier {5,2} has max below min");
  EXPECT_EQ(quantifier({Token::name("*", false, true)}), "{0;} at 1");
  EXPECT_EQ(quantifier({Token::name("+", false, true)}), "{1;} at 1");
  EXPECT_EQ(quantifier({Token::name("*", false, false)}), "none at 0");
  EXPECT_EQ(quantifier({Token::name("*", true, true)}), "none at 0");
  EXPECT_EQ(quantifier({}), "none at 0");
  EXPECT_EQ(group_bound(std::numeric_limits<std::uint64_t>::max()), std::numeric_limits<std::int64_t>::max());
  // 9223372036854775808 is 2^63, the first value too large for the signed result, so it is clamped
  // to 2^63 - 1 instead of turning negative.
  EXPECT_EQ(group_bound(9223372036854775808u), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(group_bound(7), 7);
}

// The position is printed for failures too, which pins that a refused token stays unread.
std::string colon(std::vector<Token> tokens) {
  QueryParser parser = make_query_parser(tokens, {}, nullptr);
  auto done = expect_spaced_colon(parser, "':' between the branches");
  return (done ? std::string("ok") : done.error().display()) + " at " + std::to_string(parser.position);
}

TEST(SmallChecks, SpacedColonAndRegisterDot) {
  // This guidance answers both an unspaced colon token and a Field token, where a colon is present
  // but badly spaced. With no colon at all, or no token left, the caller's own wording follows
  // "expected" instead.
  const std::string spacing = "parse error: ':' is an operator and takes a space on both sides: write ' : ' at 0";
  EXPECT_EQ(colon({Token::colon(true)}), "ok at 1");
  EXPECT_EQ(colon({Token::colon(false)}), spacing);
  EXPECT_EQ(colon({op(TokenKind::Field), word("e")}), spacing);
  EXPECT_EQ(colon({word("e")}), "parse error: expected ':' between the branches at 0");
  EXPECT_EQ(colon({}), "parse error: expected ':' between the branches at 0");

  std::vector<Token> dot = {word(".")};
  QueryParser parser = make_query_parser(dot, {}, nullptr);
  EXPECT_TRUE(expect_dot(parser, "@").has_value());
  EXPECT_EQ(parser.position, 1u);
  // The first call consumed the only token, so this one runs at the end of the input. Its message
  // quotes the text passed in by the caller.
  EXPECT_EQ(expect_dot(parser, "%%").error().display(), "parse error: expected '.' after '%%'");
}

// Only the exact unquoted words are refused: a quoted `and` is an ordinary name, and so is `andy`.
TEST(SmallChecks, RetiredBareConnectives) {
  const std::pair<Token, std::string> cases[] = {
      {word("and"), "parse error: the bare word 'and' is retired: write '&&' (or the dotted '.and.')"},
      {word("or"), "parse error: the bare word 'or' is retired: write '||' (or the dotted '.or.')"},
      {word("not"), "parse error: the bare word 'not' is retired: write '!' (or the dotted '.not.')"},
      {Token::name("and", true, false), "ok"},
      {word("andy"), "ok"},
  };
  for (const auto& [token, expected] : cases) {
    std::vector<Token> tokens = {token};
    QueryParser parser = make_query_parser(tokens, {}, nullptr);
    auto checked = refuse_bare_word_operator(parser);
    EXPECT_EQ(checked ? std::string("ok") : checked.error().display(), expected) << token.text;
    // The check only looks, so on success the rule that follows still finds the word in place.
    EXPECT_EQ(parser.position, 0u);
  }
}

TEST(SmallChecks, UnscopedReverseResolutionInsideAStep) {
  auto first_step = [](std::string_view text) {
    auto tokens = lex_query_tokens(text);
    QueryParser parser = make_query_parser(*tokens, {}, nullptr);
    auto path = parse_branch_path(parser, Anchor());
    EXPECT_TRUE(path.has_value()) << text;
    // The last step of the path is returned: for `/a<--` that is the reverse arrow, not `/a`. It
    // is cloned because the path is local to the lambda. A failed parse yields an empty step after
    // recording the failure.
    return path ? path->steps.back().clone() : Step{};
  };
  // A reverse arrow or a value match without a scope path counts, and so does one nested in a
  // group's alternative; a label such as `ref` does not bound the search. A scope path in the
  // argument does, and a forward arrow is not a reverse resolution at all.
  EXPECT_TRUE(walks_unscoped_reverse_resolution(first_step("/a<--")));
  EXPECT_TRUE(walks_unscoped_reverse_resolution(first_step("::a=>(::b)")));
  EXPECT_FALSE(walks_unscoped_reverse_resolution(first_step("/a<--(/b/*::y)")));
  EXPECT_FALSE(walks_unscoped_reverse_resolution(first_step("/a->b")));
  EXPECT_TRUE(walks_unscoped_reverse_resolution(first_step("(/x|(/y<--ref))")));
  EXPECT_FALSE(walks_unscoped_reverse_resolution(first_step("(/x|(/y<--(//s::p)))")));
}

TEST(SmallChecks, SortLocale) {
  // The doubled hyphen leaves an empty subtag, which no locale identifier allows.
  EXPECT_EQ(check_sort_locale(Value::text("ru--RU")).error().display(),
            "parse error: sort: 'ru--RU' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)");
  EXPECT_TRUE(check_sort_locale(Value::text("sr-Latn-RS")).has_value());
}

TEST(RegexNameTest, CompiledOnceAndSharedByCopies) {
  auto test = regex_name_test("^ch[0-9]+$");
  ASSERT_TRUE(test.has_value());
  const auto& regex = std::get<NameTestRegex>(test->node);
  ASSERT_NE(regex.compiled, nullptr);
  EXPECT_TRUE(name_regex_matches(*regex.compiled, "ch12"));
  EXPECT_FALSE(name_regex_matches(*regex.compiled, "ch12a"));
  auto unanchored = regex_name_test("b+");
  // Matching is a search, not a full match: `b+` finds `bb` inside `abba`. Above, `ch12a` fails
  // only because its pattern is anchored at both ends.
  EXPECT_TRUE(name_regex_matches(*std::get<NameTestRegex>(unanchored->node).compiled, "abba"));

  const NameTest copy = *test;
  // Equal addresses prove that the copy holds the same compiled object; a recompiled pattern would
  // match alike but live elsewhere.
  EXPECT_EQ(std::get<NameTestRegex>(copy.node).compiled.get(), regex.compiled.get());
}

// The pattern is quoted between `~(` and `)`, so `a(` shows as `~(a()`. The reason after the colon
// is a named feature where one is recognised, otherwise RE2's own words.
TEST(RegexNameTest, WhatRe2LacksIsRefusedByName) {
  EXPECT_EQ(regex_name_test("(?x)a b").error().display(),
            "parse error: bad regex '~((?x)a b)': the 'x' flag ('(?x') is not supported");
  EXPECT_EQ(regex_name_test("(?<=a)b").error().display(),
            "parse error: bad regex '~((?<=a)b)': look-behind ('(?<=') is not supported");
  EXPECT_EQ(regex_name_test("a(").error().display(), "parse error: bad regex '~(a()': missing ): a(");
}

TEST(RegexFault, NamesTheFeatureRe2Lacks) {
  // The quoted part stops at the construct at fault: `(?ix:a)` reports `(?ix`, and the named-group
  // row reports only `\k`, since RE2 accepts `(?P<n>a)` itself.
  const std::pair<const char*, const char*> cases[] = {
      {"(?=a)b", "look-ahead ('(?=') is not supported"},
      {"a(?!b)", "look-ahead ('(?!') is not supported"},
      {"(?<=a)b", "look-behind ('(?<=') is not supported"},
      {"(?<!a)b", "look-behind ('(?<!') is not supported"},
      {"(a)\\1", "back-references ('\\1') are not supported"},
      {"(?P<n>a)\\k<n>", "back-references ('\\k') are not supported"},
      {"(?x) a b", "the 'x' flag ('(?x') is not supported"},
      {"(?ix:a)", "the 'x' flag ('(?ix') is not supported"},
      {"(?>a)", "atomic groups ('(?>') are not supported"},
      {"a*+", "possessive quantifiers ('*+') are not supported"},
      {"(a)(?(1)b|c)", "conditionals ('(?(') are not supported"},
      {"a(?R)?", "recursion ('(?R') is not supported"},
      // Other faults keep RE2's words; what compiles has none.
      {"[a", "missing ]: [a"},
      {"a{2,1}", "invalid repetition size: {2,1}"},
  };
  // A pattern without a fault becomes the text "compiles", so a row that wrongly passes fails with
  // a readable difference.
  for (const auto& [pattern, fault] : cases) EXPECT_EQ(regex_fault(pattern).value_or("compiles"), fault) << pattern;
  // Not every `(?` is refused: the `i` flag and the non-capturing group are both RE2 syntax.
  EXPECT_EQ(regex_fault("(?i)a+(?:b|c)\\d$"), std::nullopt);
  EXPECT_EQ(regex_refusal("(?=a)", "look-ahead ('(?=') is not supported"),
            "bad regex '(?=a)': look-ahead ('(?=') is not supported");
}

}  // namespace
}  // namespace nilvo
