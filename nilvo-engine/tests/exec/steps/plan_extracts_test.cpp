// The two extracts plan pricing takes from a hop: the trait names every
// candidate must carry, and the one comparison a source may evaluate itself.

#include "nilvo-engine/src/exec/steps/plan_extracts.hpp"

#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-engine/tests/exec/driver_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using testing::parse_text;

// The first hop of "/a…", kept with its query.
struct HopQuery {
  // The pointer and reference handed out below point into this query, so the HopQuery has to
  // outlive them; the tests keep it in a named local for that reason.
  std::optional<Query> query;
  const PlainStep* hop() const { return std::get_if<PlainStep>(&query->branches.at(0).steps.at(0).node); }
  // The text must carry an expression as its first predicate: at(0) throws when the hop has none,
  // and std::get throws when the first one is a position such as "[2]".
  const Predicate& first_condition() const {
    return std::get<StepFilterExpr>(hop()->predicates.at(0).node).predicate;
  }
};

// Throwing on unparsed text ends the test with the text in the message, and lets the accessors
// dereference the optional without asking.
HopQuery hop_query(std::string_view text) {
  HopQuery parsed{parse_text(text)};
  if (!parsed.query) throw std::runtime_error("unparsed: " + std::string(text));
  return parsed;
}

// Owned strings give the views a type that compares with the expected lists and prints readably on
// failure.
std::vector<std::string> owned_words(const std::vector<std::string_view>& words) {
  return std::vector<std::string>(words.begin(), words.end());
}

// One clause that is not a single plain word empties the whole answer: {{"a"}, {"!b"}} gives no
// names, not {"a"}. Repeated words are kept, so {{"a"}, {"a"}} gives two.
TEST(PlanExtracts, RequiredTraitNamesAllOrNothing) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* what;
    TraitFilter traits;
    Words words;
  };
  const Case cases[] = {
      {"no selection", {}, {}},
      {"two single words", {{"a"}, {"b"}}, {"a", "b"}},
      {"a word twice", {{"a"}, {"a"}}, {"a", "a"}},
      {"a clause of two alternatives", {{"a", "b"}}, {}},
      {"a negated word beside a plain one", {{"a"}, {"!b"}}, {}},
      {"some trait", {{"*"}}, {}},
      {"no trait", {{"!*"}}, {}},
      {"a clause with no alternative", {{"a"}, {}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlainStep hop;
    hop.traits = c.traits;
    EXPECT_EQ(owned_words(required_trait_names(hop)), c.words);
  }
  // The words are the hop's own, not copies.
  PlainStep hop;
  hop.traits = {{"word"}};
  // Comparing the data pointers tells a view from a copy, which equal text alone would not. The
  // hop must therefore stay alive while the names are in use.
  EXPECT_EQ(required_trait_names(hop).front().data(), hop.traits.front().front().data());
}

TEST(PlanExtracts, PushableComparisonsOfABareNameWithALiteral) {
  struct Case {
    const char* query;
    // Joining both parts in one string lets a single comparison check them: "/a[::k >= 2.5]"
    // yields code 5 and the literal 2.5, hence "5 2.5".
    std::string op_and_literal;  // the plan code and the literal's display; empty: none
  };
  const Case cases[] = {
      {"/a[::k = \"x\"]", "0 x"},
      {"/a[::k != 3]", "1 3"},
      {"/a[::k < 3]", "2 3"},
      {"/a[::k <= 3]", "3 3"},
      {"/a[::k > 3]", "4 3"},
      {"/a[::k >= 2.5]", "5 2.5"},
      {"/a[::k *= \"x\"]", "6 x"},
      {"/a[::k = true]", "0 true"},
      // The pattern comparisons stay with the engine.
      {"/a[::k == \"x\"]", ""},
      {"/a[::k !== \"x\"]", ""},
      {"/a[::k = null]", ""},
      {"/a[::k = @(1; 2)]", ""},
      // Never swapped, and only a property of the candidate itself.
      {"/a[\"x\" = ::k]", ""},
      {"/a[/b::k = \"x\"]", ""},
      {"/a[:::name = \"x\"]", ""},
      {"/a[:: = \"x\"]", ""},
      {"/a[$.v = \"x\"]", ""},
      {"/a[_::k = \"x\"]", ""},
      {"/a[!(::k = \"x\")]", ""},
      {"/a[::k = \"x\" && ::j = 1]", ""},
      {"/a[::k || ::j]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const HopQuery parsed = hop_query(c.query);
    const std::optional<ConjunctView> conjunct = pushable_comparison(parsed.first_condition());
    // An empty expectation means the comparison must be declined; the loop moves on because there
    // is no conjunct to read.
    if (c.op_and_literal.empty()) {
      EXPECT_FALSE(conjunct.has_value());
      continue;
    }
    ASSERT_TRUE(conjunct.has_value());
    EXPECT_EQ(conjunct->name, "k");
    EXPECT_EQ(std::to_string(conjunct->op) + " " + display_text(*conjunct->value), c.op_and_literal);
  }
}

TEST(PlanExtracts, AnInstantLiteralIsPushedAndBorrowed) {
  // Queries have no instant spelling: the comparison is built directly.
  const Value instant = Value::instant(Instant{1'700'000'000, 0, 0});
  // The condition is a named local because the conjunct's value points at the literal inside it.
  const Predicate condition(PredicateCompare{test::property("k"), test::literal_expr(instant), CompareOp::Ge});
  const std::optional<ConjunctView> conjunct = pushable_comparison(condition);
  ASSERT_TRUE(conjunct.has_value());
  EXPECT_EQ(conjunct->op, 5);
  const auto& compare = std::get<PredicateCompare>(condition.node);
  // Equal addresses show that the literal is borrowed, where equal values would also pass for a
  // copy.
  EXPECT_EQ(conjunct->value, &std::get<ExprLiteral>(compare.right.node).value);
  const Conjunct copied = conjunct->copy();
  EXPECT_EQ(copied.name, "k");
  EXPECT_EQ(copied.value.tag(), ValueTag::Instant);
}

// Only the first predicate counts. In "/a[1][::k = "x"]" a position stands before the comparison,
// and in "/a[::k][::k = "x"]" the first expression is no comparison, so both give 0 although the
// second predicate alone could be pushed.
TEST(PlanExtracts, PricingTakesOnlyAFirstExpressionPredicate) {
  testing::DriverSource source;
  struct Case {
    const char* query;
    std::size_t conjuncts;
  };
  const Case cases[] = {
      {"/a[::k = \"x\"][2]", 1},
      {"/a[1][::k = \"x\"]", 0},
      {"/a[::k][::k = \"x\"]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const HopQuery parsed = hop_query(c.query);
    const PricedPlan plan = price_plan(*parsed.query, source);
    // These sizes are asserted, not expected, because the check below indexes the first path and
    // its first step.
    ASSERT_EQ(plan.paths.size(), 1u);
    ASSERT_EQ(plan.paths[0].steps.size(), 1u);
    EXPECT_EQ(plan.paths[0].steps[0].conjuncts.size(), c.conjuncts);
  }
}

}  // namespace
}  // namespace nilvo
