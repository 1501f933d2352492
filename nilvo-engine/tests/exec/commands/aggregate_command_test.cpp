// The aggregate stage after "@|": which values reach the built-in, the one
// capsa per answer with its sample, registers and anchor, the refusals that
// call nothing, and the real "count" of the library's least form.

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/commands/builtin_double.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/node_samples.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// The ordinal expected in the sample references made for node capsae. SetUp stores one less, 3,
// and the count test then finds 4.
constexpr std::uint32_t ordinal = 4;

// What the double saw: the name, the values (shown) and the arguments' count.
struct AggregateCall {
  // Values are kept as tagged text, such as "i:9" or "t:item", so an Integer and a Text with the
  // same characters stay distinct in comparisons.
  std::string name;
  Strings values;
  std::size_t arguments = 0;
};

// The double is installed as a plain function pointer and has no object to write to, so its record
// lives in a function-local static. It outlasts a test, which is why SetUp clears it.
std::vector<AggregateCall>& aggregate_calls() {
  static std::vector<AggregateCall> calls;
  return calls;
}

std::string shown_item(const Value& value) {
  if (value.is(ValueTag::Record)) {
    std::string out = "%(";
    // The opening "%(" is 2 characters long, so a longer text means that a field has been written
    // and a separator is due. Fields a = 1 and b = Null give "%(a = i:1; b = null)".
    for (const Field& field : value.as_record()) out += (out.size() > 2 ? "; " : "") + field.name + " = " + shown(field.value);
    return out + ")";
  }
  return shown(value);
}

// "max" answers 7, "min" 1, "sum" 14; anything else 0.
std::vector<Value> fixed_aggregate_answers(const Call& call, std::vector<Value> values, const Adapter&) {
  AggregateCall noted{call.name, {}, call.args.size()};
  for (const Value& value : values) noted.values.push_back(shown_item(value));
  aggregate_calls().push_back(std::move(noted));
  if (call.name == "max") return {Value::integer(7)};
  if (call.name == "min") return {Value::integer(1)};
  if (call.name == "sum") return {Value::integer(14)};
  return {Value::integer(0)};
}

// A value capsa whose sample is its one node.
Capsa value_capsa_at(NodeId node, std::int64_t topic) {
  Capsa capsa = new_capsa(node, Value::integer(topic));
  capsa.nodes = node_set_of_node(node, 1);
  return capsa;
}

// Dispatches one stage directly, without run_pipeline. The "@|" in the text makes it an aggregate
// stage, and index 0 is the command itself, not the leading path. Context is taken by value:
// callers move it in, or pass a copy when they need it again.
Context run_aggregate(const std::string& stage, Context context, const Adapter& source) {
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  Stages stages = stages_of("/a @| " + stage);
  return dispatch_command(stages.at(0), std::move(context), env);
}

class AggregateCommand : public ::testing::Test {
 protected:
  // The frame is a member and so exists before SetUp runs, which setting the stage ordinal relies
  // on. A new fixture object per test gives each one an empty frame and a fresh tree.
  void SetUp() override {
    add_kinds_tree(source);
    set_stage_ordinal(0, ordinal - 1);
    aggregate_calls().clear();
  }
  ValueSource source;
  RunFrameScope frame;
};

TEST_F(AggregateCommand, CountIsOneCapsaStandingForTheWholeContext) {
  // No double is installed, so the real count runs. The sample lists the nodes in context order,
  // and the anchor comes from the first capsa.
  Context out = run_aggregate("count", node_capsae({node_a, n1, n2}), source);
  EXPECT_EQ(take_frame_error(), std::nullopt);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(shown(*out[0].topic), "i:3");
  EXPECT_EQ(refs_of(out[0].nodes.sample),
            (std::vector<NodeRef>{{node_a, ordinal}, {n1, ordinal}, {n2, ordinal}}));
  EXPECT_TRUE(!out[0].nodes.parts || out[0].nodes.parts->empty());
  EXPECT_EQ(out[0].anchor, node_a);

  // Nothing to count still answers, at the root.
  Context empty = run_aggregate("count", {}, source);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(shown(*empty[0].topic), "i:0");
  EXPECT_TRUE(empty[0].nodes.sample.empty());
  EXPECT_TRUE(empty[0].registers.empty());
  EXPECT_EQ(empty[0].anchor, source.root());
}

TEST_F(AggregateCommand, ASelectedResultKeepsTheSampleOfItsCapsa) {
  ScopedContextBuiltinCaller double_caller(&fixed_aggregate_answers);
  struct Case {
    const char* name;
    std::vector<std::int64_t> topics;
    std::vector<NodeRef> sample;
  };
  // Capsa i stands at node 10 + i with its value; "sum" answers no input value.
  const Case cases[] = {
      {"max", {2, 7, 5}, {{11, 1}}},
      {"min", {2, 1, 1}, {{11, 1}}},
      {"sum", {2, 7, 5}, {{10, 1}, {11, 1}, {12, 1}}},
  };
  for (const Case& c : cases) {
    Context context;
    for (std::size_t i = 0; i < c.topics.size(); ++i) context.push_back(value_capsa_at(10 + i, c.topics[i]));
    Context out = run_aggregate(c.name, std::move(context), source);
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(refs_of(out[0].nodes.sample), c.sample) << c.name;
    EXPECT_EQ(out[0].anchor, 10u) << c.name;
  }
}

TEST_F(AggregateCommand, RefusalsCallNothingAndLeaveAnEmptyContext) {
  ScopedContextBuiltinCaller double_caller(&fixed_aggregate_answers);
  // 20 and 21 share a name and 22 and 23 have none, so either pair gives values that cannot be
  // told apart. The mix of 20 and 22 is refused as well.
  source.add(20, 0, "item").add(21, 0, "item").add(22, 0, std::nullopt).add(23, 0, std::nullopt);
  const std::string pairs_message =
      "'pairs' combines values, and these nodes have none to tell them apart (a node stands by its name): "
      "project a value first \u2014 '| ::title @| pairs'";
  struct Case {
    const char* stage;
    Context context;
    std::string message;
  };
  // The array is not const because each context is moved out of its case when the stage runs;
  // stage and message remain usable for the checks.
  Case cases[] = {
      {"encoding(\"windows-1251\")", value_capsae({1}),
       "the encoding command stands last: '\u2026 @| csv @| encoding(windows-1251)'; the tool that prints the "
       "output applies it"},
      {"pairs", node_capsae({20, 21}), pairs_message},
      {"triples", node_capsae({22, 23}),
       "'triples' combines values, and these nodes have none to tell them apart (a node stands by its name): "
       "project a value first \u2014 '| ::title @| triples'"},
      // An unnamed node tells nothing apart from a named one.
      {"pairs", node_capsae({20, 22}), pairs_message},
  };
  for (Case& c : cases) {
    Context out = run_aggregate(c.stage, std::move(c.context), source);
    EXPECT_TRUE(out.empty()) << c.stage;
    // Taking the error also clears it, so each case sees its own message and the successful calls
    // after the loop can expect none.
    EXPECT_EQ(take_frame_error(), c.message) << c.stage;
  }
  EXPECT_TRUE(aggregate_calls().empty());

  // Two names, or a value beside the nodes, reach the built-in.
  Context distinct = run_aggregate("pairs", node_capsae({n1, n2}), source);
  Context mixed = node_capsae({20, 21});
  // One real value is enough to lift the refusal, even though the two nodes beside it still share
  // the name "item".
  mixed.push_back(value_capsa_at(5, 9));
  Context with_value = run_aggregate("pairs", std::move(mixed), source);
  EXPECT_EQ(take_frame_error(), std::nullopt);
  EXPECT_EQ(distinct.size(), 1u);
  EXPECT_EQ(with_value.size(), 1u);
  ASSERT_EQ(aggregate_calls().size(), 2u);
  EXPECT_EQ(aggregate_calls()[1].values, (Strings{"t:item", "t:item", "i:9"}));
}

TEST_F(AggregateCommand, TheStagesAfterARefusalSeeAnEmptyContext) {
  ScopedContextBuiltinCaller double_caller(&fixed_aggregate_answers);
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  Stages stages = stages_of("/a @| encoding(\"windows-1251\") @| sum");
  // The refusal does not stop the pipeline: "sum" still runs, once and with no values, and its
  // answer is the one resulting capsa. The error set by the first stage survives that later
  // success.
  Context out = run_pipeline(stages.all(), 0, true, value_capsae({1, 2}), env);
  EXPECT_TRUE(take_frame_error().has_value());
  ASSERT_EQ(aggregate_calls().size(), 1u);
  EXPECT_EQ(aggregate_calls()[0].name, "sum");
  EXPECT_TRUE(aggregate_calls()[0].values.empty());
  EXPECT_EQ(out.size(), 1u);
}

TEST_F(AggregateCommand, ClosingCommandsReadTheNamedPropertiesOfNodes) {
  ScopedContextBuiltinCaller double_caller(&fixed_aggregate_answers);
  source.set_property(n2, "a", Value::integer(1));
  // The first argument is the delimiter and the other two name columns. Node n2 has "a" but not
  // "b", so its record gets a Null field rather than a shorter shape.
  run_aggregate("csv(\";\"; \"a\"; \"b\")", node_capsae({n2}), source);
  ASSERT_EQ(aggregate_calls().size(), 1u);
  EXPECT_EQ(aggregate_calls()[0].name, "csv");
  EXPECT_EQ(aggregate_calls()[0].values, (Strings{"%(a = i:1; b = null)"}));
  // All three arguments arrive as written: reading the columns into records does not remove their
  // names from the call.
  EXPECT_EQ(aggregate_calls()[0].arguments, 3u);  // the delimiter goes along
}

TEST_F(AggregateCommand, EachCapsaReachesTheBuiltInAsOneValue) {
  ScopedContextBuiltinCaller double_caller(&fixed_aggregate_answers);
  source.set_property(n2, "a", Value::integer(1));
  source.add(30, 0, std::nullopt);
  struct Case {
    const char* stage;
    Context context;
    Strings values;
  };
  Case cases[] = {
      // A repeated column stays a field of its own; a missing one is Null.
      {"csv(\";\"; \"a\"; \"b\"; \"a\")", node_capsae({n2}), {"%(a = i:1; b = null; a = i:1)"}},
      {"csv(\"a\"; \"b\")", value_capsae({5}), {"i:5"}},  // a value capsa gives its topic, not a record
      {"count", node_capsae({30, n1}), {"null", "t:n1"}},  // a node stands by its name
      // One Record per node, fields in the order named, Null where one lacks it.
      {"csv(\";\"; \"name\"; \"age\")", node_capsae({n1, n2, n3}),
       {"%(name = t:ann; age = i:31)", "%(name = null; age = i:40)", "%(name = t:cy; age = null)"}},
  };
  // The contexts in the table were built before these properties are set, yet the records show
  // them: nodes are read when the stage runs, not when the capsa is made.
  source.set_property(n1, "name", Value::text("ann")).set_property(n1, "age", Value::integer(31));
  source.set_property(n2, "age", Value::integer(40)).set_property(n3, "name", Value::text("cy"));
  for (Case& c : cases) {
    // Cleared for each case, because the next check expects exactly one call and reads entry 0.
    aggregate_calls().clear();
    run_aggregate(c.stage, std::move(c.context), source);
    ASSERT_EQ(aggregate_calls().size(), 1u) << c.stage;
    EXPECT_EQ(aggregate_calls()[0].values, c.values) << c.stage;
  }
}

// What a test's aggregate answers, and the call it saw.
Value& set_answer() {
  static Value answer;
  return answer;
}
// Empty means that the double has not been called since the last reset, which a default Call could
// not express.
std::optional<Call>& seen_call() {
  static std::optional<Call> call;
  return call;
}
std::vector<Value> set_aggregate_answer(const Call& call, std::vector<Value>, const Adapter&) {
  // The test inspects the call after the stage has returned, so a clone is kept rather than the
  // reference.
  seen_call() = call.clone();
  return {set_answer()};
}

TEST_F(AggregateCommand, AnExtremeTakesTheSampleOfTheCapsaHoldingItsVeryValue) {
  ScopedContextBuiltinCaller double_caller(&set_aggregate_answer);
  struct Case {
    const char* what;
    Value answer;
    std::vector<NodeRef> sample;
  };
  // Topics are 3, 9, 5 at nodes 10, 11, 12. An answer of 7 matches none and falls back to all
  // three nodes, while 9 selects node 11. The Float 9.0 is numerically equal but has another tag,
  // so it counts as no match.
  const Case cases[] = {
      {"an answer no capsa holds: the whole context's sample", Value::integer(7), {{10, 1}, {11, 1}, {12, 1}}},
      {"the capsa holding it", Value::integer(9), {{11, 1}}},
      {"a Float is no Integer: the whole sample", Value::real(9.0), {{10, 1}, {11, 1}, {12, 1}}},
  };
  for (const Case& c : cases) {
    set_answer() = c.answer;
    const std::int64_t topics[] = {3, 9, 5};
    Context context;
    for (std::size_t i = 0; i < 3; ++i) context.push_back(value_capsa_at(10 + i, topics[i]));
    Context out = run_aggregate("max", std::move(context), source);
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(refs_of(out[0].nodes.sample), c.sample) << c.what;
  }

  // Ten distinct nodes: eight kept, two counted.
  set_answer() = Value::integer(0);
  Context ten;
  for (NodeId node = 40; node < 50; ++node) {
    source.add(node, 0, "c");
    ten.push_back(new_capsa(node, std::nullopt));
  }
  Context out = run_aggregate("sum", std::move(ten), source);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].nodes.sample.refs().size(), 8u);
  EXPECT_EQ(out[0].nodes.sample.further(), 2u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(AggregateCommand, ResultCapsaeCarryTheirValueAndSampleOnly) {
  ScopedContextBuiltinCaller double_caller(&fixed_aggregate_answers);
  // Inputs holding members, captures, edges and parts: none of it goes on.
  Context context = value_capsae({7, 2});
  for (Capsa& capsa : context) {
    capsa.piped = value_capsae({1});
    capsa.captures = {"c"};
    capsa.named_captures = {{"k", "c"}};
    capsa.edges = {PathEdge{"ref", n1, n2}};
    capsa.marks = {Mark{std::string("m"), n1}};
    // The node set has to be assigned before its parts: doing it afterwards would replace the
    // whole set and lose them, and the check on parts below would prove nothing.
    capsa.nodes = node_set_of_node(n1, 1);
    capsa.nodes.parts =
        std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{NodePart("0", node_set_of_node(n3, 1))});
  }
  // "max" answers 7, which the first capsa holds, so it takes the sample of one input; "sum"
  // answers 14 and uses the whole context. Both ways have to shed the extra state. The context is
  // copied on each call, so the second round starts from the same inputs.
  for (const char* name : {"max", "sum"}) {
    Context out = run_aggregate(name, context, source);
    ASSERT_EQ(out.size(), 1u) << name;
    const Capsa& result = out[0];
    EXPECT_TRUE(result.piped.empty() && result.captures.empty() && result.named_captures.empty()) << name;
    EXPECT_TRUE(result.edges.empty() && result.marks.empty() && result.bound.empty()) << name;
    EXPECT_TRUE(result.nodes.parts == nullptr || result.nodes.parts->empty()) << name;
    // Guards against a result that passes the checks above merely by being blank.
    EXPECT_FALSE(result.nodes.sample.empty()) << name;
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(AggregateCommand, JaccardOverAnEmptyContextPassesItsOperandUnevaluated) {
  ScopedContextBuiltinCaller double_caller(&set_aggregate_answer);
  set_answer() = Value();
  // The static may still hold a call from an earlier test, which would let the checks below pass
  // without this stage reaching the built-in.
  seen_call().reset();
  run_aggregate("jaccard(::v)", {}, source);
  ASSERT_TRUE(seen_call().has_value());
  ASSERT_EQ(seen_call()->args.size(), 1u);
  // With no capsa there is nothing to evaluate ::v against, so the argument must still be an
  // expression and not a value.
  EXPECT_TRUE(std::holds_alternative<ExpressionArg>(seen_call()->args[0].node)) << "left for the built-in to refuse";
}

TEST_F(AggregateCommand, OnlyRegistersEveryCapsaHoldsAreCarried) {
  Context context = value_capsae({1, 2});
  // The unnamed register holds 1 in both capsae, though at different positions, and is carried.
  // Register x holds 2 in one and 3 in the other, so it is dropped: name and value must both
  // agree, order does not matter.
  context[0].registers = {reg(std::nullopt, Value::integer(1)), reg("x", Value::integer(2))};
  context[1].registers = {reg("x", Value::integer(3)), reg(std::nullopt, Value::integer(1))};
  Context out = run_aggregate("count", std::move(context), source);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].registers.size(), 1u);
  EXPECT_FALSE(out[0].registers[0].name.has_value());
  EXPECT_EQ(shown(out[0].registers[0].value), "i:1");
}

TEST_F(AggregateCommand, TheAggregatesAnswerThroughTheirBuiltins) {
  // No double here, so the real built-ins answer. In 1, 2, 1 only the value 2 occurs once, and
  // that value is the result, not the number of such values, which would be 1.
  Context out = run_aggregate("hapax", value_capsae({1, 2, 1}), source);
  EXPECT_EQ(take_frame_error(), std::nullopt);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(shown(*out[0].topic), "i:2");
  // The input is unsorted on purpose: its middle element is 1, while the middle of 1, 2, 3 is 2.
  out = run_aggregate("median", value_capsae({3, 1, 2}), source);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(shown(*out[0].topic), "i:2");
  EXPECT_EQ(take_frame_error(), std::nullopt);
  // A node capsa under "#" gives its subtree's value to the "#" reading.
  out = run_aggregate("#", node_capsae({n1}), source);
  EXPECT_EQ(take_frame_error(), std::nullopt);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out[0].topic.has_value());
  EXPECT_EQ(out[0].topic->tag(), ValueTag::Table);
}

}  // namespace
}  // namespace nilvo
