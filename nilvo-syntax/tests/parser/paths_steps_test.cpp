// Branch paths read with the empty anchor: step operators, marks,
// resolutions, groups, label selections, step tails and projections.

#include "nilvo-syntax/tests/parser/path_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace nilvo {
namespace {

using test::branch;
using test::PathCase;

// Parses branch paths from text and compares the printed tree, or the error, with an expected
// string. A token left over is printed after `…`, so the same string also pins where the path
// stopped. Tables of text and expectation cover refusals first, then hops, groups, label
// selections and the ends of paths. The closing tests call narrower rules directly: a path with a
// ready-made head, a single element, a scope path and an outer path.
std::string parse_error_text(std::string message) { return "parse error: " + std::move(message); }

// Spacing decides how `>` and `<` are read: `/a>b` is a sibling hop, while `/a > b` is taken for a
// comparison and answered with the glued spelling. A mistake that has a likely intended form gets
// that form in its message, so these texts are part of the behaviour and change only together with
// the grammar.
TEST(BranchPath, RefusalsCarryTheirGuidance) {
  // A quantifier directly after `//`, `--` or `>>` is refused, though `/{3}` and `->{2}` are
  // valid. Positional predicates are refused on any group, even `(/a|/b)[2..3]`, which repeats
  // just once; an index goes on a step inside, as in `/a/b[1]*`. Reversed bounds are reported with
  // a comma, so `{5;2}` comes back as `{5,2}`. In a value match, `(::y)` may go without a scope,
  // but a scope without `::` and a name is refused because there would be nothing to compare.
  const PathCase cases[] = {
      {"/a > b",
       parse_error_text("'>' followed by a space is the comparison; the sibling hop is glued to its name: '>name' "
                        "('>*' for any)")},
      {"/a < b",
       parse_error_text("'<' followed by a space is the comparison; the sibling hop is glued to its name: '<name' "
                        "('<*' for any)")},
      {"/a b",
       parse_error_text("expected a navigation operator before 'b' (queries are root-anchored; start with '/', or "
                        "open with an expression head: '= expr')")},
      {"/a = 1", parse_error_text("expected a navigation operator ('/', '//', '\\', …)")},
      {"/a:b", parse_error_text("':b' reads a record's field; a node's property is '::b'")},
      {"/a/", parse_error_text("a navigation operator must be followed by a name")},
      {"/a/ = 1", parse_error_text("a navigation operator must be followed by a name")},
      {"/a//{3}", parse_error_text("a quantifier attaches to a single-hop operator or a parenthesized group")},
      {"/a--{2}", parse_error_text("a quantifier attaches to a single-hop operator or a parenthesized group")},
      {"/a>>{2}", parse_error_text("a quantifier attaches to a single-hop operator or a parenthesized group")},
      {"/a/{2}[1]",
       parse_error_text(
           "a group takes expression predicates only (positional selection has no order across repetition tiers)")},
      {"(/a|/b)[2..3]",
       parse_error_text(
           "a group takes expression predicates only (positional selection has no order across repetition tiers)")},
      {"/a{5;2}", parse_error_text("quantifier {5,2} has max below min")},
      {"(/a){3;1}", parse_error_text("quantifier {3,1} has max below min")},
      {"/a::x<--",
       parse_error_text("a property before '<--' has no meaning: the property is the referring nodes' own and goes in "
                        "the argument — write '<--(::x)', or '<--(/scope/*::x)' to bound the search")},
      {"/a .1x",
       parse_error_text("a mark name starts with a letter ('.name'); quote any other ('.\"1x\"'), and recall a "
                        "position with ((.N))")},
      {"/a ._x",
       parse_error_text("a mark name starts with a letter ('.name'); quote any other ('.\"_x\"'), and recall a "
                        "position with ((.N))")},
      {"/a:::", parse_error_text("core metadata `:::` needs a key")},
      {"/a::::", parse_error_text("adapter metadata `::::` needs a key")},
      {"/(p/q|div)",
       parse_error_text(
           "the operator before '(' distributes over name alternatives; write the strict form '(/p|/div)'")},
      {"/(p|/div)",
       parse_error_text(
           "the operator before '(' distributes over name alternatives; write the strict form '(/p|/div)'")},
      {"(/a /b", parse_error_text("expected '|' or ')' in a path-pattern group")},
      {"(/a || /b)", parse_error_text("expected a navigation operator ('/', '//', '\\', …)")},
      {"(.m|/b)", parse_error_text("a path-pattern alternative needs at least one hop")},
      {"(|/b)", parse_error_text("a path-pattern alternative needs at least one hop")},
      {"| upper", parse_error_text("a query branch needs at least one step or a projection")},
      // Value matches.
      {"/a::x=>/b",
       parse_error_text("the value match takes its argument in parentheses: '::a=>(/scope/*::b)' or '::a=>(::b)'")},
      {"/a::x=>(/b/*)",
       parse_error_text("the value match names the property to compare after '::': '::a=>(/scope/*::b)'")},
      {"/a::x=>(/b/*::*)", parse_error_text("the value match compares one named property ('::b')")},
      {"/a::x=>(::y", parse_error_text("expected ')' to close the value match's argument")},
      // Reverse resolutions.
      {"/a<--()",
       parse_error_text("'<--()' is empty: write '<--' for the whole arbor, '<--(::y)' for a property, or "
                        "'<--(/scope/*)' for a scope")},
      {"/a<--(::*)",
       parse_error_text("'<--(::*)' asks every property of every node: give it a scope, '<--(/path/*::*)'")},
      {"/a<--(::y", parse_error_text("expected ')' to close the reverse arrow's argument")},
      {"/a<--(::)",
       parse_error_text("the reverse arrow's argument names a property after '::' ('<--(::y)', '<--(/scope/*::y)', "
                        "'<--(/scope/*::*)')")},
      {"/a<--(y)",
       parse_error_text("the arrow's argument opens with a scope path ('/books/*', '//a') or with '::'")},
      // Label selections.
      {"/a->( || b)",
       parse_error_text("a label selection holds label names joined by '&&', '||' and '!': ->(a && !b)")},
      {"/a->(a || b", parse_error_text("expected ')' closing the label selection")},
      // Regex name tests go through RE2: its words, or the feature it lacks.
      {"/a/(/(/)", parse_error_text("bad regex '~(()': missing ): (")},
      {"/a/(/(?=x)/)", parse_error_text("bad regex '~((?=x))': look-ahead ('(?=') is not supported")},
      {"/a/(/(a)\\1/)", parse_error_text("bad regex '~((a)\\1)': back-references ('\\1') are not supported")},
      {"/a&f", parse_error_text("unknown fragment '&f'")},
      {"(/a|&f)", parse_error_text("unknown fragment '&f'")},
  };
  for (const PathCase& c : cases) EXPECT_EQ(branch(c.text), c.expected) << c.text;
}

TEST(BranchPath, HopsMarksAndResolutions) {
  // Quoting and position change what a name test means. A bare `*` is any, `a*` is a glob and a
  // quoted star is a literal name. The dot is a plain name in `/.` but the dot test when it is a
  // hop in a group. A parent hop may omit its name and then takes any, unlike `/`; that is why
  // `/a\.or./b` ends after the hop and leaves `.or.` to be read as a connective. The `?` or `!`
  // after a long operator may stand apart from it, as in `// ? b`.
  const PathCase cases[] = {
      {"/a>b", "branch(step(/, name \"a\"), step(>, name \"b\"))"},
      {"/a<b", "branch(step(/, name \"a\"), step(<, name \"b\"))"},
      {"/a//?b", "branch(step(/, name \"a\"), step(//?, name \"b\"))"},
      {"/a//!b", "branch(step(/, name \"a\"), step(//!, name \"b\"))"},
      {"/a// ? b", "branch(step(/, name \"a\"), step(//?, name \"b\"))"},
      {"/a\\\\!b", "branch(step(/, name \"a\"), step(\\\\!, name \"b\"))"},
      {"/a>>?b", "branch(step(/, name \"a\"), step(>>?, name \"b\"))"},
      {"/a<<!b", "branch(step(/, name \"a\"), step(<<!, name \"b\"))"},
      {"/a->b<-c--d", "branch(step(/, name \"a\"), step(->, name \"b\"), step(<-, name \"c\"), step(--, name \"d\"))"},
      // Name tests: a bare parent hop, patterns, literal stars, the dot.
      {"/a\\", "branch(step(/, name \"a\"), step(\\, any))"},
      {"/a\\.or./b", "branch(step(/, name \"a\"), step(\\, any)) …Name { text: \".or.\", quoted: false, glued: true }"},
      {"/a/<x>", "branch(step(/, name \"a\"), step(/, any, traits [[x]]))"},
      {"/\"*\"", "branch(step(/, name \"*\"))"},
      {"/*", "branch(step(/, any))"},
      {"/a*", "branch(step(/, glob \"a*\"))"},
      {"/a/(/x+/)", "branch(step(/, name \"a\"), step(/, regex \"x+\"))"},
      {"/.", "branch(step(/, name \".\"))"},
      {"(/.|/a)", "branch(group({1;1}, [step(/, dot)], [step(/, name \"a\")]))"},
      // Marks.
      {"/a .m/b", "branch(step(/, name \"a\"), mark \"m\", step(/, name \"b\"))"},
      {"/a .\"x y\"", "branch(step(/, name \"a\"), mark \"x y\")"},
      {"/a .", "branch(step(/, name \"a\"), mark)"},
      // Property-bound operators and the arrows.
      {"/a::x=>(/b/*::y)",
       "branch(step(/, name \"a\"), step(=>, any, scope, [step(/, name \"b\"), step(/, any)], property \"x\", target "
       "\"y\"))"},
      {"/a::x=>(::y)", "branch(step(/, name \"a\"), step(=>, any, property \"x\", target \"y\"))"},
      {"/a::x-->", "branch(step(/, name \"a\"), step(-->, any, property \"x\"))"},
      {"/a::x-->ref", "branch(step(/, name \"a\"), step(-->, any, label \"ref\", property \"x\"))"},
      {"/a-->ref/b", "branch(step(/, name \"a\"), step(-->, any, label \"ref\"), step(/, name \"b\"))"},
      {"/a<--", "branch(step(/, name \"a\"), step(<--, any))"},
      {"/a<--ref", "branch(step(/, name \"a\"), step(<--, any, label \"ref\"))"},
      {"/a<--(::y)", "branch(step(/, name \"a\"), step(<--, any, property \"y\"))"},
      {"/a<--(^/b/*::y)",
       "branch(step(/, name \"a\"), step(<--, any, scope, [step(/, name \"b\"), step(/, any)], property \"y\"))"},
      {"/a<--(/b/*::*)",
       "branch(step(/, name \"a\"), step(<--, any, scope, [step(/, name \"b\"), step(/, any)], property *))"},
      {"/a<--(/b)", "branch(step(/, name \"a\"), step(<--, any, scope, [step(/, name \"b\")]))"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(branch(c.text), c.expected) << c.text;
}

// A quantifier wraps what stands directly before it in a group. After a bare operator that is a
// hop with the dot test, so `/{3}` repeats `/.` three times. After a full step it is the step with
// its tail, so in `/a/b[1]*` the index sits inside the group and applies at every repetition. What
// follows the quantifier belongs to the group: the predicate of `/a/{2}[::x = 1]` is stored beside
// the alternatives, not in the step. Parentheses without a quantifier give `{1;1}`.
TEST(BranchPath, QuantifiersAndGroups) {
  // The saturation row writes 2^64 - 1 and gets 2^63 - 1 for both bounds, so the group stays an
  // exact repetition. In the row `//?(p<x>|(/d+/))` each alternative receives its own `//?` step,
  // and the trait stays with `p` alone. `/a->(x)` holds a single name and no connective, so it is
  // read as a group with one alternative and not as a label selection.
  const PathCase cases[] = {
      {"/a/{3}", "branch(step(/, name \"a\"), group({3;3}, [step(/, dot)]))"},
      {"/a/{3;}", "branch(step(/, name \"a\"), group({3;}, [step(/, dot)]))"},
      {"/a->{2}", "branch(step(/, name \"a\"), group({2;2}, [step(->, dot)]))"},
      {"/a/{2}[::x = 1]",
       "branch(step(/, name \"a\"), group({2;2}, [step(/, dot)], expr(compare(=, path(property \"x\"), literal(int "
       "1)))))"},
      {"/a/b{1;4}?", "branch(step(/, name \"a\"), group({1;4}, [step(/, name \"b\")], reach ?))"},
      {"/a/b[1]*", "branch(step(/, name \"a\"), group({0;}, [step(/, name \"b\", index(1))]))"},
      {"/a<x>+", "branch(group({1;}, [step(/, name \"a\", traits [[x]])]))"},
      // Unsigned bounds saturate in the group's signed fields.
      {"/a{18446744073709551615}",
       "branch(group({9223372036854775807;9223372036854775807}, [step(/, name \"a\")]))"},
      {"(/p|/div)", "branch(group({1;1}, [step(/, name \"p\")], [step(/, name \"div\")]))"},
      {"(/a/b|//c){1;3}", "branch(group({1;3}, [step(/, name \"a\"), step(/, name \"b\")], [step(//, name \"c\")]))"},
      {"(/a|/b)?", "branch(group({1;1}, [step(/, name \"a\")], [step(/, name \"b\")], reach ?))"},
      {"(/a|/b)!", "branch(group({1;1}, [step(/, name \"a\")], [step(/, name \"b\")], reach !))"},
      {"(/a){2}<x><y>[::z = 1]",
       "branch(group({2;2}, [step(/, name \"a\")], traits [[x], [y]], expr(compare(=, path(property \"z\"), "
       "literal(int 1)))))"},
      {"(/a .m/b)", "branch(group({1;1}, [step(/, name \"a\"), mark \"m\", step(/, name \"b\")]))"},
      {"((/a|/b)/c)", "branch(group({1;1}, [group({1;1}, [step(/, name \"a\")], [step(/, name \"b\")]), step(/, name "
                      "\"c\")]))"},
      // A hop before "(" is copied into every name alternative, with its tail.
      {"//?(p<x>|(/d+/))", "branch(group({1;1}, [step(//?, name \"p\", traits [[x]])], [step(//?, regex \"d+\")]))"},
      {"/a->(x)", "branch(step(/, name \"a\"), group({1;1}, [step(->, name \"x\")]))"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(branch(c.text), c.expected) << c.text;
  // A spaced "?" after a group is the conditional's, not a reach.
  EXPECT_EQ(test::run_path_rule("(/a) ? 1 : 2", [](QueryParser& p) { return parse_path_group(p, nullptr); }),
            "group({1;1}, [step(/, name \"a\")]) …Question { spaced: true }");
  // The distributed form has the strict form's shape.
  EXPECT_EQ(branch("/(p|div)"), branch("(/p|/div)"));
}

// The outer list is joined by "and", each inner list by "or". `x && (y || z)` is already in that
// form and gives [x], [y, z]. `(a && b) || c` has to be distributed and gives [a, c], [b, c]. A
// negation moves down to the names, so `!(a || b)` becomes [!a], [!b]. Code reading the selection
// therefore meets negation on single labels only.
TEST(BranchPath, LabelSelectionsAreStoredInNormalForm) {
  // Dotted connectives, including `.или.`, give the same clauses as the symbols. Traits and
  // predicates after the closing parenthesis attach to the arrow's step, while a quantifier there
  // wraps the whole step in a group.
  const PathCase cases[] = {
      {"/a->(x && (y || z))", "branch(step(/, name \"a\"), step(->, any, labels [[x], [y, z]]))"},
      {"->(a || b)", "branch(step(->, any, labels [[a, b]]))"},
      {"->(!(a || b))", "branch(step(->, any, labels [[!a], [!b]]))"},
      {"->((a && b) || c)", "branch(step(->, any, labels [[a, c], [b, c]]))"},
      {"->((a) || b)", "branch(step(->, any, labels [[a, b]]))"},
      {"<-(a .или. b)", "branch(step(<-, any, labels [[a, b]]))"},
      {"--(x .and. y)", "branch(step(--, any, labels [[x], [y]]))"},
      {"->(a* || !b)<t>[1]", "branch(step(->, any, labels [[glob \"a*\", !b]], traits [[t]], index(1)))"},
      {"->(a || b){2}", "branch(group({2;2}, [step(->, any, labels [[a, b]])]))"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(branch(c.text), c.expected) << c.text;
}

// Tells a label selection from a path group before either is read. The parentheses must close, and
// a connective must stand inside them: `(a) || b` fails because its connective comes after the
// match, `(a` because nothing closes it. A plain `(a)` is left to the group rule.
TEST(BranchPath, LabelSelectionLookAhead) {
  // `(x .and.)` is no selection, since its dotted word has no operand after it, while a lone `!`
  // before a name is enough, as in `(!a)`.
  const std::pair<const char*, bool> cases[] = {
      {"(a)", false},         {"(a/b)", false},       {"(a || b)", true},  {"(!a)", true},
      {"(a .or. b)", true},   {"((a) || b)", true},   {"(x .and.)", false}, {"(a) || b", false},
      {"(a .not. (b))", true}, {"(a", false},
  };
  for (const auto& [text, expected] : cases) {
    auto tokens = lex_query_tokens(text);
    ASSERT_TRUE(tokens.has_value()) << text;
    QueryParser parser = make_query_parser(*tokens, {}, nullptr);
    EXPECT_EQ(peek_label_selection(parser), expected) << text;
    // Whichever rule is chosen next must start at the opening parenthesis, so the look-ahead may
    // not move the position.
    EXPECT_EQ(parser.position, 0u);
  }
}

// Ten disjoined conjunctions of two names give 2^10 clauses; nine give 512.
TEST(BranchPath, LabelSelectionsShareTheTraitNormalFormBound) {
  // Every clause picks one name from each conjunction, so each further term doubles the count. Two
  // terms, `(a0 && b0) || (a1 && b1)`, give four clauses: a0 or a1, a0 or b1, b0 or a1, b0 or b1.
  auto selection = [](int terms) {
    std::string text = "->(";
    for (int i = 0; i < terms; ++i) {
      if (i > 0) text += " || ";
      text += "(a" + std::to_string(i) + " && b" + std::to_string(i) + ")";
    }
    return text + ")";
  };
  // The limit is inclusive: 1024 clauses are refused here and exactly 512 pass below. The message
  // speaks of a trait filter because label selections go through the same normal form.
  EXPECT_EQ(branch(selection(10)), "parse error: trait filter too complex: its normal form exceeds 512 clauses");
  const std::string nine = branch(selection(9));
  // `rfind` with position 0 can match only at the start, which makes this a prefix test. The first
  // clause is enough to show that the selection was accepted, and the failure text is cut to 80
  // characters because the dump holds 512 clauses.
  EXPECT_EQ(nine.rfind("branch(step(->, any, labels [[a0, a1, a2", 0), 0u) << nine.substr(0, 80);
}

// A path ends at its projection or at the first token that cannot continue it, and that token
// stays for the caller: a connective, a pipe, a closing parenthesis, a semicolon or `@`. `::b`
// ends the path as a projection unless `=>` follows, in which case it becomes the property of a
// value-match step.
TEST(BranchPath, WhereTheStepsEnd) {
  // The `$` has two readings. Before a pipe, with or without a space between, it is left unread as
  // part of the map pipe, and the step is not marked as a leaf. Inside a group the `|` separates
  // alternatives, so in `(/a$|/b)` the `$` is the leaf marker again. Adjacent trait selectors are
  // joined as further clauses: `<x && !y><z>` gives [x], [!y], [z].
  const PathCase cases[] = {
      {"/a/b::name", "branch(step(/, name \"a\"), step(/, name \"b\"), property \"name\")"},
      {"/a::", "branch(step(/, name \"a\"), property)"},
      {"/a:::src", "branch(step(/, name \"a\"), core \"src\")"},
      {"/a::::id", "branch(step(/, name \"a\"), adapter \"id\")"},
      {"::name", "branch(property \"name\")"},
      {"/a::b=>(::c)", "branch(step(/, name \"a\"), step(=>, any, property \"b\", target \"c\"))"},
      {"/a .or. /b", "branch(step(/, name \"a\")) …Name { text: \".or.\", quoted: false, glued: false }"},
      {"/a || /b", "branch(step(/, name \"a\")) …PipePipe"},
      {"/a | upper", "branch(step(/, name \"a\")) …Pipe"},
      {"/a)", "branch(step(/, name \"a\")) …RParen"},
      {"/a; /b", "branch(step(/, name \"a\")) …Semi"},
      {"/a <=> /b", "branch(step(/, name \"a\")) …Correlate"},
      {"/a @| count", "branch(step(/, name \"a\")) …At"},
      // The leaf marker and the map pipe.
      {"/a$", "branch(step(/, name \"a\", leaf))"},
      {"/a/b$", "branch(step(/, name \"a\"), step(/, name \"b\", leaf))"},
      {"/a$| upper", "branch(step(/, name \"a\")) …Dollar"},
      {"/a$ | upper", "branch(step(/, name \"a\")) …Dollar"},
      {"(/a$|/b)", "branch(group({1;1}, [step(/, name \"a\", leaf)], [step(/, name \"b\")]))"},
      // Trait selectors, then predicates.
      {"/a<x>[1]", "branch(step(/, name \"a\", traits [[x]], index(1)))"},
      {"/a<x && !y><z>", "branch(step(/, name \"a\", traits [[x], [!y], [z]]))"},
      {"/a/b[2..4][-1][..][3..]",
       "branch(step(/, name \"a\"), step(/, name \"b\", range(2..4), index(-1), range(..), range(3..)))"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(branch(c.text), c.expected) << c.text;
}

// A caller may hand over steps it has already read, and also a projection. Since a projection ends
// a path, the rule must then return without reading any step from the input.
TEST(BranchPath, ASplicedHeadWithAProjectionTakesNoMoreSteps) {
  auto tokens = lex_query_tokens("/more");
  ASSERT_TRUE(tokens.has_value());
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  std::vector<Step> head;
  // Built by hand to equal what `/x` parses to, so the dump can be compared with the usual form.
  PlainStep spliced;
  spliced.axis = Axis(AxisKind::Children);
  spliced.test = NameTest{NameTestName{"x"}};
  head.push_back(Step{std::move(spliced)});
  auto path = parse_branch_path(parser, Anchor(), std::move(head), Projection{ProjectionKind::Property, "k"});
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(dump_tree(*path), "branch(step(/, name \"x\"), property \"k\")");
  // `/more` would be a valid step, so only the given projection can have kept it unread.
  EXPECT_EQ(parser.position, 0u);
}

// With no tokens at all, the rule must report the missing operator without looking at a current
// token. The message is the one a wrong token gets, as in `/a = 1`.
TEST(PathElement, TheEndOfTheInputWhereAnElementIsDue) {
  QueryParser parser = make_query_parser({}, {}, nullptr);
  auto step = parse_path_element(parser);
  ASSERT_FALSE(step.has_value());
  EXPECT_EQ(step.error().display(), "parse error: expected a navigation operator ('/', '//', '\\', …)");
}

// A scope path leaves `::` unread, because the property after it belongs to the arrow or value
// match whose argument this is. Input that opens with `::` is a success without steps, shown as
// "none", while a bare word such as `y` is an error.
TEST(ScopePath, ReadsStepStartersOnlyAndLeavesAProjection) {
  auto scope = [](std::string_view text) {
    return test::run_path_rule(text, [](QueryParser& p) -> std::expected<std::string, QueryError> {
      auto steps = parse_scope_path_steps(p);
      if (!steps) return std::unexpected(std::move(steps.error()));
      if (!*steps) return std::string("none");
      std::string out;
      // Each step is followed by a space, and another one precedes the leftover token, which is
      // why the expected texts have two spaces before `…`.
      for (const Step& s : **steps) out += dump_tree(s) + " ";
      return out;
    });
  };
  // The rule's answers are texts here; dump_tree of a text is the text.
  EXPECT_EQ(scope("::y"), "none …ColonColon");
  EXPECT_EQ(scope("^/a/*::y"), "step(/, name \"a\") step(/, any)  …ColonColon");
  // Groups and arrows may follow within a scope, not just slash steps; reading stops at the
  // projection.
  EXPECT_EQ(scope("//a(/b|/c)->x::y"),
            "step(//, name \"a\") group({1;1}, [step(/, name \"b\")], [step(/, name \"c\")]) step(->, name \"x\")  "
            "…ColonColon");
  EXPECT_EQ(scope("y"),
            "parse error: the arrow's argument opens with a scope path ('/books/*', '//a') or with '::'");
}

// In contrast to a scope path, the projection is taken into the result here.
TEST(OuterPath, WrapsSlashStepsAndAProjection) {
  auto outer = [](std::string_view text) {
    return test::run_path_rule(text, [](QueryParser& p) { return parse_outer_path(p); });
  };
  EXPECT_EQ(outer("/a//b::c"), "outer(path(step(/, name \"a\"), step(//, name \"b\"), property \"c\"))");
  // A backslash does not start an outer path's step. The result is an empty path and not an error,
  // with the token left for the caller, so emptiness is the caller's to judge.
  EXPECT_EQ(outer("\\a"), "outer(path()) …Backslash");
}

}  // namespace
}  // namespace nilvo
