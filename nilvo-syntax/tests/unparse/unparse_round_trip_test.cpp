// Text → tree → text over the parser: the written text is the expected one,
// and it reads back as the same tree.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

// Both members are plain strings, so two readings can be compared after their tokens and trees are
// gone. The dump stands for the tree and the other member is the text written from it.
struct Parsed {
  std::string dump;
  std::string written;
};

// The rule's tree dumped and written back; an error or unread tokens as text.
template <class Rule, class Write>
std::optional<Parsed> read(std::string_view text, Rule rule, Write write, std::string& problem) {
  auto tokens = lex_query_tokens(text);
  if (!tokens) {
    // The prefix tells a lexer error from a parser error in the failure message.
    problem = "lex: " + tokens.error().display();
    return std::nullopt;
  }
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  auto tree = rule(parser);
  if (!tree) {
    problem = tree.error().display();
    return std::nullopt;
  }
  // A rule can succeed and still stop early at a token it has no use for. Without this check a
  // text with an unread tail would pass as read.
  if (!parser.at_end()) {
    problem = "stops at token " + std::to_string(parser.position);
    return std::nullopt;
  }
  return Parsed{dump_tree(*tree), write(*tree)};
}

// The text to read and the text expected back. The two differ where the writer has a form of its
// own for the same tree.
struct Case {
  const char* text;
  const char* written;
};

// Reads the text, compares what is written with the expected form, then reads that form again.
// Equal dumps show that no grouping was lost: if "8 - (2 - 1)" came back without its parentheses,
// it would read as (8 - 2) - 1 and the dumps would differ. Equal texts show that writing a second
// time changes nothing.
template <class Rule, class Write>
void round_trip(const Case& c, Rule rule, Write write) {
  std::string problem;
  const auto first = read(c.text, rule, write, problem);
  // A failed assertion returns from this helper only, so the caller's loop still goes on to its
  // next case.
  ASSERT_TRUE(first) << c.text << ": " << problem;
  EXPECT_EQ(first->written, c.written) << c.text;
  const auto second = read(first->written, rule, write, problem);
  ASSERT_TRUE(second) << first->written << ": " << problem;
  EXPECT_EQ(second->dump, first->dump) << c.text << " written as " << first->written;
  EXPECT_EQ(second->written, first->written) << c.text;
}

void value_round_trip(const Case& c) {
  round_trip(c, [](QueryParser& p) { return parse_value_expression(p); },
             [](const Expr& e) { return unparse_expr(e); });
}

void path_round_trip(const Case& c) {
  // The empty anchor is handed to the rule instead of being read, which is why the path cases
  // start with a step or a group and not with a root.
  round_trip(c, [](QueryParser& p) { return parse_branch_path(p, Anchor()); },
             [](const Branch& b) { return unparse_path(b); });
}

TEST(UnparseRoundTrip, Arithmetic) {
  // Subtraction groups to the left, so only a difference on the right keeps its parentheses. "- -
  // 1" keeps its space because "--" is a link axis. The space in "( :n + 1)" parts the parenthesis
  // from the colon, since "(:" opens a trait clause, as in "/entry(: a || b )".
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
  // Nearly all of these are already in the written form; "[2, 3]" is the exception and comes back
  // with ";". Range ends that are paths or sums keep their parentheses, plain numbers do without.
  // In a text, "${" stays escaped, as it would otherwise open an interpolation, while a lone "$"
  // in front of a letter needs no backslash.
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
  // A condition used as a value gets one outer pair of parentheses, whether or not the source had
  // it. Behind that pair a leading colon needs the extra space, but "(!:a = 1)" does not, because
  // the "!" already stands between the two.
  for (const Case& c : {
           Case{"(:a = 1)", "( :a = 1)"},
           Case{"(::a = 1 || ::b = 2) && ::c = 3", "((::a = 1 || ::b = 2) && ::c = 3)"},
           Case{"::x == *\"abc\"*", "(::x == *\"abc\"*)"},
           Case{"::x == \"a\"*", "(::x == \"a\"*)"},
           Case{"::x == (/ab+/i)", "(::x == (/ab+/i))"},
           Case{"::x !== (/a\\/b/)", "(::x !== (/a\\/b/))"},
           Case{"!(::a = 1)", "(!(::a = 1))"},
           Case{"!::a", "(!::a)"},
           // "!" over a comparison reads it whole: written without parentheses of its own.
           Case{"!::a = 1", "(!::a = 1)"},
           Case{"!::a != 1", "(!::a != 1)"},
           Case{"!::a < 1", "(!::a < 1)"},
           Case{"!::a >= $$1::b", "(!::a >= $$1::b)"},
           Case{"!::x == \"a\"*", "(!::x == \"a\"*)"},
           Case{"!::x == (/ab/)", "(!::x == (/ab/))"},
           Case{"!::a = 1 && ::b = 2", "(!::a = 1 && ::b = 2)"},
           Case{"!(::a = 1 && ::b = 2)", "(!(::a = 1 && ::b = 2))"},
           Case{"!(::a = 1 || ::b = 2)", "(!(::a = 1 || ::b = 2))"},
           Case{"!!::a = 1", "(!!::a = 1)"},
           Case{"!:a = 1", "(!:a = 1)"},
       }) {
    value_round_trip(c);
  }
}

TEST(UnparseRoundTrip, Paths) {
  // Several spellings settle on one form here. A negated "or" of labels turns into "and" over
  // negated labels, a quantified step becomes a quantified group, and names in a group each get
  // their axis, so "/(p|div)" gives "(/p|/div)". "/a->(x)" reads as a group holding a link step,
  // the reading that "!!x" avoids. In "//em\*\" the star after the first parent sign keeps the two
  // signs from joining.
  for (const Case& c : {
           Case{"/a/b::c", "/a/b::c"},
           Case{"//?*", "//?*"},
           Case{"/a\\", "/a\\"},
           Case{"/a\\\\?", "/a\\\\?"},
           // Two parent steps are no ancestors step.
           Case{"//em/../..", "//em\\*\\"},
           Case{"/a\\*\\\\?", "/a\\*\\\\?"},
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
           Case{"/a[!::w = $$1::w]", "/a[!::w = $$1::w]"},
           Case{"/a[!::w > 2 || ::v]", "/a[!::w > 2 || ::v]"},
           Case{"/a[!(::w = 1 && ::v = 2)]", "/a[!(::w = 1 && ::v = 2)]"},
           Case{"/a[!(/b){2}]", "/a[!(/b){2}]"},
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

// A literal value written back reads as the same value: a Float keeps a "."
// or an exponent, inside a list as well.
TEST(UnparseRoundTrip, LiteralValuesReadBackAsTheSameValue) {
  const List list_items{Value::integer(1), Value::text("a")};
  const List float_items{Value::real(2.0), Value::real(-1.0)};
  // When read_back is null, the text must read back as the literal itself. The two list cases name
  // their tree instead; its dump prints 2.0 as "float 2", so there the type word tells it from an
  // integer.
  const struct {
    Value value;
    const char* written;
    const char* read_back = nullptr;  // the tree it reads back as, when not the literal itself
  } cases[] = {
      {Value::real(2.0), "2.0"},
      {Value::real(-0.0), "-0.0"},
      {Value::real(2.5), "2.5"},
      {Value::real(1e300), "1e+300"},
      {Value::real(1e-7), "1e-07"},
      {Value::integer(2), "2"},
      // A list literal reads back as a list expression of the same items.
      {Value::list(std::make_shared<List>(list_items)), "@(1; \"a\")", "list(literal(int 1), literal(text \"a\"))"},
      {Value::list(std::make_shared<List>(float_items)), "@(2.0; -1.0)", "list(literal(float 2), literal(float -1))"},
  };
  for (const auto& c : cases) {
    // The literal is built directly from the value, so the first text comes from the writer alone
    // and the parser enters only on the way back.
    const Expr literal(ExprLiteral{c.value});
    const std::string written = unparse_expr(literal);
    EXPECT_EQ(written, c.written);
    std::string problem;
    const auto back = read(written, [](QueryParser& p) { return parse_value_expression(p); },
                           [](const Expr& e) { return unparse_expr(e); }, problem);
    ASSERT_TRUE(back) << written << ": " << problem;
    EXPECT_EQ(back->dump, c.read_back ? std::string(c.read_back) : dump_tree(literal)) << written;
  }
  // Within a query: the comparison's right side stays a Float.
  for (const Case& c : {
           Case{"/a[::x = 2.0]", "/a[::x = 2.0]"},
           Case{"/a[::x = 2.50]", "/a[::x = 2.5]"},
           Case{"/a[::x = 2]", "/a[::x = 2]"},
       }) {
    path_round_trip(c);
  }
}

// ---------------------------------------------------------------- every query the case files hold

struct QueryLine {
  // Has the form "name:line", with lines counted from 1.
  std::string place;
  std::string text;
};

// Looks at the files directly inside the directory, not at those below it. The extension includes
// its dot. Iteration order is unspecified, so the sort makes the order of queries and failures
// repeatable; a missing directory throws.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir, std::string_view extension) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The query lines of the parse-failure files (the first line of each block)
// and of the end-to-end case files ("query: …").
std::vector<QueryLine> case_queries() {
  const std::filesystem::path top = NILVO_SOURCE_DIR;
  std::vector<QueryLine> out;
  for (const auto& path : files_in(top / "nilvo-syntax/tests/parser/cases", ".txt")) {
    std::ifstream in(path);
    std::string line;
    std::size_t number = 0;
    bool in_block = false;
    while (std::getline(in, line)) {
      // Counted before any line is skipped, so comments and blank lines are included and the
      // number matches the file.
      ++number;
      // Skipped without touching in_block: a "##" line above a block does not take the place of
      // its query, and one inside a block does not start a new one.
      if (line.starts_with("##")) continue;
      if (line.empty()) {
        in_block = false;
        continue;
      }
      // The empty-query marker is not collected, but it still opens the block below, so the line
      // after it is not mistaken for a query.
      if (!in_block && line != "<empty query>") {
        out.push_back({path.filename().string() + ":" + std::to_string(number), line});
      }
      in_block = true;
    }
  }
  for (const auto& path : files_in(top / "nilvo-python/tests/cases", ".case")) {
    std::ifstream in(path);
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (line.starts_with("query: ")) {
        // "query: " is seven characters long, so "query: /a" leaves "/a".
        out.push_back({path.filename().string() + ":" + std::to_string(number), line.substr(7)});
      }
    }
  }
  return out;
}

// Lexer and parser errors both turn into an empty result, because the caller only needs to know
// whether the text reads.
std::optional<Query> whole_query(const std::string& text) {
  auto lexed = lex_query(text);
  if (!lexed) return std::nullopt;
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (!query) return std::nullopt;
  return std::move(*query);
}

TEST(UnparseRoundTrip, EveryQueryOfTheCaseFiles) {
  const std::vector<QueryLine> queries = case_queries();
  // Without a lower limit the loop below would pass on an empty list.
  ASSERT_GT(queries.size(), 100u);
  std::size_t parsed = 0;
  for (const QueryLine& q : queries) {
    // Failure cases and macro calls (which need the engine) do not parse here.
    const std::optional<Query> first = whole_query(q.text);
    if (!first) continue;
    ++parsed;
    const std::string written = unparse_query(*first);
    const std::optional<Query> second = whole_query(written);
    // This has to stop the test, since the lines below dereference the second tree.
    ASSERT_TRUE(second) << q.place << ": " << q.text << " written as " << written;
    EXPECT_EQ(dump_tree(*second), dump_tree(*first)) << q.place << ": " << q.text << " written as " << written;
    EXPECT_EQ(unparse_query(*second), written) << q.place << ": " << q.text;
  }
  // Skipped queries are not failures, so a parser that rejected everything would pass without this
  // check. Of 200 lines at least 101 have to parse.
  EXPECT_GT(parsed, queries.size() / 2);
}

}  // namespace
}  // namespace nilvo
