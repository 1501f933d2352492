// Text → tree → text over the parser: the written text is the expected one,
// and it reads back as the same tree.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {
namespace {

struct Parsed {
  std::string dump;
  std::string written;
};

// The rule's tree dumped and written back; an error or unread tokens as text.
template <class Rule, class Write>
std::optional<Parsed> read(std::string_view text, Rule rule, Write write, std::string& problem) {
  auto tokens = lex_query_tokens(text);
  if (!tokens) {
    problem = "lex: " + tokens.error().display();
    return std::nullopt;
  }
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  auto tree = rule(parser);
  if (!tree) {
    problem = tree.error().display();
    return std::nullopt;
  }
  if (!parser.at_end()) {
    problem = "stops at token " + std::to_string(parser.position);
    return std::nullopt;
  }
  return Parsed{dump_tree(*tree), write(*tree)};
}

struct Case {
  const char* text;
  const char* written;
};

template <class Rule, class Write>
void round_trip(const Case& c, Rule rule, Write write) {
  std::string problem;
  const auto first = read(c.text, rule, write, problem);
  ASSERT_TRUE(first) << c.text << ": " << problem;
  EXPECT_EQ(first->written, c.written) << c.text;
  const auto second = read(first->written, rule, write, problem);
  ASSERT_TRUE(second) << first->written << ": " << problem;
  EXPECT_EQ(second->dump, first->dump) << c.text << " written as " << first->written;
}

void value_round_trip(const Case& c) {
  round_trip(c, [](QueryParser& p) { return parse_value_expression(p); },
             [](const Expr& e) { return unparse_expr(e); });
}

void path_round_trip(const Case& c) {
  round_trip(c, [](QueryParser& p) { return parse_branch_path(p, Anchor()); },
             [](const Branch& b) { return unparse_path(b); });
}

TEST(UnparseRoundTrip, Arithmetic) {
  for (const Case& c : {
           Case{"8 - 2 - 1", "8 - 2 - 1"},
           Case{"8 - (2 - 1)", "8 - (2 - 1)"},
           Case{"(1 + 2) * 3", "(1 + 2) * 3"},
           Case{"1 + 2 * 3", "1 + 2 * 3"},
           Case{"::a mod (::b * 2)", "::a mod (::b * 2)"},
           Case{"::a x ::b div 2", "::a x ::b div 2"},
           Case{"-(::a + 1)", "- (::a + 1)"},
           Case{"- - 1", "- - 1"},
           Case{"(:n + 1) * 2", "( :n + 1) * 2"},
           Case{"/a$ + 1", "/a$ + 1"},
       }) {
    value_round_trip(c);
  }
}

TEST(UnparseRoundTrip, OperandsAndSelectors) {
  for (const Case& c : {
           Case{":name", ":name"},
           Case{":a:b", ":a:b"},
           Case{"$.row[2]:name:::src", "$.row[2]:name:::src"},
           Case{"$.v[\"age\"]", "$.v[\"age\"]"},
           Case{"$.v[2, 3]", "$.v[2; 3]"},
           Case{"$.v[..3]", "$.v[..3]"},
           Case{"$.v[2..]", "$.v[2..]"},
           Case{"1..10..2", "1..10..2"},
           Case{"-3..3", "-3..3"},
           Case{"(::x)..10", "(::x)..10"},
           Case{"1..(::n + 1)", "1..(::n + 1)"},
           Case{"(::x)..(::y)..2", "(::x)..(::y)..2"},
           Case{"$1", "$1"},
           Case{"$ord", "$ord"},
           Case{"$.", "$."},
           Case{"@.", "@."},
           Case{"_/a", "_/a"},
           Case{"$$2/a::b", "$$2/a::b"},
           Case{"$*", "$*"},
           Case{"$-::label", "$-::label"},
           Case{"@*", "@*"},
           Case{"@-", "@-"},
           Case{"%+", "%+"},
           Case{"now()", "now()"},
           Case{"\"a$b\"", "\"a$b\""},
           Case{"\"a\\${b}\"", "\"a\\${b}\""},
           Case{"\"f\\(, x\"", "\"f\\(, x\""},
           Case{"2.5", "2.5"},
           Case{"null", "null"},
           Case{"(::a + 1):x", "(::a + 1):x"},
           Case{"(- ::a):x", "(- ::a):x"},
       }) {
    value_round_trip(c);
  }
}

TEST(UnparseRoundTrip, CoalescingConditionalsAndMatches) {
  for (const Case& c : {
           Case{"::a = 1 ?? ::y", "(::a = 1) ?? ::y"},
           Case{"::x ?? ::y ?? ::z", "::x ?? ::y ?? ::z"},
           Case{"(::x ?? ::y) ?? ::z", "(::x ?? ::y) ?? ::z"},
           Case{"(::x ?? ::y) + 1", "(::x ?? ::y) + 1"},
           Case{"(::x ?? ::y)[1]", "(::x ?? ::y)[1]"},
           Case{"(::x ?? ::y) = 1", "((::x ?? ::y) = 1)"},
           Case{"-(::x ?? ::y)", "- (::x ?? ::y)"},
           Case{"::x ? 1 : ::y ? 2 : 3", "(::x ? 1 : (::y ? 2 : 3))"},
           Case{"(:a ? 1 : 2)", "( :a ? 1 : 2)"},
           Case{"::n ?= 1 ? \"one\" : 2 ? \"two\" : \"many\"", "(::n ?= 1 ? \"one\" : 2 ? \"two\" : \"many\")"},
           Case{"::n ?= (/^a/i) ? 1 : 2", "(::n ?= (/^a/i) ? 1 : 2)"},
           Case{"(:n ?= 1 ? 2 : 3)", "( :n ?= 1 ? 2 : 3)"},
       }) {
    value_round_trip(c);
  }
}

TEST(UnparseRoundTrip, Conditions) {
  for (const Case& c : {
           Case{"(:a = 1)", "( :a = 1)"},
           Case{"(::a = 1 || ::b = 2) && ::c = 3", "((::a = 1 || ::b = 2) && ::c = 3)"},
           Case{"::x == *\"abc\"*", "(::x == *\"abc\"*)"},
           Case{"::x == \"a\"*", "(::x == \"a\"*)"},
           Case{"::x == (/ab+/i)", "(::x == (/ab+/i))"},
           Case{"::x !== (/a\\/b/)", "(::x !== (/a\\/b/))"},
           Case{"!(::a = 1)", "(!(::a = 1))"},
           Case{"!::a", "(!::a)"},
       }) {
    value_round_trip(c);
  }
}

TEST(UnparseRoundTrip, Paths) {
  for (const Case& c : {
           Case{"/a/b::c", "/a/b::c"},
           Case{"//?*", "//?*"},
           Case{"/a\\", "/a\\"},
           Case{"/a\\\\?", "/a\\\\?"},
           Case{"/a>b", "/a>b"},
           Case{"/a<\"-x\"", "/a<\"-x\""},
           Case{"/a>>?*", "/a>>?*"},
           Case{"/a<<!x", "/a<<!x"},
           Case{"/a<- 5a", "/a<- 5a"},
           Case{"/a-- -x", "/a-- -x"},
           Case{"/a->(x && (y || z))", "/a->(x && (y || z))"},
           Case{"/a->(!(x || y))", "/a->(!x && !y)"},
           Case{"/a->(!!x)", "/a->(!!x)"},
           Case{"/a->(x)", "/a(->x)"},
           Case{"/(p|div)", "(/p|/div)"},
           Case{"/a/{3}", "/a(/.){3}"},
           Case{"/a{2;5}", "(/a){2;5}"},
           Case{"/a{2;}", "(/a){2;}"},
           Case{"/entry(: a || b )", "/entry<a || b>"},
           Case{"/entry<a && (b || !c)>", "/entry<a && (b || !c)>"},
           Case{"/a[2][1..3][::x = 1]$", "/a[2][1..3][::x = 1]$"},
           Case{"/a[-1][..2]", "/a[-1][..2]"},
           Case{"/a[:b = 1]", "/a[:b = 1]"},
           Case{"/a[!::x]", "/a[!::x]"},
           Case{"/a::ref-->cites", "/a::ref-->cites"},
           Case{"/a<--(/b/*::y)", "/a<--(/b/*::y)"},
           Case{"/a<--(/b/*::*)", "/a<--(/b/*::*)"},
           Case{"/a<--(::y)", "/a<--(::y)"},
           Case{"/a::x=>(/s/*::y)", "/a::x=>(/s/*::y)"},
           Case{"/a .m /b", "/a .m /b"},
           Case{"/a . /b", "/a . /b"},
           Case{"/\"a b\"/\"2nd\"/éte", "/\"a b\"/2nd/éte"},
           Case{"/a/(/re+/)", "/a/(/re+/)"},
           Case{"/a/ab*", "/a/ab*"},
           Case{"/a::\"or\"", "/a::\"or\""},
           Case{"/a:::k", "/a:::k"},
           Case{"/a::", "/a::"},
       }) {
    path_round_trip(c);
  }
}

}  // namespace
}  // namespace nilvo
