#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/tests/exec/steps/hop_source.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::GraphSource;
using nilvo::testing::named_condition;

// The message the call leaves as the frame's source error; the frame is its own.
std::optional<std::string> refusal_of(const std::function<void()>& call) {
  push_run_frame(RunSettings{});
  call();
  std::optional<std::string> error = current_frame().source_error;
  pop_run_frame();
  return error;
}

struct Entries {
  GraphSource source;
  JoinState state;
  EvalEnv env{&state, {}, nullptr};
  PlainStep hop;
  Predicate condition = named_condition("p");
  Expr operand = Expr(ExprLiteral{Value::integer(1)});
  Query query = staged_query();

  // A query with one stage that fails: a command of a prefix that names no
  // library and no mounted environment.
  static Query staged_query() {
    Query q;
    q.pipeline.push_back(Push{CmdStage{Call{"lib:cmd", {}}}});
    return q;
  }
};

// Every hop answers; an entry that cannot evaluate yet refuses naming what is
// missing and answers nothing.
TEST(Entries, HopsAnswerAndLaterKindsRefuseNamingThemselves) {
  Entries e;
  e.source.add(1, 0, "a");
  e.hop.axis = Axis(AxisKind::Parent);
  e.hop.test = NameTest{NameTestAny{}};
  std::vector<NodeId> out = {9};
  EXPECT_EQ(refusal_of([&] { evaluate_hop(e.source, 1, e.hop, e.env, {}, {}, out); }), std::nullopt);
  EXPECT_EQ(out, (std::vector<NodeId>{9, 0}));  // appended after what the list held
  SampledValue result{Value::integer(3), {}};
  EXPECT_EQ(refusal_of([&] { result = eval_subcontext(e.source, 0, e.query, e.env); }),
            "environment 'lib' is not mounted; mount it from the command line ('lib=exec:DIR', 'lib=shell:')");
  // A command stage makes values: its empty context folds to Null.
  EXPECT_TRUE(result.value.is_null());
  EXPECT_TRUE(result.nodes.sample.empty());
}

TEST(Entries, ThePushAndOperandEntriesAnswerDirectly) {
  Entries e;
  // A push whose body is the staged query refuses as the sub-query does.
  ExprPushStep push;
  push.body = std::make_unique<Query>(e.query.clone());
  Register reg;
  EXPECT_EQ(refusal_of([&] { reg = push_register(e.source, push, 0, nullptr, e.env); }),
            "environment 'lib' is not mounted; mount it from the command line ('lib=exec:DIR', 'lib=shell:')");
  EXPECT_TRUE(reg.value.is_null());
  std::vector<Value> values;
  EXPECT_EQ(refusal_of([&] { values = eval_operand(e.source, 0, e.operand, e.env); }), std::nullopt);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].as_int(), 1);
  const Predicate truth = Predicate(PredicateTruth{Expr(ExprLiteral{Value::boolean(true)})});
  bool holds = false;
  EXPECT_EQ(refusal_of([&] { holds = eval_predicate(e.source, 0, truth, e.env); }), std::nullopt);
  EXPECT_TRUE(holds);
}

}  // namespace
}  // namespace nilvo
