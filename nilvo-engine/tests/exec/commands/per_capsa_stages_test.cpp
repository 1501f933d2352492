// The per-capsa stages after "|" and "$|": the aggregate over each capsa's
// items, the keyed and measure stages over its members, the map stage and the
// record-with stage, dispatched from parsed stages.

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/commands/builtin_double.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

std::string capsa_topic_text(const Value& value) {
  if (value.is(ValueTag::List) || value.is(ValueTag::Record)) return record_or_list_to_text(value);
  return display_text(value);
}

Strings part_names_of(const NodeSet& nodes) {
  Strings names;
  if (nodes.parts)
    for (const NodePart& part : *nodes.parts) names.push_back(part.name);
  return names;
}

class PerCapsaStages : public ::testing::Test {
 protected:
  PerCapsaStages() { add_kinds_tree(source); }

  StageEnv env() const { return StageEnv{&source, nullptr, nullptr, nullptr}; }

  // "/a STAGES" run through the pipeline.
  Context run(const std::string& stages, Context context) {
    Stages parsed = stages_of("/a " + stages);
    if (!parsed.query) return {};
    return run_pipeline(parsed.all(), 0, false, std::move(context), env());
  }

  Context one(Value topic) {
    Context context;
    context.push_back(new_capsa(n1, std::move(topic)));
    return context;
  }

  RunFrameScope frame;
  ValueSource source;
};

Value member_int_list(std::vector<std::int64_t> items) {
  List list;
  for (std::int64_t n : items) list.push_back(Value::integer(n));
  return list_value(std::move(list));
}

TEST_F(PerCapsaStages, CountWorksOnEachCapsasOwnItems) {
  Context context = node_capsae({n1});
  context.push_back(new_capsa(n2, Value()));
  context.push_back(new_capsa(n2, Value::text("abc")));
  context.push_back(new_capsa(n2, list_value(List{})));
  context.push_back(new_capsa(n2, member_int_list({4, 5, 6})));
  context[4].piped.push_back(new_capsa(n3, std::nullopt));
  const Context out = run("| count", std::move(context));
  ASSERT_EQ(out.size(), 5u);
  Strings counts;
  for (const Capsa& capsa : out) counts.push_back(capsa_topic_text(*capsa.topic));
  EXPECT_EQ(counts, (Strings{"1", "1", "1", "0", "3"}));
  EXPECT_TRUE(out[4].piped.empty()) << "members go";
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The double answers the items it was handed as one List, and the call's arguments as a text.
std::vector<Value> items_and_arguments(const Call& call, std::vector<Value> values, const Adapter&) {
  std::vector<Value> answer;
  answer.push_back(list_value(std::move(values)));
  answer.push_back(Value::integer(static_cast<std::int64_t>(call.args.size())));
  return answer;
}

TEST_F(PerCapsaStages, AFieldPathArgumentProjectsTheItems) {
  ScopedContextBuiltinCaller double_caller(&items_and_arguments);
  List records;
  records.push_back(Value::record(Fields{{"price", Value::real(1.0)}}));
  records.push_back(Value::record(Fields{{"name", Value::text("x")}}));
  records.push_back(Value::record(Fields{{"price", Value::real(4.0)}}));
  Context context = one(list_value(std::move(records)));
  context[0].nodes = node_set_of_positions({node_set_of_node(n1, 1), node_set_of_node(n2, 1)});
  const Context out = run("| count(:price)", std::move(context));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(capsa_topic_text(*out[0].topic), "@(@(1; null; 4); 0)") << "projected items, the call without the path";
  EXPECT_TRUE(part_names_of(out[0].nodes).empty()) << "parts go";
  EXPECT_FALSE(out[0].nodes.sample.empty()) << "the sample stays";
}

TEST_F(PerCapsaStages, KeyedAndMeasureStagesWorkOnMembers) {
  source.add(20, node_a, "b").add(21, node_a, "a");
  source.set_property(20, "k", Value::integer(2)).set_property(21, "k", Value::integer(1));
  source.set_property(20, "x", Value::integer(1)).set_property(21, "x", Value::integer(2));
  // The parser takes these forms only after a group.
  Context sorted = run("@| group(g = 1) | sort_by(::k)", node_capsae({20, 21}));
  ASSERT_EQ(sorted.size(), 1u);
  EXPECT_EQ(capsa_topic_text(*sorted[0].topic), "@(\"a\"; \"b\")");
  ASSERT_EQ(sorted[0].piped.size(), 2u);
  EXPECT_EQ(sorted[0].piped[0].anchor, 21u);
  ASSERT_EQ(part_names_of(sorted[0].nodes), (Strings{"0", "1"}));
  ASSERT_FALSE(part_named(sorted[0].nodes, "0").sample.refs().empty());
  EXPECT_EQ(part_named(sorted[0].nodes, "0").sample.refs()[0].node, 21u) << "part 0 is the new first";

  Context measured = run("@| group(g = 1) | corr(::x; ::k)", node_capsae({20, 21}));
  ASSERT_EQ(measured.size(), 1u);
  EXPECT_TRUE(measured[0].topic && measured[0].topic->is(ValueTag::Float));
  EXPECT_TRUE(measured[0].piped.empty());
  EXPECT_TRUE(part_names_of(measured[0].nodes).empty());
  EXPECT_FALSE(measured[0].nodes.sample.empty()) << "the sample is kept";

  // Without members: the keyed stage passes the capsa on, the measure gives Null.
  Context alone = one(Value::integer(5));
  alone[0].nodes = node_set_of_node(n2, 1);
  const Context untouched = keyed_stage(std::get<CmdStage>(stages_of("/a @| group(g = 1) | sort_by(::k)").at(1).node),
                                        std::move(alone), env());
  EXPECT_EQ(capsa_topic_text(*untouched[0].topic), "5");
  Context bare = one(Value::integer(5));
  bare[0].nodes = node_set_of_node(n2, 1);
  const Context none = measure_stage(std::get<CmdStage>(stages_of("/a @| group(g = 1) | corr(::x; ::k)").at(1).node),
                                     std::move(bare), env());
  EXPECT_TRUE(none[0].topic->is_null()) << "no members gives Null";
  ASSERT_FALSE(none[0].nodes.sample.refs().empty());
  EXPECT_EQ(none[0].nodes.sample.refs()[0].node, n2);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(PerCapsaStages, AMeasureSkipsUnreadablePairsAndLeavesNoMembers) {
  // y = 2x for 30..32; 33's y is a text, so its pair is skipped.
  for (NodeId node = 30; node < 34; ++node) {
    source.add(node, node_a, "m");
    source.set_property(node, "x", Value::integer(static_cast<std::int64_t>(node)));
    source.set_property(node, "y", node == 33 ? Value::text("x") : Value::integer(2 * static_cast<std::int64_t>(node)));
  }
  Context measured = run("@| group(g = 1) | corr(::x; ::y)", node_capsae({30, 31, 32, 33}));
  ASSERT_EQ(measured.size(), 1u);
  EXPECT_EQ(capsa_topic_text(*measured[0].topic), "1");
  EXPECT_EQ(measured[0].registers.size(), 1u) << "the key register stays";
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // Its members are gone: a second measure has none to read.
  const Stages second = stages_of("/a @| group(g = 1) | corr(::x; ::y)");
  const Context again = measure_stage(std::get<CmdStage>(second.at(1).node), std::move(measured), env());
  EXPECT_TRUE(again[0].topic->is_null());

  // One or three expressions measure no pairs.
  for (std::size_t operands : {1u, 3u}) {
    Call call;
    call.name = "corr";
    for (std::size_t i = 0; i < operands; ++i)
      call.args.push_back(CommandArg{ExpressionArg{Expr(ExprLiteral{Value::integer(1)})}});
    Context grouped = run("@| group(g = 1)", node_capsae({30, 31, 32}));
    const Context out = measure_stage(call, std::move(grouped), env());
    EXPECT_TRUE(out[0].topic->is_null()) << operands;
    EXPECT_TRUE(out[0].piped.empty()) << operands;
  }
}

TEST_F(PerCapsaStages, MapRunsTheInnerStageOverEachCapsasItems) {
  struct Case {
    const char* stages;
    Value topic;
    std::string shown;
    Strings parts;
  };
  const std::vector<Case> cases = {
      {"$| [$_ > 0]", member_int_list({1, 2, 3}), "@(1; 2; 3)", {"0", "1", "2"}},
      {"$| [$_ > 3]", member_int_list({1, 4, 2, 5, 3}), "@(4; 5)", {"0", "1"}},
      {"$| [$_ > 0]", Value::integer(7), "7", {}},
      {"$| [$_ > 9]", Value::integer(7), "@()", {}},
      {"$| [$_ > 0]", member_int_list({}), "@()", {}},
      {"$| [$_ > 0]", Value(), "", {}},  // Null, shown as nothing: the stage not run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stages);
    const Context out = run(c.stages, one(c.topic));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(capsa_topic_text(*out[0].topic), c.shown);
    if (c.topic.is(ValueTag::List)) EXPECT_EQ(part_names_of(out[0].nodes), c.parts);
  }
  const Context node = run("$| [$_ > 0]", node_capsae({n1}));
  EXPECT_TRUE(node[0].topic && node[0].topic->is_null()) << "no topic: Null, the inner stage not run";

  Context filed = one(member_int_list({1, 2}));
  filed[0].registers.push_back(Register{{}, std::string("r"), Value::integer(9), n1, 1});
  const Context mapped = run("$| [$_ > 1]", std::move(filed));
  ASSERT_EQ(mapped[0].registers.size(), 1u) << "the capsa's registers stay";
  EXPECT_EQ(mapped[0].registers[0].name, std::optional<std::string>("r"));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(PerCapsaStages, ARegisterFiledInsideAMapIsGone) {
  // "$| .x" does not parse: the inner push is built here.
  MapStage stage;
  stage.stage = std::make_unique<Push>(Push{PushStage{std::string("x")}});
  Context filed = one(member_int_list({1, 2}));
  filed[0].registers.push_back(Register{{}, std::string("r"), Value::integer(9), n1, 1});
  const Context mapped = map_stage(std::move(filed), stage, env());
  ASSERT_EQ(mapped.size(), 1u);
  EXPECT_EQ(capsa_topic_text(*mapped[0].topic), "@(1; 2)");
  ASSERT_EQ(mapped[0].registers.size(), 1u);
  EXPECT_EQ(mapped[0].registers[0].name, std::optional<std::string>("r"));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
