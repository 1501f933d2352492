// The counting shortcut: which queries it declines, that it counts what the
// general evaluation counts (fast paths on, then off), and its two tiers over
// a source that counts what it is asked.

#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/eval/evaluator.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/steps/hop_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace count_fast_path_tests {
namespace {

using nilvo::testing::GraphSource;
using nilvo::testing::parse_text;
using nilvo::testing::RunFrameScope;

// A graph whose nodes may host their children elsewhere, whose child edges
// may carry a property, and which may count a step itself; it notes what it
// is asked.
class CountingGraph : public GraphSource {
 public:
  NodeId child_host(NodeId node) const override {
    auto it = hosts.find(node);
    return it == hosts.end() ? node : it->second;
  }
  std::optional<Value> link_property(NodeId from, std::string_view, NodeId to, std::string_view property) const override {
    auto it = edge_values.find({from, to});
    if (it == edge_values.end() || property != "p") return std::nullopt;
    return it->second;
  }
  std::optional<std::uint64_t> child_count(NodeId node, const ChildStep& step) const override {
    counted.push_back(node);
    asked.push_back(step);
    // The literal belongs to the query, which may be gone when the test looks.
    for (const StepPredicate& predicate : step.predicates)
      asked_values.push_back(predicate.value != nullptr ? display_text(*predicate.value) : "none");
    auto it = counts.find(node);
    if (it == counts.end()) return std::nullopt;
    return it->second;
  }
  std::vector<NodeId> children(NodeId node) const override {
    children_of.push_back(node);
    return GraphSource::children(node);
  }

  std::map<NodeId, NodeId> hosts;
  std::map<std::pair<NodeId, NodeId>, Value> edge_values;
  std::map<NodeId, std::uint64_t> counts;
  mutable std::vector<NodeId> counted;
  mutable std::vector<ChildStep> asked;
  mutable std::vector<std::string> asked_values;
  mutable std::vector<NodeId> children_of;
};

struct Answer {
  bool fast = false;          // the shortcut answered
  std::string rows;           // the rows' display texts
  std::vector<NodeRef> refs;  // the first capsa's sample
  std::uint32_t further = 0;
  std::optional<std::string> error;  // the run's first source error
};

std::string rows_text(EvalResult result) {
  ResultRows rows = rows_from_results(std::move(result.capsae), result.value_result_flag);
  std::string out;
  if (const auto* values = std::get_if<ValueRows>(&rows)) {
    for (const Value& value : values->values) out += (out.empty() ? "" : ",") + display_text(value);
  } else {
    for (const NodeId node : std::get<NodeRows>(rows).nodes) out += (out.empty() ? "#" : ",#") + std::to_string(node);
  }
  return out;
}

// The query evaluated at the top level with the fast paths on or off.
Answer evaluate(const std::string& text, const Adapter& source, bool fast_paths) {
  std::optional<Query> query = parse_text(text);
  if (!query) return {};
  RunSettings settings;
  settings.fast_paths = fast_paths;
  RunFrameScope frame(settings);
  Answer answer;
  const JoinState state;
  std::optional<EvalResult> counted = count_fast_path(*query, source, source.root(), state, nullptr);
  answer.fast = fast_paths && counted.has_value();
  EvalResult result = evaluate_query_in_scope(*query, source, source.root(), state, nullptr);
  if (!result.capsae.empty()) {
    const NodeSample& sample = result.capsae.front().nodes.sample;
    answer.refs.assign(sample.refs().begin(), sample.refs().end());
    answer.further = sample.further();
  }
  answer.rows = rows_text(std::move(result));
  answer.error = testing::take_frame_error();
  return answer;
}

TEST(CountFastPath, DeclinesWhatItCannotCount) {
  GraphSource source;
  source.add(1, 0, "a").add(2, 1, "x").add(3, 1, "x").add(4, 0, "b");
  for (const char* text : {"/a @| count @| count", "/a || /b @| count", "/a <=> /b @| count", "/a @| count(::x)",
                           "/a/*[1] @| count", "/a/*[-1] @| count", "/a/*[1..2] @| count", "/a @| first",
                           "/a .m/* @| count", "/a/{2} @| count", "/a\\ @| count"}) {
    SCOPED_TRACE(text);
    const Answer on = evaluate(text, source, true);
    EXPECT_FALSE(on.fast);
    const Answer off = evaluate(text, source, false);
    EXPECT_EQ(on.rows, off.rows);
    EXPECT_EQ(on.error, off.error);
  }
  // A branch without steps: "/" alone does not parse, so built directly.
  std::optional<Query> query = parse_text("/a @| count");
  ASSERT_TRUE(query);
  query->branches.front().steps.clear();
  RunFrameScope frame;
  EXPECT_FALSE(count_fast_path(*query, source, source.root(), JoinState{}, nullptr));
}

// p1 (1) and p2 (2) both list c (3), p1 twice; h (4) hosts its children at p2;
// a (5) and b (6) form a cycle under p1; the edge p2 -> c has p = 1.
CountingGraph shared_children() {
  CountingGraph source;
  source.add(1, 0, "p1").add(2, 0, "p2").add(3, 1, "c").add(4, 0, "h").add(5, 1, "a").add(6, 5, "b");
  source.at(2).children.push_back(3);
  source.at(1).children.push_back(3);
  source.at(6).children.push_back(5);
  source.hosts[4] = 2;
  source.edge_values[{2, 3}] = Value::integer(1);
  return source;
}

TEST(CountFastPath, CountsWhatTheGeneralEvaluationCounts) {
  const CountingGraph source = shared_children();
  struct Row {
    const char* query;
    const char* count;
  };
  const Row rows[] = {
      {"/*/c @| count", "1"},     {"//c @| count", "1"},         {"/*//c @| count", "1"},
      {"//*//c @| count", "1"},   {"/*/c[$-::p = 1] @| count", "1"}, {"/h/* @| count", "1"},
      {"//* @| count", "6"},      {"/p1/* @| count", "2"},      {"/zz/c @| count", "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.query);
    const Answer fast = evaluate(row.query, source, true);
    const Answer general = evaluate(row.query, source, false);
    EXPECT_TRUE(fast.fast);
    EXPECT_EQ(fast.rows, row.count);
    EXPECT_EQ(general.rows, row.count);
    // The cycle a -> b -> a is reported alike by both walks that meet it.
    EXPECT_EQ(fast.error, general.error);
  }
}

TEST(CountFastPath, TheSourceCountsALiteralPath) {
  CountingGraph source;
  source.add(1, 0, "db").add(2, 1, "t").add(3, 2, "r");
  source.counts[2] = 4096;
  RunFrameScope frame;
  const JoinState state;
  const auto count_of = [&](const char* text, const OperandScope* outer = nullptr) -> std::string {
    std::optional<Query> query = parse_text(text);
    if (!query) return "?";
    std::optional<EvalResult> result = count_fast_path(*query, source, source.root(), state, outer);
    return result ? rows_text(std::move(*result)) : "declined";
  };

  source.children_of.clear();
  EXPECT_EQ(count_of("/db/t/* @| count"), "4096");
  EXPECT_EQ(source.counted, (std::vector<NodeId>{2}));
  EXPECT_TRUE(std::find(source.children_of.begin(), source.children_of.end(), 2) == source.children_of.end());
  ASSERT_EQ(source.asked.size(), 1u);
  EXPECT_FALSE(source.asked[0].name.has_value());
  EXPECT_FALSE(source.asked[0].descendant);
  EXPECT_TRUE(source.asked[0].predicates.empty());

  source.asked.clear();
  EXPECT_EQ(count_of("/db/t/*[::k = \"x\"] @| count"), "4096");
  ASSERT_EQ(source.asked.size(), 1u);
  ASSERT_EQ(source.asked[0].predicates.size(), 1u);
  EXPECT_EQ(source.asked[0].predicates[0].kind, StepPredicateKind::property_equals);
  EXPECT_EQ(source.asked[0].predicates[0].property, "k");
  EXPECT_EQ(source.asked_values, (std::vector<std::string>{"x"}));

  // A condition the source cannot take is walked; so is a name given twice.
  source.asked.clear();
  source.rule = [](const std::string&, NodeId) { return false; };
  EXPECT_EQ(count_of("/db/t/*[::k = 3] @| count"), "0");
  EXPECT_TRUE(source.asked.empty());
  source.rule = nullptr;
  source.add(4, 1, "t").add(5, 4, "r");
  EXPECT_EQ(count_of("/db/t/* @| count"), "2");

  // A count past the largest Integer saturates.
  source.counts[1] = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(count_of("/db/* @| count"), "9223372036854775807");

  // Under an outer scope only the source's count answers.
  const OperandScope outer;
  EXPECT_EQ(count_of("/db/* @| count", &outer), "9223372036854775807");
  EXPECT_EQ(count_of("/db/t/r/* @| count", &outer), "declined");
}

TEST(CountFastPath, AnEmptyStepEndsTheWalkAndAProjectionSamples) {
  CountingGraph source;
  source.add(1, 0, "a");
  for (NodeId id = 10; id < 20; ++id) source.add(id, 1, "n");
  RunFrameScope frame;
  const JoinState state;

  std::optional<Query> query = parse_text("/zz/*/* @| count");
  ASSERT_TRUE(query);
  source.children_of.clear();
  std::optional<EvalResult> none = count_fast_path(*query, source, source.root(), state, nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(rows_text(std::move(*none)), "0");
  for (const NodeId asked : source.children_of) EXPECT_EQ(asked, 0u) << "no later step asks for children";

  query = parse_text("/a/*::x @| count");
  ASSERT_TRUE(query);
  std::optional<EvalResult> sampled = count_fast_path(*query, source, source.root(), state, nullptr);
  ASSERT_TRUE(sampled && sampled->capsae.size() == 1);
  EXPECT_EQ(sampled->capsae[0].anchor, source.root());
  const NodeSample& sample = sampled->capsae[0].nodes.sample;
  ASSERT_EQ(sample.refs().size(), 8u);
  EXPECT_EQ(sample.refs()[0], (NodeRef{10, 0}));
  EXPECT_EQ(sample.further(), 2u);
  EXPECT_EQ(rows_text(std::move(*sampled)), "10");

  query = parse_text("/a/* @| count");
  ASSERT_TRUE(query);
  std::optional<EvalResult> plain = count_fast_path(*query, source, source.root(), state, nullptr);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->capsae[0].nodes.sample.empty());
}

// A tree with thousands of paths at two levels, so a count takes its child
// steps a block of paths at a time, block after block and level below level;
// some nodes may host their children elsewhere.
class WideTree : public testing::TreeSource {
 public:
  // 0 ── 1..items "a" ── "b" children, 0 to 3 each; every third "a" holds a "c".
  explicit WideTree(NodeId items) {
    NodeId next = items + 1;
    for (NodeId a = 1; a <= items; ++a) {
      add(a, 0, "a");
      for (NodeId b = 0; b < a % 4; ++b) add(next++, a, "b");
      if (a % 3 == 0) add(next++, a, "c");
    }
  }

  bool is_tree() const override { return true; }
  NodeId child_host(NodeId node) const override {
    auto it = hosts.find(node);
    return it == hosts.end() ? node : it->second;
  }
  std::optional<Value> property(NodeId node, std::string_view name) const override {
    if (name != "v") return std::nullopt;
    return Value::integer(static_cast<std::int64_t>(node % 10));
  }

  std::map<NodeId, NodeId> hosts;
};

TEST(CountFastPath, CountsByBlocksAsTheWalkCounts) {
  WideTree source(5000);
  const char* const queries[] = {
      "/a/b @| count",     "/*/* @| count",          "/a/b::x @| count",       "/a/*::x @| count",
      "/a/c/* @| count",   "/a[::v > 4]/b @| count", "/a/b[::v < 3] @| count", "/a[::v != 3]/*::x @| count",
      "//a/b::x @| count", "/*/c::x @| count",
  };
  const auto check = [&](const char* why) {
    for (const char* query : queries) {
      SCOPED_TRACE(std::string(why) + ": " + query);
      const Answer fast = evaluate(query, source, true);
      const Answer general = evaluate(query, source, false);
      EXPECT_TRUE(fast.fast);
      EXPECT_EQ(fast.rows, general.rows);
      // A projected count samples the first ends in the walk's order (an
      // unprojected one keeps none).
      if (std::string_view(query).find("::x") == std::string_view::npos) continue;
      EXPECT_EQ(fast.refs, general.refs);
      EXPECT_EQ(fast.further, general.further);
      EXPECT_EQ(fast.refs.size(), 8u);
    }
  };
  check("own children");
  EXPECT_EQ(evaluate("/a/b @| count", source, true).rows, "7500");
  // An "a" of a late block answers with an early one's children: those are
  // reached twice and counted once, as the general walk does.
  source.hosts[4999] = 2;
  source.hosts[4801] = 4997;
  check("hosted children");
  EXPECT_EQ(evaluate("/a/b @| count", source, true).rows, "7496");
}

}  // namespace
}  // namespace count_fast_path_tests
}  // namespace nilvo
