// The join key of a condition and the candidates the hash groups give one
// item of the correlation, over a hand-built join state.

#include "nilvo-engine/src/exec/correlate/correlation_groups.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/eval/evaluator.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/steps/hop_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace correlation_groups_tests {
namespace {

using nilvo::testing::condition_of;
using nilvo::testing::relative_path;
using nilvo::testing::RunFrameScope;
using nilvo::testing::ValueSource;

TEST(FindJoinKey, TheFirstEqualityBetweenABarePropertyAndTheItem) {
  struct Row {
    const char* condition;
    const char* key;  // nullptr: none
  };
  const Row rows[] = {
      {"::x = _::x", "x"},
      {"_::x = ::x", "x"},
      {"::x == _::x", nullptr},
      {"::x = ::y", nullptr},
      {"_::x = _::y", nullptr},
      {"::x = _::x + 0", nullptr},
      {"::x = _::x || ::y = _::y", nullptr},
      {"!(::x = _::x)", nullptr},
      {"::x = _::x && ::y = _::y", "x"},
      {"::y = 1 && ::x = _::x", "x"},
      {"::x != _::x", nullptr},
  };
  for (const Row& row : rows) {
    const Predicate condition = condition_of(row.condition);
    const std::optional<JoinKey> key = find_join_key(condition);
    EXPECT_EQ(key ? std::optional<std::string>(key->name) : std::nullopt,
              row.key ? std::optional<std::string>(row.key) : std::nullopt)
        << row.condition;
  }
}

// Joined nodes 10..; each one's x as given (absent when none); the item at
// node 1 with the probe value.
struct GroupsFixture {
  GroupsFixture() { source.add(1, 0, "item"); }

  void joined(std::vector<std::optional<Value>> xs) {
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const NodeId id = 10 + i;
      source.add(id, 0, "n" + std::to_string(i));
      if (xs[i]) source.set_property(id, "x", *xs[i]);
      ids.push_back(id);
    }
    state.joined_results = {JoinedNodes(std::move(ids))};
  }

  std::vector<std::uint64_t> candidates(const std::optional<Value>& probe) {
    if (probe) source.set_property(1, "x", *probe);
    std::vector<Predicate> conditions;
    conditions.push_back(condition_of("::x = _::x"));
    OperandScope driver;
    driver.is_capsa_scope = true;
    driver.node = 1;
    return build_correlation_groups(source, driver, conditions, state, 0, {}).nodes();
  }

  RunFrameScope frame;
  ValueSource source;
  JoinState state;
};

class Groups : public ::testing::Test, public GroupsFixture {};

TEST(CorrelationGroupsOf, CandidatesShareTheProbesKeyText) {
  struct Row {
    const char* what;
    std::vector<std::optional<Value>> xs;
    std::optional<Value> probe;
    std::vector<std::uint64_t> want;
  };
  const Value record = Value::record(Fields{{"k", Value::integer(1)}});
  const std::vector<Row> rows = {
      {"1, 1.0 and \"1\" share a group", {Value::integer(1), Value::real(1.0), Value::text("1"), Value::integer(2)},
       Value::text("1"), {10, 11, 12}},
      {"true is no candidate for \"true\"", {Value::boolean(true), Value::text("true")}, Value::text("true"), {11}},
      {"a record is a candidate for every probe", {Value::integer(3), record, Value::integer(4)}, Value::integer(4),
       {11, 12}},
      {"a node yielding nothing is no candidate", {std::nullopt, Value::integer(4)}, Value::integer(4), {11}},
      {"a record probe makes every node a candidate", {Value::integer(3), std::nullopt, Value::integer(4)}, record,
       {10, 11, 12}},
      {"a probe yielding nothing leaves the unkeyed nodes", {Value::integer(3), record}, std::nullopt, {11}},
      {"an integer beyond 2^53 meets its float", {Value::integer(9007199254740993), Value::integer(1)},
       Value::real(9007199254740992.0), {10}},
      {"no nodes, no candidates", {}, Value::integer(1), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GroupsFixture f;
    f.joined(row.xs);
    EXPECT_EQ(f.candidates(row.probe), row.want);
  }
}

TEST_F(Groups, ANodeIsListedOnceUnderEachKeyAndCandidatesComeOutAscending) {
  // 20 has children 21 (v 1) and 22 (v 1); 30 has 31 (v 2) and 32 (v 1); 40 has 41 (v 2).
  for (NodeId parent : {20, 30, 40}) source.add(parent, 0, "p");
  source.add(21, 20, "c").add(22, 20, "c").add(31, 30, "c").add(32, 30, "c").add(41, 40, "c");
  source.set_property(21, "v", Value::integer(1)).set_property(22, "v", Value::integer(1));
  source.set_property(31, "v", Value::integer(2)).set_property(32, "v", Value::integer(1));
  source.set_property(41, "v", Value::integer(2));
  const Expr many = relative_path("/*::v");
  const std::vector<std::uint64_t> nodes = {40, 20, 30};
  const CorrelationGroups groups = group_joined_nodes(source, nodes, many, state);
  EXPECT_TRUE(groups.unkeyed.empty());
  ASSERT_EQ(groups.by_key.size(), 2u);
  EXPECT_EQ(groups.by_key.at(*index_key_text(Value::integer(1))), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(groups.by_key.at(*index_key_text(Value::integer(2))), (std::vector<std::uint64_t>{0, 2}));
}

TEST_F(Groups, TheGroupsAreBuiltOncePerExpressionAndKeyName) {
  source.add(2, 0, "item").add(3, 0, "item");
  joined({Value::integer(1), Value::integer(2), Value::integer(3)});
  std::vector<Predicate> conditions;
  conditions.push_back(condition_of("::x = _::x"));
  const int before = source.property_asks("x");
  for (NodeId served : {1, 2, 3}) {
    source.set_property(served, "x", Value::integer(static_cast<std::int64_t>(served)));
    OperandScope driver;
    driver.is_capsa_scope = true;
    driver.node = served;
    EXPECT_EQ(build_correlation_groups(source, driver, conditions, state, 0, {}).nodes(),
              (std::vector<std::uint64_t>{9 + served}));
  }
  EXPECT_EQ(state.groups_cache.size(), 1u);
  EXPECT_TRUE(state.groups_cache.contains(correlation_groups_key(0, "x")));
  // Three probes and one name-side read per joined node.
  EXPECT_EQ(source.property_asks("x") - before, 3 + 3);
}

// One a (k 1), twenty b (k 1) and twenty c (w 0): every b passes, no c does.
TEST(JoinSearch, ARunawaySearchIsRecordedAndDropsItsItem) {
  ValueSource source;
  source.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c").add(100, 1, "a0");
  source.set_property(100, "k", Value::integer(1));
  for (NodeId i = 0; i < 20; ++i) {
    source.add(200 + i, 2, "b" + std::to_string(i)).add(300 + i, 3, "c" + std::to_string(i));
    source.set_property(200 + i, "k", Value::integer(1)).set_property(300 + i, "w", Value::integer(0));
  }
  std::optional<Query> query = nilvo::testing::parse_text("/a/* <=> /b/*[::k = _::k] <=> /c/*[::w > _::k]");
  ASSERT_TRUE(query);
  const auto run = [&](std::uint64_t bound) {
    RunFrameScope frame;
    set_join_binding_bound(bound);
    const JoinState state;
    EvalResult result = evaluate_query_in_scope(*query, source, source.root(), state, nullptr);
    set_join_binding_bound(join_binding_limit);
    return std::pair{result.capsae.size(), nilvo::testing::take_frame_error()};
  };
  // 20 b and 400 b-and-c bindings: past 100 while binding the c.
  EXPECT_EQ(run(100), (std::pair<std::size_t, std::optional<std::string>>{
                          0, "join search: more than 100 candidate bindings tried for one item at joined expression 2; "
                             "narrow the join with an equality, '[::k = _::k]'"}));
  EXPECT_EQ(run(join_binding_limit), (std::pair<std::size_t, std::optional<std::string>>{0, std::nullopt}));
}

}  // namespace
}  // namespace correlation_groups_tests
}  // namespace nilvo
