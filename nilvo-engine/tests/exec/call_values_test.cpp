#include "nilvo-engine/src/exec/commands/call_values.hpp"

#include "nilvo-engine/src/exec/operand/eval_operand.hpp"
#include "nilvo-engine/src/exec/run/context.hpp"
#include "nilvo-engine/tests/exec/driver_source.hpp"
#include "nilvo-engine/tests/exec/operand_services.hpp"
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

using nilvo::testing::DriverSource;
using nilvo::testing::on_fresh_thread;
using nilvo::testing::parse_text;
using nilvo::testing::with_operand;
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

// A property operand "::key" yields what the script holds for the key; every
// call is logged by key.
struct Script {
  std::map<std::string, std::vector<Value>> yields;
  std::vector<std::string> asked;

  StepServices evaluation() {
    StepServices services;
    services.operand = [this](const Adapter&, NodeId, const Expr& operand, EvalEnv) -> std::vector<Value> {
      const auto* path = std::get_if<ExprPath>(&operand.node);
      if (path == nullptr || !path->branch.projection || !path->branch.projection->key) {
        ADD_FAILURE() << "the script reads property operands only";
        return {};
      }
      const std::string& key = *path->branch.projection->key;
      asked.push_back(key);
      auto it = yields.find(key);
      return it == yields.end() ? std::vector<Value>{} : it->second;
    };
    return services;
  }
};

struct Fixture {
  DriverSource source;
  JoinState state;
  OperandScope scope;
  EvalEnv env{&state, {}, &scope};
};

CommandArg segment_option_of(std::string word, Expr value) {
  return CommandArg{SegmentOptionArg{std::move(word), std::move(value)}};
}

TEST(EvalOperand, AKindNotYetBuiltRefusesAndYieldsOneNull) {
  on_fresh_thread([] {
    Fixture f;
    push_run_frame(RunSettings{});
    const std::vector<Value> values = eval_operand(f.source, 3, Expr(ExprCapture{1}), f.env);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values[0].is_null());
    EXPECT_TRUE(eval_operand_to_value(f.source, 3, Expr(ExprCapture{1}), f.env).is_null());
    pop_run_frame();
    EXPECT_EQ(take_source_error(), "not yet supported: the 'capture' operand");
  });
}

TEST(EvalOperandToValue, NoneOneOrManyValues) {
  Fixture f;
  Script script;
  script.yields["none"] = {};
  script.yields["one"] = {Value::integer(5)};
  script.yields["one list"] = {list_value({Value::integer(5)})};
  script.yields["three"] = {Value::integer(1), Value::text("b"), Value()};
  script.yields["two, one a list"] = {Value::integer(1), list_value({Value::integer(2)})};
  const std::pair<const char*, const char*> cases[] = {
      {"none", "null"},
      {"one", "int 5"},
      {"one list", "[int 5]"},  // a single List stays that List, not wrapped again
      {"three", "[int 1, text b, null]"},
      {"two, one a list", "[int 1, [int 2]]"},
  };
  const StepServices services = script.evaluation();
  for (const auto& [key, expected] : cases) {
    const Value got = eval_operand_to_value(f.source, 3, build::property(key), f.env, services);
    EXPECT_EQ(kind_and_content(got), expected) << key;
  }
}

TEST(CollectCallValues, ArgumentsFirstThenOptionsEachInCallOrder) {
  // A text literal, an option with a literal value, an expression yielding
  // three values, a range from 2 without end, an option without value.
  Fixture f;
  Script script;
  script.yields["three"] = {Value::integer(1), Value::integer(2), Value::integer(3)};
  const Call call =
      build::call("env:run", build::text("t"), segment_option_of("--limit", build::literal_expr(Value::integer(9))),
                  build::key("three"), build::span(2, std::nullopt), build::segment_option("-v"));
  const CallValues got = collect_call_values(call, CallContext{f.source, 3, f.env, script.evaluation()});
  EXPECT_EQ(kind_and_content(got.arguments),
            (std::vector<std::string>{"text t", "[int 1, int 2, int 3]", "[int 2, null]"}));
  EXPECT_EQ(kind_and_content(got.options), (std::vector<std::string>{"--limit = int 9", "-v"}));
  // The literal option's value is copied, not evaluated.
  EXPECT_EQ(script.asked, (std::vector<std::string>{"three"}));
}

TEST(CollectCallValues, EmptyExpressionsKeepTheirPlaceAndOtherFormsGiveNothing) {
  Fixture f;
  Script script;
  script.yields["one"] = {Value::text("x")};
  script.yields["many"] = {Value::integer(1), Value::integer(2)};
  const Call call = build::call(
      "env:run", build::key("none"), build::option("delimiter", Value::text(";")), build::num(1),
      build::pairs(build::property("l"), build::property("r")), build::key("one"), build::span(std::nullopt, -4),
      segment_option_of("--from", build::property("none")), segment_option_of("--to", build::property("many")),
      segment_option_of("--at", build::property("one")));
  const CallValues got = collect_call_values(call, CallContext{f.source, 3, f.env, script.evaluation()});
  EXPECT_EQ(kind_and_content(got.arguments), (std::vector<std::string>{"null", "int 1", "text x", "[null, int -4]"}));
  EXPECT_EQ(kind_and_content(got.options),
            (std::vector<std::string>{"--from = null", "--to = [int 1, int 2]", "--at = text x"}));
  // The inline operand's sides are never evaluated; each pass evaluates its own operands.
  EXPECT_EQ(script.asked, (std::vector<std::string>{"none", "one", "none", "many", "one"}));
}

TEST(CollectCallValues, EvaluatesInTheInputsContext) {
  Fixture f;
  const std::vector<Mark> marks = {Mark{"m", 11}};
  f.scope.marks = marks;
  const std::vector<BoundNode> bound = {BoundNode{true, 7}};
  f.env.bound = bound;
  int calls = 0;
  const StepServices check = with_operand([&](const Adapter& source, NodeId current, const Expr&,
                                              EvalEnv env) -> std::vector<Value> {
    ++calls;
    EXPECT_EQ(&source, &f.source);
    EXPECT_EQ(current, 42u);
    EXPECT_EQ(env.join, &f.state);
    EXPECT_EQ(env.scope, &f.scope);
    EXPECT_EQ(env.bound.data(), bound.data());
    EXPECT_EQ(env.bound.size(), 1u);
    return {};
  });
  const Call call = build::call("env:run", build::key("a"), segment_option_of("--b", build::property("b")));
  collect_call_values(call, CallContext{f.source, 42, f.env, check});
  EXPECT_EQ(calls, 2);
}

TEST(CollectCallValues, GathersTheEvaluationsNodesInItsOwnCollector) {
  on_fresh_thread([] {
    Fixture f;
    push_run_frame(RunSettings{});
    give_scratch_frame();  // an enclosing collector sees none of the call's nodes
    const StepServices noting = with_operand([](const Adapter&, NodeId current, const Expr&,
                                                EvalEnv) -> std::vector<Value> {
      note_sample_node(current);
      note_sample_node(8);
      return {Value::integer(1)};
    });
    const Call call = build::call("env:run", build::key("a"), segment_option_of("--b", build::property("b")));
    const CallValues got = collect_call_values(call, CallContext{f.source, 5, f.env, noting});
    ASSERT_EQ(got.sample.refs().size(), 2u);
    EXPECT_EQ(got.sample.refs()[0].node, 5u);
    EXPECT_EQ(got.sample.refs()[1].node, 8u);
    EXPECT_EQ(current_frame().collectors.size(), 1u);
    const std::optional<NodeSample> outer = take_scratch_frame();
    ASSERT_TRUE(outer);
    EXPECT_TRUE(outer->empty());

    // Without evaluations the collection is empty, and a fault that unwinds
    // still takes the collector back.
    EXPECT_TRUE(collect_call_values(build::call("env:run", build::num(1)), CallContext{f.source, 5, f.env})
                    .sample.empty());
    const StepServices faulting = with_operand(
        [](const Adapter&, NodeId, const Expr&, EvalEnv) -> std::vector<Value> { throw std::runtime_error("fault"); });
    EXPECT_THROW(collect_call_values(call, CallContext{f.source, 5, f.env, faulting}), std::runtime_error);
    EXPECT_TRUE(current_frame().collectors.empty());
    pop_run_frame();
  });
}

TEST(CollectCallValues, ReadsACallAsTheParserWritesIt) {
  auto query = parse_text("/a | env:run(\"t\"; ::k; -i --max=3 --from=::k)");
  ASSERT_TRUE(query);
  ASSERT_EQ(query->pipeline.size(), 1u);
  const Call* call = query->pipeline[0].call();
  ASSERT_NE(call, nullptr);
  Fixture f;
  Script script;
  script.yields["k"] = {Value::text("v")};
  const CallValues got = collect_call_values(*call, CallContext{f.source, 3, f.env, script.evaluation()});
  EXPECT_EQ(kind_and_content(got.arguments), (std::vector<std::string>{"text t", "text v"}));
  EXPECT_EQ(kind_and_content(got.options), (std::vector<std::string>{"-i", "--max = int 3", "--from = text v"}));
  EXPECT_EQ(script.asked, (std::vector<std::string>{"k", "k"}));
}

}  // namespace
}  // namespace nilvo
