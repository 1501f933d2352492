#include "nilvo-engine/src/exec/steps/steps.hpp"

#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/steps/hop_source.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::bound_condition;
using nilvo::testing::condition_of;
using nilvo::testing::GraphSource;
using nilvo::testing::named_condition;
using nilvo::testing::parse_text;

std::vector<const Predicate*> pointers(const std::vector<Predicate>& predicates) {
  std::vector<const Predicate*> out;
  for (const Predicate& p : predicates) out.push_back(&p);
  return out;
}

// "a1,b2" for a binding; "-" for an empty entry.
std::string binding_text(std::span<const BoundNode> bound) {
  std::string out;
  for (const BoundNode& entry : bound) {
    if (!out.empty()) out += ",";
    out += entry.present ? std::to_string(entry.node) : "-";
  }
  return out;
}

std::string recorded(const JoinState& state, NodeId node) {
  const std::optional<std::vector<BoundNode>> binding = recorded_binding(state, node);
  return binding ? binding_text(*binding) : "none";
}

// The conditions are the engine's; what they read of the candidate and of the
// bound nodes shows which assignment each evaluation was under.
struct Join {
  GraphSource source;
  JoinState state;

  bool test(NodeId node, const std::vector<Predicate>& predicates, std::vector<BoundNode>* stack = nullptr) {
    std::vector<BoundNode> own;
    std::vector<BoundNode>& assignment = stack ? *stack : own;
    const std::vector<const Predicate*> run = pointers(predicates);
    return filter_step_candidates(source, node, run, EvalEnv{&state, {}, nullptr}, assignment);
  }
};

TEST(JoinSearch, WithoutPositionsItIsTheOrderedTest) {
  Join j;
  EXPECT_TRUE(j.test(5, {}));
  EXPECT_TRUE(j.source.reads.empty());
  EXPECT_TRUE(j.state.first_bindings.empty());

  std::vector<Predicate> run;
  run.push_back(named_condition("p"));
  run.push_back(named_condition("q"));
  run.push_back(named_condition("r"));
  j.source.rule = [](const std::string& c, NodeId) { return c != "q"; };
  EXPECT_FALSE(j.test(5, run));
  EXPECT_EQ(j.source.reads, (std::vector<std::string>{"p@5", "q@5"}));  // r is never asked

  // Nothing is bound: "$$1" reads no node and holds nothing.
  j.source.reads.clear();
  std::vector<Predicate> unbound;
  unbound.push_back(condition_of("$$1::p || ::q"));
  EXPECT_FALSE(j.test(5, unbound));
  EXPECT_EQ(j.source.reads, (std::vector<std::string>{"q@5"}));

  // A null join state reads as no positions.
  std::vector<BoundNode> assignment;
  const std::vector<const Predicate*> none;
  EXPECT_TRUE(filter_step_candidates(j.source, 5, none, EvalEnv{}, assignment));
}

TEST(JoinSearch, TriesPositionsInOrderAndRecordsTheFirstThatHolds) {
  // a1 = 11, a2 = 12; b1 = 21, b2 = 22. "$$1::v = $$2::w" holds for (11, 22) and (12, 21).
  Join j;
  j.state.joined_results = {{11, 12}, {21, 22}};
  j.source.set(11, "v", Value::text("x")).set(12, "v", Value::text("y"));
  j.source.set(21, "w", Value::text("y")).set(22, "w", Value::text("x"));
  std::vector<Predicate> run;
  run.push_back(condition_of("$$1::v = $$2::w"));
  EXPECT_TRUE(j.test(7, run));
  EXPECT_EQ(j.source.reads, (std::vector<std::string>{"v@11", "w@21", "v@11", "w@22"}));
  EXPECT_EQ(recorded(j.state, 7), "11,22");

  // Nothing holds: all four are tried, in order, and nothing is recorded.
  j.source.reads.clear();
  j.source.set(21, "w", Value::text("z")).set(22, "w", Value::text("z"));
  EXPECT_FALSE(j.test(8, run));
  EXPECT_EQ(j.source.reads, (std::vector<std::string>{"v@11", "w@21", "v@11", "w@22", "v@12", "w@21", "v@12", "w@22"}));
  EXPECT_EQ(recorded(j.state, 8), "none");
}

TEST(JoinSearch, ANodeTestedTwiceKeepsItsFirstRecord) {
  Join j;
  j.state.joined_results = {{11, 12}};
  std::vector<Predicate> run;
  run.push_back(condition_of("$$1::p"));
  j.source.rule = [](const std::string&, NodeId node) { return node == 12; };
  EXPECT_TRUE(j.test(7, run));
  EXPECT_EQ(recorded(j.state, 7), "12");
  // The second search succeeds first with 11, is still evaluated, and records nothing.
  j.source.reads.clear();
  j.source.rule = nullptr;
  EXPECT_TRUE(j.test(7, run));
  EXPECT_EQ(j.source.reads, (std::vector<std::string>{"p@11"}));
  EXPECT_EQ(recorded(j.state, 7), "12");
  EXPECT_EQ(j.state.first_bindings.size(), 1u);
  EXPECT_FALSE(record_first_binding(j.state, 7, std::vector<BoundNode>{{true, 99}}));
  EXPECT_EQ(recorded(j.state, 7), "12");
}

TEST(JoinSearch, EmptyPositions) {
  std::vector<Predicate> run;
  run.push_back(named_condition("p"));
  {
    // A required position without candidates: false, nothing evaluated.
    Join j;
    j.state.joined_results = {{11}, {}};
    j.state.outer_flags = {0, 0};
    EXPECT_FALSE(j.test(7, run));
    EXPECT_TRUE(j.source.reads.empty());
    // A flag other than 1, or no flag at all, is a required position too.
    j.state.outer_flags = {0, 2};
    EXPECT_FALSE(j.test(7, run));
    j.state.outer_flags = {1};
    EXPECT_FALSE(j.test(7, run));
    EXPECT_TRUE(j.source.reads.empty());
  }
  {
    // An optional position without candidates stays empty: a condition
    // reading "$$2" is skipped, one reading "$$3" beyond the positions is
    // evaluated, and so is one reading "$$1".
    Join j;
    j.state.joined_results = {{11}, {}};
    j.state.outer_flags = {0, 1};
    std::vector<Predicate> reads;
    reads.push_back(condition_of("::two || $$2::x"));
    reads.push_back(condition_of("::three || $$3::x"));
    reads.push_back(condition_of("$$1::one"));
    EXPECT_TRUE(j.test(7, reads));
    EXPECT_EQ(j.source.reads, (std::vector<std::string>{"three@7", "one@11"}));
    EXPECT_EQ(recorded(j.state, 7), "11,-");
  }
  {
    // An optional position whose candidates all fail is tried empty, last.
    Join j;
    j.state.joined_results = {{21, 22}};
    j.state.outer_flags = {1};
    std::vector<Predicate> reads;
    reads.push_back(named_condition("p"));
    reads.push_back(condition_of("$$1::q"));
    j.source.rule = [](const std::string& c, NodeId) { return c != "q"; };
    EXPECT_TRUE(j.test(7, reads));
    // "$$1" is skipped when empty.
    EXPECT_EQ(j.source.reads, (std::vector<std::string>{"p@7", "q@21", "p@7", "q@22", "p@7"}));
    EXPECT_EQ(recorded(j.state, 7), "-");
  }
}

TEST(JoinSearch, PositionsWithoutPredicatesRecordTheFirstCandidates) {
  Join j;
  j.state.joined_results = {{11, 12}, {}, {31, 32}};
  j.state.outer_flags = {0, 1, 0};
  EXPECT_TRUE(j.test(7, {}));
  EXPECT_EQ(recorded(j.state, 7), "11,-,31");
  ASSERT_EQ(j.state.first_bindings.at(7).size(), 6u);  // two words per entry
  EXPECT_EQ(j.state.first_bindings.at(7).capacity(), 6u);
}

TEST(JoinSearch, TheAssignmentComesBackAtItsEntryLength) {
  Join j;
  j.state.joined_results = {{11}, {21, 22}, {31}};
  j.state.outer_flags = {0, 0, 1};
  std::vector<Predicate> run;
  run.push_back(condition_of("$$1::p && $$2::p && $$3::p"));
  for (const bool holds : {true, false}) {
    j.source.rule = [holds](const std::string&, NodeId) { return holds; };
    std::vector<BoundNode> empty;
    j.test(holds ? 7 : 8, run, &empty);
    EXPECT_TRUE(empty.empty());
    // A caller that fixed the first position: the search fills only the rest.
    std::vector<BoundNode> fixed = {{true, 99}};
    j.source.reads.clear();
    j.test(9, run, &fixed);
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_EQ(fixed[0].node, 99u);
    ASSERT_FALSE(j.source.reads.empty());
    EXPECT_EQ(j.source.reads.front(), "p@99");
    if (holds) {
      EXPECT_EQ(j.source.reads, (std::vector<std::string>{"p@99", "p@21", "p@31"}));
    }
  }
}

TEST(JoinSearch, ManyPositionsNeedNoRecursion) {
  // More positions than any recursion would be kept to, one candidate each.
  Join j;
  const std::size_t positions = 20000;
  j.state.joined_results.assign(positions, std::vector<std::uint64_t>{4});
  std::vector<Predicate> run;
  ExprContext last;
  last.level = static_cast<std::int64_t>(positions);
  last.projection = Projection{ProjectionKind::Property, "p"};
  run.push_back(Predicate(PredicateTruth{Expr(std::move(last))}));  // "$$20000::p"
  EXPECT_TRUE(j.test(7, run));
  EXPECT_EQ(j.source.reads, (std::vector<std::string>{"p@4"}));  // evaluated once, the last position bound
  EXPECT_EQ(j.state.first_bindings.at(7).size(), 2 * positions);
}

// The condition of the last joined query's first step.
const Predicate& first_condition(const Query& query) {
  const auto& step = std::get<PlainStep>(query.correlations.back().branches.at(0).steps.at(0).node);
  return std::get<StepFilterExpr>(step.predicates.at(0).node).predicate;
}

TEST(PredicateMentionsEmptyPosition, FindsEmptyEntriesAnywhereInside) {
  const std::vector<BoundNode> second_empty = {{true, 1}, {false, 0}};
  const std::vector<BoundNode> first_empty = {{false, 0}, {true, 2}};
  struct Case {
    const char* query;
    bool second_empty_answer;
    bool first_empty_answer;
  };
  const Case cases[] = {
      {"/a[$$2::x = 1]", true, false},
      {"/a[$$1::x = 1]", false, true},
      {"/a[$$3::x = 1]", false, false},  // beyond the assignment
      {"/a[::k = 1 || !(::j = 2 && $$2::x = 1)]", true, false},
      {"/a[::k = /b[$$2::x = 1]::v]", true, false},  // in a path inside an operand
      {"/a[::k = 1]", false, false},
  };
  for (const Case& c : cases) {
    const auto query = parse_text(std::string("/z <=> /y <=> /x <=> /w <=> ") + c.query);
    ASSERT_TRUE(query) << c.query;
    EXPECT_EQ(predicate_mentions_empty_position(first_condition(*query), second_empty), c.second_empty_answer)
        << c.query;
    EXPECT_EQ(predicate_mentions_empty_position(first_condition(*query), first_empty), c.first_empty_answer)
        << c.query;
  }
  // "$$0" reads the first entry.
  EXPECT_TRUE(predicate_mentions_empty_position(bound_condition(0), first_empty));
  EXPECT_FALSE(predicate_mentions_empty_position(bound_condition(0), second_empty));
  EXPECT_FALSE(predicate_mentions_empty_position(bound_condition(-1), first_empty));
}

}  // namespace
}  // namespace nilvo
