#include "nilvo-engine/src/exec/commands/commands.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::on_fresh_thread;
using nilvo::testing::parse_text;
using nilvo::testing::relative_path;
using nilvo::testing::RunFrameScope;
using nilvo::testing::ValueSource;
namespace build = nilvo::test;

// A value's kind and content, so a wrong kind shows as plainly as a wrong value.
std::string kind_and_content(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null:
      return "null";
    case ValueTag::Integer:
      return "int " + std::to_string(v.as_int());
    case ValueTag::Text:
      return "text " + v.as_text();
    case ValueTag::List: {
      std::string out = "[";
      for (const Value& item : v.as_list()) {
        if (out.size() > 1) out += ", ";
        out += kind_and_content(item);
      }
      return out + "]";
    }
    default:
      return "other";
  }
}

std::vector<std::string> kind_and_content(const std::vector<Value>& values) {
  std::vector<std::string> out;
  for (const Value& v : values) out.push_back(kind_and_content(v));
  return out;
}

std::vector<std::string> kind_and_content(const std::vector<GivenOption>& options) {
  std::vector<std::string> out;
  for (const GivenOption& o : options) out.push_back(o.word + (o.value ? " = " + kind_and_content(*o.value) : ""));
  return out;
}

// The operands are the engine's, over a source that logs each property read:
// node 3 holds "one" ("x") and "k" ("v"); its child 30 holds nothing; the
// children of 10 hold "many": 1 and 2, of 20 "three": 1, "b" and none.
struct Fixture {
  ValueSource source;
  JoinState state;
  OperandScope scope;
  EvalEnv env{&state, {}, &scope};

  Fixture() {
    source.add(3, 0, "three").add(10, 3, "many").add(11, 10, "m").add(12, 10, "m");
    source.add(20, 3, "three").add(21, 20, "t").add(22, 20, "t").add(23, 20, "t");
    source.set_property(3, "one", Value::text("x")).set_property(3, "k", Value::text("v"));
    source.set_property(3, "list", list_value({Value::integer(5)})).set_property(3, "five", Value::integer(5));
    source.set_property(11, "many", Value::integer(1)).set_property(12, "many", Value::integer(2));
    source.set_property(21, "three", Value::integer(1)).set_property(22, "three", Value::text("b"));
    source.set_property(23, "three", Value());
  }
};

CommandArg segment_option_of(std::string word, Expr value) {
  return CommandArg{SegmentOptionArg{std::move(word), std::move(value)}};
}

// A range whose step is zero: an operand kind whose evaluation fails.
Expr zero_step_range_call() {
  return Expr(ExprRange{make_expr(Expr(ExprLiteral{Value::integer(1)})), make_expr(Expr(ExprLiteral{Value::integer(3)})),
                        make_expr(Expr(ExprLiteral{Value::integer(0)}))});
}

TEST(EvalOperand, AKindThatFailsRecordsItsMessageAndYieldsOneNull) {
  on_fresh_thread([] {
    Fixture f;
    push_run_frame(RunSettings{});
    const std::vector<Value> values = eval_operand(f.source, 3, zero_step_range_call(), f.env);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values[0].is_null());
    EXPECT_TRUE(eval_operand_to_value(f.source, 3, zero_step_range_call(), f.env).is_null());
    pop_run_frame();
    EXPECT_EQ(take_source_error(), "a range's step is not zero");
  });
}

TEST(EvalOperandToValue, NoneOneOrManyValues) {
  Fixture f;
  RunFrameScope frame;
  struct Case {
    const char* what;
    Expr operand;
    const char* expected;
  };
  std::vector<Case> cases;
  cases.push_back({"none", relative_path("/zzz::one"), "null"});
  cases.push_back({"one", build::property("five"), "int 5"});
  // A single List stays that List, not wrapped again.
  cases.push_back({"one list", build::property("list"), "[int 5]"});
  cases.push_back({"three", relative_path("/three/*::three"), "[int 1, text b, null]"});
  for (Case& c : cases) {
    EXPECT_EQ(kind_and_content(eval_operand_to_value(f.source, 3, c.operand, f.env)), c.expected) << c.what;
  }
  f.source.set_property(12, "many", list_value({Value::integer(2)}));
  EXPECT_EQ(kind_and_content(eval_operand_to_value(f.source, 3, relative_path("/many/*::many"), f.env)),
            "[int 1, [int 2]]");
}

TEST(CollectCallValues, ArgumentsFirstThenOptionsEachInCallOrder) {
  // A text literal, an option with a literal value, an expression yielding
  // two values, a range from 2 without end, an option without value.
  Fixture f;
  RunFrameScope frame;
  const Call call = build::call(
      "env:run", build::text("t"), segment_option_of("--limit", build::literal_expr(Value::integer(9))),
      build::expr(relative_path("/many/*::many")), build::span(2, std::nullopt), build::segment_option("-v"));
  const CallValues got = collect_call_values(call, CallContext{f.source, 3, f.env});
  EXPECT_EQ(kind_and_content(got.arguments), (std::vector<std::string>{"text t", "[int 1, int 2]", "[int 2, null]"}));
  EXPECT_EQ(kind_and_content(got.options), (std::vector<std::string>{"--limit = int 9", "-v"}));
  // The literal option's value is copied, not evaluated.
  EXPECT_EQ(f.source.reads, (std::vector<std::string>{"many@11", "many@12"}));
}

TEST(CollectCallValues, EmptyExpressionsKeepTheirPlaceAndOtherFormsGiveNothing) {
  Fixture f;
  RunFrameScope frame;
  const Call call = build::call(
      "env:run", build::key("none"), build::option("delimiter", Value::text(";")), build::num(1),
      build::pairs(build::property("l"), build::property("r")), build::key("one"), build::span(std::nullopt, -4),
      segment_option_of("--from", build::property("none")), segment_option_of("--to", relative_path("/many/*::many")),
      segment_option_of("--at", build::property("one")));
  const CallValues got = collect_call_values(call, CallContext{f.source, 3, f.env});
  EXPECT_EQ(kind_and_content(got.arguments), (std::vector<std::string>{"null", "int 1", "text x", "[null, int -4]"}));
  EXPECT_EQ(kind_and_content(got.options),
            (std::vector<std::string>{"--from = null", "--to = [int 1, int 2]", "--at = text x"}));
  // The inline operand's sides are never evaluated; each pass evaluates its own operands.
  EXPECT_EQ(f.source.reads, (std::vector<std::string>{"none@3", "one@3", "none@3", "many@11", "many@12", "one@3"}));
}

TEST(CollectCallValues, EvaluatesInTheInputsContext) {
  // The node in hand, the bound node and the scope's mark, each as its id.
  Fixture f;
  RunFrameScope frame;
  const std::vector<Mark> marks = {Mark{"m", 11}};
  f.scope.marks = marks;
  const std::vector<BoundNode> bound = {BoundNode{true, 7}};
  f.env.bound = bound;
  ExprContext bound_node;
  bound_node.level = 1;
  bound_node.projection = Projection{ProjectionKind::Core, "id"};
  ExprPath mark_node;
  mark_node.branch.anchor = Anchor(AnchorKind::Mark);
  mark_node.branch.anchor.name = "m";
  mark_node.branch.projection = Projection{ProjectionKind::Core, "id"};
  const Call call = build::call("env:run", build::expr(build::core("id")), build::expr(Expr(std::move(bound_node))),
                                segment_option_of("--b", Expr(std::move(mark_node))));
  const CallValues got = collect_call_values(call, CallContext{f.source, 42, f.env});
  EXPECT_EQ(kind_and_content(got.arguments), (std::vector<std::string>{"int 42", "int 7"}));
  EXPECT_EQ(kind_and_content(got.options), (std::vector<std::string>{"--b = int 11"}));
}

TEST(CollectCallValues, GathersTheEvaluationsNodesInItsOwnCollector) {
  on_fresh_thread([] {
    Fixture f;
    push_run_frame(RunSettings{});
    begin_node_sample();  // an enclosing collector sees none of the call's nodes
    // The argument reads 10 itself, the option its children 11 and 12.
    const Call call = build::call("env:run", build::key("a"), segment_option_of("--b", relative_path("/*::many")));
    const CallValues got = collect_call_values(call, CallContext{f.source, 10, f.env});
    ASSERT_EQ(got.sample.refs().size(), 3u);
    EXPECT_EQ(got.sample.refs()[0].node, 10u);
    EXPECT_EQ(got.sample.refs()[1].node, 11u);
    EXPECT_EQ(got.sample.refs()[2].node, 12u);
    EXPECT_EQ(current_frame().collectors.size(), 1u);
    const std::optional<NodeSample> outer = end_node_sample();
    ASSERT_TRUE(outer);
    EXPECT_TRUE(outer->empty());

    // Without evaluations the collection is empty, and a fault that unwinds
    // still takes the collector back.
    EXPECT_TRUE(collect_call_values(build::call("env:run", build::num(1)), CallContext{f.source, 5, f.env})
                    .sample.empty());
    f.source.fault_on = "a";
    EXPECT_THROW(collect_call_values(call, CallContext{f.source, 10, f.env}), std::runtime_error);
    EXPECT_TRUE(current_frame().collectors.empty());
    pop_run_frame();
  });
}

// The text form: display texts, the first value only, ranges as written.
TEST(EnvironmentArguments, ArgumentsFirstThenOptionsAsTexts) {
  Fixture f;
  RunFrameScope frame;
  const Call call = build::call(
      "env:run", segment_option_of("--limit", build::literal_expr(Value::integer(9))), build::text("t"),
      build::expr(relative_path("/many/*::many")), build::key("none"), build::span(-3, -1),
      build::span(std::nullopt, 5), build::span(std::nullopt, std::nullopt), build::option("delimiter", Value::text(";")),
      build::pairs(build::property("l"), build::property("r")), build::segment_option("-v"),
      segment_option_of("--from", build::property("none")), segment_option_of("--at", build::property("one")));
  const CallTexts got = environment_arguments(call, CallContext{f.source, 3, f.env});
  EXPECT_EQ(got.arguments, (std::vector<std::string>{"t", "1", "", "-3..-1", "..5", ".."}));
  std::vector<std::string> options;
  for (const CommandOption& o : got.options) options.push_back(o.name + (o.value ? " = '" + *o.value + "'" : ""));
  EXPECT_EQ(options, (std::vector<std::string>{"--limit = '9'", "-v", "--from = ''", "--at = 'x'"}));
  // Every positional argument before any option value; the sample holds what they read.
  EXPECT_EQ(f.source.reads, (std::vector<std::string>{"many@11", "many@12", "none@3", "none@3", "one@3"}));
  ASSERT_EQ(got.sample.refs().size(), 3u);
  EXPECT_EQ(got.sample.refs()[0].node, 11u);
}

TEST(CollectCallValues, ReadsACallAsTheParserWritesIt) {
  auto query = parse_text("/a | env:run(\"t\"; ::k; -i --max=3 --from=::k)");
  ASSERT_TRUE(query);
  ASSERT_EQ(query->pipeline.size(), 1u);
  const Call* call = query->pipeline[0].call();
  ASSERT_NE(call, nullptr);
  Fixture f;
  RunFrameScope frame;
  const CallValues got = collect_call_values(*call, CallContext{f.source, 3, f.env});
  EXPECT_EQ(kind_and_content(got.arguments), (std::vector<std::string>{"text t", "text v"}));
  EXPECT_EQ(kind_and_content(got.options), (std::vector<std::string>{"-i", "--max = int 3", "--from = text v"}));
  EXPECT_EQ(f.source.reads, (std::vector<std::string>{"k@3", "k@3"}));
}

}  // namespace
}  // namespace nilvo
