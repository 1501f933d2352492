// Conditions over operands: the connectives, truth tests, the nine comparison
// operators and name patterns, decided existentially; and the capture groups
// of pattern comparisons.

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/library_handle.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"
#include "nilvo-syntax/tests/unparse/tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using testing::parse_text;
using testing::RunFrameScope;
using testing::SqliteHandle;
using testing::take_frame_error;
using testing::ValueSource;
using test::literal_expr;
using tree::both;
using tree::cmp;
using tree::either;
using tree::negate;
using tree::str;

// The first words tell where the library value was met: here in a truth test, in the next constant
// as a side of a comparison.
const std::string library_in_predicate =
    "a predicate: sqlite is a library value; '| @' exports its rows, '| %' its columns";
const std::string library_in_comparison =
    "a comparison: sqlite is a library value; '| @' exports its rows, '| %' its columns";

// Reads "furlong" as this source's own unit, to show comparisons read texts
// through the source they run on.
class FurlongSource final : public ValueSource {
 public:
  std::optional<UnitResolution> parse_literal(std::string_view text) const override {
    // "2 furlong" thus reads as 2 × 201.168 = 402.336 m, the quantity stored under "KM".
    if (text == "furlong") return UnitResolution{201.168, "m"};
    return std::nullopt;
  }
};

// A condition parsed as it stands in a step ("/x[text]"), kept alive with its query.
struct StepCondition {
  // Empty when the text did not parse. predicate() dereferences it unchecked, so callers look at
  // it first.
  std::optional<Query> query;

  const Predicate& predicate() const {
    const auto& step = std::get<PlainStep>(query->branches.front().steps.front().node);
    return std::get<StepFilterExpr>(step.predicates.front().node).predicate;
  }
};

StepCondition step_condition(std::string_view text) {
  return StepCondition{parse_text("/x[" + std::string(text) + "]")};
}

// The operand of a bare operand condition, copied out.
Expr operand(std::string_view text) {
  const StepCondition parsed = step_condition(text);
  // Text that does not parse stands as a Null literal, so that no empty query is read.
  if (!parsed.query) return Expr(ExprLiteral{Value()});
  // parsed, and the tree with it, ends with this function, hence the deep copy.
  return std::get<PredicateTruth>(parsed.predicate().node).expr.clone();
}

// A segment without text is a star: {none, "ab", none} is the pattern *"ab"*, and {none, "b"} is
// *"b".
Expr glob_pattern(std::vector<std::optional<std::string>> segments) { return Expr(ExprPattern{std::move(segments)}); }

// Under the root, one node per name, holding a child per value with that value
// as its "v" (none: the child has no "v", which reads as Null). "/NAME/*::v"
// yields the values in order.
class PredicateTest : public ::testing::Test {
 protected:
  PredicateTest() {
    // One handle is shared by the three lists that hold it; they differ only in where it stands.
    const Value lib = Value::library(std::make_shared<SqliteHandle>());
    values("L", {Value::integer(1), Value::integer(2), Value::integer(3)});
    values("R", {Value::integer(3), Value::integer(4)});
    values("E", {});
    // Three falsy values of different kinds: zero, the empty text and, for the child without "v",
    // Null.
    values("T", {Value::integer(0), Value::text(""), std::nullopt});
    values("U", {Value::integer(0), Value::integer(1)});
    values("LIB", {lib});
    // The order matters here and in the next list: the search reaches 1 before the library value
    // in this one, and after it in the other.
    values("FIRST", {Value::integer(1), lib});
    values("LATE", {lib, Value::integer(1)});
    values("G", {Value::text("xaby"), Value::text("q")});
    values("AAA", {Value::text("aaa")});
    values("AB", {Value::text("ab")});
    values("B", {Value::text("b")});
    values("QZB", {Value::text("q"), Value::text("zb")});
    values("N", {std::nullopt});
    // One child whose single value is a list, unlike "L", whose three children give three separate
    // values.
    values("LST", {list_value({Value::integer(1), Value::integer(2)})});
    values("PATTERNS", {Value::text("(q)"), Value::text("(b)")});
    values("KM", {Value::quantity(Quantity{402.336, "m", {}})});
  }

  void values(const std::string& name, const std::vector<std::optional<Value>>& items) {
    // Ids are handed out in order of creation, so "L" is node 1 with children 2 to 4 and "R" is
    // node 5.
    const NodeId holder = next_id_++;
    source.add(holder, 0, name);
    for (const std::optional<Value>& item : items) {
      const NodeId child = next_id_++;
      source.add(child, holder, "i");
      // An empty item still gets its node, so it counts as a Null and not as an absent value.
      if (item) source.set_property(child, "v", *item);
    }
  }

  // Conditions are evaluated at the root, where "/NAME" finds the holders.
  bool holds(const Predicate& predicate) { return eval_predicate(source, 0, predicate, env()); }
  bool holds(std::string_view text) {
    const StepCondition parsed = step_condition(text);
    return parsed.query && holds(parsed.predicate());
  }
  std::optional<RegexCaptures> captures(const Predicate& predicate) {
    return predicate_captures(source, 0, predicate, env());
  }

  // The result points at the fixture's scope, so what a case sets there is seen by the next call.
  EvalEnv env() const { return EvalEnv{nullptr, {}, &scope}; }

  RunFrameScope frame;
  FurlongSource source;
  OperandScope scope;

 private:
  // Starts at 1 because 0 is the root under which all holders hang.
  NodeId next_id_ = 1;
};

// ---------------------------------------------------------------- eval_predicate

TEST_F(PredicateTest, ConditionsOverParsedOperands) {
  struct Case {
    std::string text;
    bool holds;
  };
  // For the pattern *"aa" against "aaa", the first "aa" found leaves an "a" over, so the last
  // segment has to be matched at the end of the text. A list counts as one value: "=" holds when
  // an item equals, and "!=" is its opposite. For the separate values of "/L" one differing pair
  // is enough for "!=".
  std::vector<Case> cases = {
      // Existential on both sides: 1 differs from 3, and 3 equals 3.
      {"/L/*::v = /R/*::v", true},
      {"/L/*::v != /R/*::v", true},
      {"/L/*::v = 4", false},
      {"/L/*::v > 2", true},
      {"/L/*::v < 1", false},
      {"/L/*::v <= 1", true},
      {"/R/*::v >= 5", false},
      {"/L/*::v *= 2", true},
      {"/G/*::v *= \"ab\"", true},
      {"/G/*::v == (/^x.b/)", true},
      {"/G/*::v !== (/^x.b/)", true},  // "q" does not match
      {"/AB/*::v !== (/b/)", false},
      {"/AB/*::v == /PATTERNS/*::v", true},  // every right value is tried
      {"/KM/*::v = \"2 furlong\"", true},  // the source reads its own units
      {"!!(/L/*::v = 3)", true},
      {"!!!(/L/*::v = 3)", false},
      // A truth test holds at the first truthy value.
      {"/T/*::v", false},
      {"/U/*::v", true},
      {"/E/*::v", false},
      // Name patterns: "==" wants a left value that matches, "!==" one that does not.
      {"/G/*::v == *\"ab\"*", true},
      {"/G/*::v !== *\"ab\"*", true},
      {"/AAA/*::v == *\"aa\"", true},
      {"/AB/*::v !== *\"ab\"*", false},
      {"/N/*::v == *\"ab\"*", false},
      {"/N/*::v !== *\"ab\"*", true},
      // A list value against one value: some item equals, so "!=" fails.
      {"/LST/*::v != 2", false},
      {"/LST/*::v = 2", true},
  };
  // An operand without values makes every operator false, and "not" true.
  for (const char* op : {"=", "!=", "<", "<=", ">", ">=", "==", "!==", "*="}) {
    cases.push_back({std::string("/E/*::v ") + op + " 1", false});
    cases.push_back({std::string("!(/E/*::v ") + op + " 1)", true});
    cases.push_back({std::string("/L/*::v ") + op + " /E/*::v", false});
  }
  cases.push_back({"/E/*::v == *\"a\"", false});
  cases.push_back({"/E/*::v !== *\"a\"", false});
  cases.push_back({"!(/E/*::v !== *\"a\")", true});
  for (const Case& c : cases) EXPECT_EQ(holds(c.text), c.holds) << c.text;
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(PredicateTest, LibraryValuesAndWhereTheSearchStops) {
  struct Case {
    const char* text;
    bool holds;
    std::optional<std::string> error;
  };
  // A library value records its error and counts as not holding, but does not end the search.
  // "LATE" therefore goes on to its 1 and is true with an error, while "FIRST" is decided by its 1
  // and never reaches the library value.
  const std::vector<Case> cases = {
      // A decided left side leaves the right side unevaluated.
      {"/U/*::v || /LIB/*::v", true, std::nullopt},
      {"/E/*::v || /LIB/*::v", false, library_in_predicate},
      {"/E/*::v && /LIB/*::v", false, std::nullopt},
      {"/LIB/*::v = 1", false, library_in_comparison},
      // The first deciding value or pair ends the search before the library value.
      {"/FIRST/*::v", true, std::nullopt},
      {"/FIRST/*::v = 1", true, std::nullopt},
      {"/LATE/*::v", true, library_in_predicate},
      {"/LATE/*::v = 1", true, library_in_comparison},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holds(c.text), c.holds) << c.text;
    // Taking the error also clears it, so each row is judged by its own message.
    EXPECT_EQ(take_frame_error(), c.error) << c.text;
  }
}

TEST_F(PredicateTest, ConditionsThatOnlyTreesCanWrite) {
  struct Case {
    const char* what;
    Predicate predicate;
    bool holds;
  };
  const std::vector<std::optional<std::string>> ab = {std::nullopt, "ab", std::nullopt};
  std::vector<Case> cases;
  // Null is a value that matches no pattern, so "==" is false and "!==" true, whichever side it is
  // on. An operand without values makes both false.
  cases.push_back({"Null on the left", cmp(operand("/N/*::v"), CompareOp::Match, str("a")), false});
  cases.push_back(
      {"Null on the left negated", cmp(operand("/N/*::v"), CompareOp::NotMatch, str("a")), true});
  cases.push_back({"Null on the right", cmp(str("a"), CompareOp::Match, operand("/N/*::v")), false});
  cases.push_back(
      {"Null on the right negated", cmp(str("a"), CompareOp::NotMatch, operand("/N/*::v")), true});
  // A pattern yields no value: on the left, or tested, it holds nothing.
  cases.push_back({"a pattern on the left", cmp(glob_pattern(ab), CompareOp::Eq, str("xaby")), false});
  // Even "!=" is false, since a pattern gives no value that could differ from "q".
  cases.push_back({"a pattern on the left, not equal", cmp(glob_pattern(ab), CompareOp::Ne, str("q")), false});
  cases.push_back({"a pattern tested", Predicate(PredicateTruth{glob_pattern(ab)}), false});
  cases.push_back({"a pattern tested, negated", negate(Predicate(PredicateTruth{glob_pattern(ab)})), true});
  for (Case& c : cases) EXPECT_EQ(holds(c.predicate), c.holds) << c.what;
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// ---------------------------------------------------------------- predicate_captures

Predicate matches(std::string_view left, std::string pattern) {
  // The pattern is put into the tree as a plain text value and does not pass through the parser.
  return cmp(operand(left), CompareOp::Match, literal_expr(Value::text(std::move(pattern))));
}

// Captures without names; the texts start with the first group and do not include the whole match.
RegexCaptures numbered(std::vector<std::string> texts) { return RegexCaptures{std::move(texts), {}}; }

TEST_F(PredicateTest, CapturesOfPatternComparisons) {
  struct Case {
    const char* what;
    Predicate predicate;
    std::optional<RegexCaptures> captures;
  };
  std::vector<Case> cases;
  // "a(b)" matches all of "ab", and only the group's "b" is kept.
  cases.push_back({"one group", matches("/AB/*::v", "a(b)"), numbered({"b"})});
  // "q" does not match "(.b)", so the captures come from the next value, "zb".
  cases.push_back({"the first left value that matches", matches("/QZB/*::v", "(.b)"), numbered({"zb"})});
  cases.push_back({"no left value matches", matches("/AB/*::v", "(x)(y)"), std::nullopt});
  cases.push_back({"no group", matches("/AB/*::v", "ab"), std::nullopt});
  // The group that took no part keeps its place as an empty text, so the numbers of later groups
  // do not shift.
  cases.push_back({"a group that took no part", matches("/B/*::v", "(a)|(b)"), numbered({"", "b"})});
  cases.push_back({"named groups in group order", matches("/B/*::v", "(?P<x>a)|(?P<y>b)"),
                   RegexCaptures{{"", "b"}, {{"x", ""}, {"y", "b"}}}});
  cases.push_back({"named and unnamed", matches("/AB/*::v", "(a)(?P<second>b)"),
                   RegexCaptures{{"a", "b"}, {{"second", "b"}}}});
  cases.push_back({"an empty left side", matches("/E/*::v", "(a)"), std::nullopt});
  // The first right value, "(q)", does not match and the second is not tried here.
  // eval_predicate() does try it, so the same condition can hold and still give no captures.
  cases.push_back({"only the first right value",
                   cmp(operand("/AB/*::v"), CompareOp::Match, operand("/PATTERNS/*::v")), std::nullopt});
  // Captures come from the comparison itself, whether or not the condition around it holds.
  cases.push_back({"not leaves the captures", negate(matches("/AB/*::v", "(b)")), numbered({"b"})});
  cases.push_back({"nor do two", negate(negate(matches("/AB/*::v", "(a)"))), numbered({"a"})});
  cases.push_back({"or: the left gives none", either(matches("/AB/*::v", "a"), matches("/AB/*::v", "(b)")),
                   numbered({"b"})});
  cases.push_back({"or: the right gives none", either(matches("/AB/*::v", "(a)"), matches("/AB/*::v", "x(b)")),
                   numbered({"a"})});
  // Both sides are visited even though the true left side already decides the "or", and the later
  // captures replace the earlier ones.
  cases.push_back({"or: the right wins", either(matches("/AB/*::v", "(a)"), matches("/AB/*::v", "(b)")),
                   numbered({"b"})});
  cases.push_back({"and: the right wins", both(matches("/AB/*::v", "(a)"), matches("/AB/*::v", "(b)")),
                   numbered({"b"})});
  // Neither comparison under the negation yields captures, so the "b" found before it stands and
  // is not wiped out.
  cases.push_back({"the last comparison with captures, however nested",
                   either(both(matches("/AB/*::v", "(a)"), matches("/AB/*::v", "(b)")),
                          negate(either(matches("/AB/*::v", "(x)"), matches("/AB/*::v", "y")))),
                   numbered({"b"})});
  // "ab" does not match "(x)", so this comparison holds, but a value that fails to match has no
  // groups to give.
  cases.push_back({"!== gives none", cmp(operand("/AB/*::v"), CompareOp::NotMatch, str("(x)")),
                   std::nullopt});
  // "=" compares with the text "(ab)" as written; the parentheses are not a group.
  cases.push_back({"= gives none", cmp(operand("/AB/*::v"), CompareOp::Eq, str("(ab)")),
                   std::nullopt});
  cases.push_back({"a truth test gives none", Predicate(PredicateTruth{operand("/AB/*::v")}), std::nullopt});
  cases.push_back({"a name pattern gives none",
                   cmp(operand("/AB/*::v"), CompareOp::Match, glob_pattern({std::nullopt, "b"})), std::nullopt});
  for (const Case& c : cases) EXPECT_EQ(captures(c.predicate), c.captures) << c.what;
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(PredicateTest, APatternThatDoesNotCompileIsTheRunsErrorInConditionsAndCaptures) {
  // A tree built by hand skips the parser's check, as a pattern from the data does.
  for (CompareOp op : {CompareOp::Match, CompareOp::NotMatch}) {
    // Both operators are false, so a broken pattern is not taken for one that merely fails to
    // match.
    EXPECT_FALSE(holds(cmp(operand("/AB/*::v"), op, str("("))));
    EXPECT_EQ(take_frame_error(), std::optional<std::string>("bad regex '(': missing ): ("));
  }
  // The named group is accepted above in the form "(?P<x>" and refused here without the "P".
  EXPECT_FALSE(holds(cmp(operand("/AB/*::v"), CompareOp::Match, str("(?<x>a)"))));
  EXPECT_EQ(take_frame_error(), std::optional<std::string>("bad regex '(?<x>a)': invalid perl operator: (?<"));
  // The capture pass reports a bad pattern in the same way and then gives nothing.
  EXPECT_EQ(captures(matches("/AB/*::v", "(a(?=b))")), std::nullopt);
  EXPECT_EQ(take_frame_error(),
            std::optional<std::string>("bad regex '(a(?=b))': look-ahead ('(?=') is not supported"));
}

TEST_F(PredicateTest, APatternWithoutGroupsLeavesTheLeftSideUnevaluated) {
  // Drops the calls made so far, so the two counts below belong to this case.
  source.property_calls.clear();
  // Without a group there is nothing to capture, which the pattern alone shows, so the left
  // operand need not be read.
  EXPECT_EQ(captures(cmp(operand("/AB/*::v"), CompareOp::Match, str("a"))), std::nullopt);
  EXPECT_EQ(source.property_asks("v"), 0);
  EXPECT_EQ(captures(cmp(operand("/AB/*::v"), CompareOp::Match, str("(a)"))), numbered({"a"}));
  // "AB" has a single child, so one evaluation of the left side makes one request for "v".
  EXPECT_EQ(source.property_asks("v"), 1);
}

TEST_F(PredicateTest, CapturesAreTakenWithoutBoundNodes) {
  // "$$1::v" reads the first bound node; the capture pass has none.
  ExprContext first_bound;
  first_bound.level = 1;
  first_bound.projection = Projection{ProjectionKind::Property, "v"};
  const Predicate predicate = cmp(Expr(std::move(first_bound)), CompareOp::Match, str("(a)"));
  NodeId ab_child = 0;
  // The fixture's ids are private, so the node is found by its value. Its 17 holders and 27
  // children use ids 1 to 44, well inside the range, and "ab" occurs once.
  for (NodeId id = 1; id < 100; ++id) {
    const std::optional<Value> v = source.property(id, "v");
    if (v && v->is(ValueTag::Text) && v->as_text() == "ab") ab_child = id;
  }
  // 0 means that nothing was found, as the search starts above the root.
  ASSERT_NE(ab_child, 0U);
  const std::vector<BoundNode> bound = {{true, ab_child}};
  const EvalEnv with_bound{nullptr, bound, &scope};
  // Evaluated with the bound node, "$$1::v" is "ab" and matches "(a)". The next call gets the same
  // env and finds no value on the left, as the capture pass does not use the env's bound nodes.
  EXPECT_TRUE(eval_predicate(source, 0, predicate, with_bound));
  EXPECT_EQ(predicate_captures(source, 0, predicate, with_bound), std::nullopt);
}

TEST_F(PredicateTest, TheNodesReadAreNotNoted) {
  // One sample spans both calls, so neither the evaluation nor the capture pass may note a node.
  begin_node_sample();
  EXPECT_TRUE(holds("/L/*::v = /R/*::v"));
  EXPECT_TRUE(captures(matches("/AB/*::v", "(b)")).has_value());
  const std::optional<NodeSample> sample = end_node_sample();
  ASSERT_TRUE(sample.has_value());
  EXPECT_TRUE(sample->empty());
}

}  // namespace
}  // namespace nilvo
