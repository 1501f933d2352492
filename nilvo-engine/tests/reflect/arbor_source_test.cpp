// The reflected query walked as a source: plain answers, recall and context
// resolution, and the dataset shown under "data" with its ids interned.

#include "nilvo-engine/src/reflect/query_arbor.hpp"

#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

QueryArbor arbor_of(std::string_view text) {
  auto arbor = query_arbor_from_text(text);
  if (!arbor) {
    ADD_FAILURE() << text << ": " << arbor.error().display();
    return new_query_arbor();
  }
  return std::move(*arbor);
}

std::optional<NodeId> first_of_kind(const QueryArbor& arbor, std::string_view kind, NodeId from = 0) {
  for (NodeId id = from; id < arbor.nodes.size(); ++id) {
    if (arbor.nodes[id].kind == kind) return id;
  }
  return std::nullopt;
}

// A value as the tests compare it: texts quoted, integers bare, "none" for none.
std::string shown_value(const std::optional<Value>& value) {
  if (!value) return "none";
  if (value->is(ValueTag::Text)) return "\"" + value->as_text() + "\"";
  if (value->is(ValueTag::Integer)) return std::to_string(value->as_int());
  return "?";
}

// The "name" of a resolved stage, "-" for none.
std::string stage_name(const QueryArbor& arbor, std::optional<NodeId> node) {
  if (!node) return "-";
  const Value* name = arbor_property(arbor, *node, "name");
  return name != nullptr && name->is(ValueTag::Text) ? name->as_text() : "?";
}

TEST(ArborRecall, SeesTheEnclosingQueriesWholeAndItsOwnUpToItself) {
  QueryArbor arbor = arbor_of("/a | .p | .s(/b | .q | [$.1 = 1]) | .r");
  const std::optional<NodeId> recall = first_of_kind(arbor, "recall");
  ASSERT_TRUE(recall);
  // Written there, each form of the register points at one visible stage.
  const struct {
    const char* ref;
    const char* stage;
  } cases[] = {
      {"$.1", "p"}, {"$.2", "s"}, {"$.3", "r"}, {"$.4", "q"}, {"$.+2", "s"},  {"$.0", "-"},
      {"$.5", "-"}, {"$.", "q"},  {"$.p", "p"}, {"$.r", "-"}, {"$.99999999999999999999", "-"},
  };
  for (const auto& c : cases) {
    arbor.nodes[*recall].properties = {{"ref", Value::text(c.ref)}};
    EXPECT_EQ(stage_name(arbor, arbor_deref(arbor, *recall, "ref")), c.stage) << c.ref;
  }
  // Only "ref" of a recall resolves.
  EXPECT_FALSE(arbor_deref(arbor, *recall, "name"));
  EXPECT_FALSE(arbor_deref(arbor, 1, "ref"));
  // Through the source, as `resolve`.
  arbor.nodes[*recall].properties = {{"ref", Value::text("$.1")}};
  const QueryArborAdapter source(std::move(arbor));
  EXPECT_EQ(stage_name(source.arbor(), source.resolve(*recall, "ref", std::nullopt)), "p");
}

TEST(ArborRecall, AContextLevelNamesABranchOfTheEnclosingChain) {
  const QueryArbor arbor = arbor_of("/a <=> /b <=> /c[$$1::k = ::k]");
  const std::optional<NodeId> context = first_of_kind(arbor, "context");
  ASSERT_TRUE(context);
  const std::optional<NodeId> target = arbor_deref(arbor, *context, "index");
  ASSERT_TRUE(target);
  EXPECT_EQ(arbor.nodes[*target].kind, "branch");
  const NodeId step = arbor.nodes[*target].children.at(0);
  EXPECT_EQ(arbor_property(arbor, step, "matcher")->as_text(), "b");
  // The branches in order: the joined ones, then the driver's.
  const std::vector<NodeId> branches = arbor_branch_nodes(arbor, 1);
  ASSERT_EQ(branches.size(), 3u);
  EXPECT_EQ(branches[0], *target);
  EXPECT_EQ(enclosing_query_node(arbor, *target), branches[0] - 1);
  EXPECT_EQ(enclosing_query_node(arbor, 1), std::nullopt);
}

TEST(ArborSource, PlainAnswers) {
  const QueryArborAdapter source(arbor_of("/a/b | count"));
  EXPECT_EQ(source.root(), 0u);
  EXPECT_EQ(source.name(3), "step");
  EXPECT_EQ(source.name(0), std::nullopt);
  EXPECT_TRUE(source.properties(3).empty());
  EXPECT_EQ(shown_value(source.property(3, "matcher")), "\"a\"");
  EXPECT_EQ(shown_value(source.property(3, "nothing")), "none");
  EXPECT_EQ(shown_value(source.default_value(3)), "\"a\"");  // a step shows its matcher
  EXPECT_EQ(shown_value(source.default_value(6)), "\"count\"");
  EXPECT_EQ(shown_value(source.default_value(5)), "none");  // "pipeline" has no primary property
  EXPECT_EQ(shown_value(source.metadata(0, "vocabulary")), "2");
  EXPECT_EQ(shown_value(source.metadata(0, "source")), "\"/a/b | count\"");
  EXPECT_EQ(shown_value(source.metadata(3, "vocabulary")), "none");
  EXPECT_EQ(source.field_names(1), (std::vector<std::string>{"branch", "pipeline"}));
  EXPECT_EQ(source.field_names(2), (std::vector<std::string>{"step"}));
  EXPECT_EQ(source.children_named(2, "step"), (std::vector<NodeId>{3, 4}));
  EXPECT_TRUE(source.name_is(1, "query"));
  EXPECT_FALSE(source.walks_for_references());
  EXPECT_EQ(source.quantifier_hint(), 32u);
  EXPECT_EQ(source.child_host(4), 4u);
  EXPECT_TRUE(source.is_tree());
  // Missing nodes answer empty.
  for (NodeId missing : {NodeId{99}, arbor_data_bit | 1}) {
    EXPECT_EQ(source.name(missing), std::nullopt);
    EXPECT_EQ(source.parent(missing), std::nullopt);
    EXPECT_TRUE(source.children(missing).empty());
    EXPECT_EQ(shown_value(source.property(missing, "matcher")), "none");
    EXPECT_FALSE(source.is_attached(missing));
  }
}

TEST(ArborSource, ABareNameStepIsAnsweredAtOnce) {
  const QueryArborAdapter source(arbor_of("/a/b"));
  ChildStep step;
  step.name = "step";
  const std::optional<StepAnswer> answer = source.step_fast_path(2, step);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->hits.size(), 2u);
  EXPECT_EQ(answer->hits[1].node, 4u);
  step.descendant = true;
  EXPECT_FALSE(source.step_fast_path(2, step));
}

// {"x": {"y": 1}} as a tree: 0 the root, 1 x, 2 y.
std::shared_ptr<testing::TreeSource> xy_tree() {
  auto data = std::make_shared<testing::TreeSource>();
  data->add(1, 0, "x").add(2, 1, "y");
  return data;
}

TEST(DataArbor, TheDatasetHangsLastUnderTheRoot) {
  const auto data = xy_tree();
  std::vector<Expr> arguments;
  arguments.push_back(Expr(ExprLiteral{Value::integer(7)}));
  const std::vector<std::string> parameters = {"n"};
  const QueryArborAdapter source(macro_arbor(parameters, std::nullopt, arguments), *data);
  const std::vector<NodeId> top = source.children(0);
  ASSERT_EQ(top.size(), 2u);
  const NodeId data_root = top.back();
  EXPECT_EQ(source.name(data_root), "data");
  EXPECT_TRUE(source.name_is(data_root, "data"));
  EXPECT_EQ(source.parent(data_root), NodeId{0});
  EXPECT_EQ(source.children_named(0, "data"), (std::vector<NodeId>{data_root}));

  const std::vector<NodeId> below = source.children(data_root);
  ASSERT_EQ(below.size(), 1u);
  const NodeId x = below[0];
  EXPECT_EQ(source.name(x), "x");
  const NodeId y = source.children(x).at(0);
  // x reached as y's parent keeps its one id.
  EXPECT_EQ(source.parent(y), x);
  EXPECT_EQ(arbor_node_path(source.arbor(), y), "/data/x/y");
  EXPECT_EQ(source.arbor().data_ids, (std::vector<NodeId>{0, 1, 2}));

  // Past the intern table: nothing.
  const NodeId stray = arbor_data_bit + 99;
  EXPECT_EQ(source.name(stray), std::nullopt);
  EXPECT_EQ(source.parent(stray), std::nullopt);
  EXPECT_TRUE(source.children(stray).empty());
  EXPECT_FALSE(source.name_is(stray, "data"));
  EXPECT_EQ(arbor_node_path(source.arbor(), stray), "/");

  // The arbor's own nodes resolve nothing in a data-aware arbor, and list no
  // field names; data nodes answer as the dataset does.
  EXPECT_EQ(source.resolve(1, "ref", std::nullopt), std::nullopt);
  EXPECT_TRUE(source.field_names(0).empty());
  EXPECT_EQ(source.field_names(x), data->field_names(1));
}

// A dataset that answers the two-node relation: x may refer to y, y to nothing.
class RelatedTree final : public testing::TreeSource {
 public:
  RelatedTree() { add(1, 0, "x").add(2, 1, "y"); }
  std::optional<bool> may_link(NodeId from, NodeId to) const override {
    asked.emplace_back(from, to);
    return from == 1 && to == 2;
  }
  mutable std::vector<std::pair<NodeId, NodeId>> asked;
};

// The relation of each candidate to one fixed node, as the reverse step asks
// it: only pairs of the dataset's own nodes reach the dataset, translated.
TEST(DataArbor, TheTwoNodeRelationForwardsOnlyDataPairs) {
  const RelatedTree data;
  const QueryArborAdapter source(macro_arbor({}, std::nullopt, {}), data);
  const NodeId data_root = source.children(0).back();
  const NodeId x = source.children(data_root).at(0);
  const NodeId y = source.children(x).at(0);
  const NodeId stray = arbor_data_bit + 99;
  const std::vector<NodeId> candidates = {x, y, 0, stray, data_root};
  std::vector<std::optional<bool>> answers;
  for (NodeId candidate : candidates) answers.push_back(source.may_link(candidate, y));
  EXPECT_EQ(answers, (std::vector<std::optional<bool>>{true, false, std::nullopt, std::nullopt, false}));
  // The dataset saw its own ids only (the data root is its root, 0).
  EXPECT_EQ(data.asked, (std::vector<std::pair<NodeId, NodeId>>{{1, 2}, {2, 2}, {0, 2}}));
  EXPECT_EQ(source.may_link(x, stray), std::nullopt);
  // A plain arbor has no dataset to ask.
  const QueryArborAdapter plain(arbor_of("/a/b"));
  EXPECT_EQ(plain.may_link(1, 2), std::nullopt);
}

TEST(DataArbor, InterningKeepsFirstSeenOrder) {
  QueryArbor arbor = new_query_arbor();
  arbor.data = xy_tree();
  EXPECT_EQ(intern_data_node(arbor, 17), arbor_data_bit);
  EXPECT_EQ(intern_data_node(arbor, 4), arbor_data_bit + 1);
  EXPECT_EQ(intern_data_node(arbor, 17), arbor_data_bit);
  EXPECT_EQ(arbor.data_ids, (std::vector<NodeId>{17, 4}));
}

// A query run over the arbor, its values as texts.
std::vector<std::string> run_over(const Adapter& source, std::string_view text) {
  std::vector<std::string> out;
  std::optional<Query> query = testing::parse_text(text);
  if (!query) return out;
  const ResultRows rows = run_query(*query, source, RunSettings{});
  if (const auto* values = std::get_if<ValueRows>(&rows)) {
    for (const Value& value : values->values) out.push_back(value.is(ValueTag::Text) ? value.as_text() : "?");
  } else {
    for (NodeId node : std::get<NodeRows>(rows).nodes) out.push_back(arbor_node_path(
        static_cast<const QueryArborAdapter&>(source).arbor(), node));
  }
  return out;
}

TEST(ArborSource, QueriesWalkIt) {
  testing::on_fresh_thread([] {
    const QueryArborAdapter source(arbor_of("/a/b | count"));
    EXPECT_EQ(run_over(source, "/query/branch/step::matcher"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(run_over(source, "/query/pipeline/cmd::"), (std::vector<std::string>{"count"}));
    EXPECT_EQ(run_over(source, "//step"),
              (std::vector<std::string>{"/query/branch/step[1]", "/query/branch/step[2]"}));
  });
}

TEST(DataArbor, AMacroBodyReadsTheDataset) {
  testing::on_fresh_thread([] {
    const auto data = xy_tree();
    std::vector<Expr> arguments;
    arguments.push_back(Expr(ExprLiteral{Value::text("/users")}));
    const std::vector<std::string> parameters = {"p"};
    const QueryArborAdapter source(macro_arbor(parameters, std::nullopt, arguments), *data);
    EXPECT_EQ(run_over(source, "/p/literal::value"), (std::vector<std::string>{"/users"}));
    EXPECT_EQ(run_over(source, "/data/x/y"), (std::vector<std::string>{"/data/x/y"}));
  });
}

}  // namespace
}  // namespace nilvo
