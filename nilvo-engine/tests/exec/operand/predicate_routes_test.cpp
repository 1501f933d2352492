// The comparison shortcuts (a literal read in place, a bare "::name" read at
// the candidate without the path walk) held to the general route: the same
// conditions with the run's shortcuts off give the same rows, the same reads
// of the source in the same order, the same node samples and the same errors.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/result_texts.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nilvo::testing {
namespace {

// 0 ─┬ 1 … 9 "r", each with a "v" of another kind (some missing), and
//    └ 10 "list" whose "v" is a list of numbers.
std::unique_ptr<ValueSource> mixed_source() {
  auto source = std::make_unique<ValueSource>();
  for (NodeId id = 1; id <= 10; ++id) source->add(id, 0, id == 10 ? "list" : "r");
  source->set_property(1, "v", Value::integer(5));
  source->set_property(2, "v", Value::real(150.5));
  source->set_property(3, "v", Value::text("150"));
  source->set_property(4, "v", Value::text("none"));
  source->set_property(5, "v", Value::text("3 km"));
  source->set_property(6, "v", Value());
  // 7 has no "v" at all.
  source->set_property(8, "v", Value::boolean(true));
  source->set_property(9, "v", Value::text("1,5"));
  source->set_property(10, "v", list_value({Value::integer(1), Value::integer(200)}));
  for (NodeId id = 1; id <= 10; ++id) source->set_property(id, "w", Value::integer(static_cast<std::int64_t>(id)));
  return source;
}

const char* const conditions[] = {
    "::v > 100",
    "::v < 100",
    "::v >= 150",
    "::v <= 5",
    "::v = 150",
    "::v != 150",
    "::v = \"none\"",
    "::v != \"none\"",
    "::v = null",
    "::v != null",
    "::v > \"2 km\"",
    "::v = true",
    "::v > \"abc\"",
    "::v = 1.5",
    "::missing = null",
    "::missing > 1",
    "100 < ::v",
    "::v = ::w",
    "::v > ::w",
    "::v *= \"5\"",
    "::v == \"^1\"",
    "::v = \"1*\"",
    "::v != \"1*\"",
    "::v > 1 && ::w < 5",
    "!(::v > 100)",
    "::v > 100 || ::w = 7",
    "::",
    "::v",
    "::v = @(1, 5)",
    "::v = 200",
};

TEST(PredicateRoutes, QueriesAnswerAsTheGeneralRoute) {
  const std::string shapes[] = {"/*[{}]", "/*[{}]::w", "/*[{}]/..", "/* | [{}]", "/*[::w > 0][{}]"};
  for (const char* condition : conditions) {
    for (const std::string& shape : shapes) {
      std::string text = shape;
      text.replace(text.find("{}"), 2, condition);
      SCOPED_TRACE(text);
      const std::optional<Query> query = parse_text(text);
      if (!query) continue;
      auto answer = [&](bool fast) {
        const std::unique_ptr<ValueSource> source = mixed_source();
        RunSettings settings;
        settings.fast_paths = fast;
        std::string out = rows_text(run_query(*query, *source, settings));
        out += "\nerror: " + current_frame().source_error.value_or("none");
        current_frame().source_error.reset();
        for (const std::string& read : source->reads) out += " " + read;
        return out;
      };
      EXPECT_EQ(answer(true), answer(false));
    }
  }
}

// One condition at a time under an open collector: the truth, what the
// collector holds afterwards, the reads and the error are the general route's.
TEST(PredicateRoutes, ConditionsLeaveWhatTheGeneralRouteLeaves) {
  for (const char* condition : conditions) {
    SCOPED_TRACE(condition);
    const std::optional<Query> query = parse_text(std::string("/*[") + condition + "]");
    if (!query) continue;
    const auto& plain = std::get<PlainStep>(query->branches.front().steps.front().node);
    ASSERT_EQ(plain.predicates.size(), 1u);
    const Predicate& predicate = std::get<StepFilterExpr>(plain.predicates.front().node).predicate;
    auto answer = [&](bool fast) {
      const std::unique_ptr<ValueSource> source = mixed_source();
      RunSettings settings;
      settings.fast_paths = fast;
      RunFrameScope frame(settings);
      std::string out;
      for (NodeId node = 1; node <= 10; ++node) {
        begin_node_sample();
        note_sample_node(100 + node);
        const OperandScope scope;
        out += eval_predicate(*source, node, predicate, EvalEnv{nullptr, {}, &scope}) ? "1" : "0";
        out += sample_text(end_node_sample().value_or(NodeSample{}));
      }
      out += " error: " + take_frame_error().value_or("none");
      for (const std::string& read : source->reads) out += " " + read;
      return out;
    };
    EXPECT_EQ(answer(true), answer(false));
  }
}

// The bare operand itself: its values and the nodes it notes, with and
// without a stage's capsae as its starts.
TEST(PredicateRoutes, BareOperandsGiveTheWalksValues) {
  for (const char* text : {"::v", "::missing", "::", ":::name"}) {
    SCOPED_TRACE(text);
    const std::optional<Query> query = parse_text(std::string("/*[") + text + " = 1]");
    if (!query) continue;
    const auto& plain = std::get<PlainStep>(query->branches.front().steps.front().node);
    const Predicate& predicate = std::get<StepFilterExpr>(plain.predicates.front().node).predicate;
    const Expr& operand = std::get<PredicateCompare>(predicate.node).left;
    ASSERT_EQ(operand.kind(), ExprKind::Path);
    auto answer = [&](bool fast, bool in_stage) {
      const std::unique_ptr<ValueSource> source = mixed_source();
      RunSettings settings;
      settings.fast_paths = fast;
      RunFrameScope frame(settings);
      std::vector<Capsa> capsae(2);
      capsae[0].anchor = 3;
      capsae[1].anchor = 10;
      const MemberList staged(capsae);
      OperandScope scope;
      if (in_stage) scope.stage_members = &staged;
      std::string out;
      for (NodeId node : {NodeId{1}, NodeId{4}, NodeId{7}}) {
        begin_node_sample();
        for (const Value& value : eval_operand(*source, node, operand, EvalEnv{nullptr, {}, &scope})) {
          out += display_text(value) + ",";
        }
        out += sample_text(end_node_sample().value_or(NodeSample{}));
      }
      return out + " error: " + take_frame_error().value_or("none");
    };
    for (bool in_stage : {false, true}) {
      SCOPED_TRACE(in_stage ? "in a stage" : "outside a stage");
      EXPECT_EQ(answer(true, in_stage), answer(false, in_stage));
    }
    // In a stage the capsae are the starts, whatever node the operand stands on.
    EXPECT_NE(answer(true, true), answer(true, false));
  }
}

}  // namespace
}  // namespace nilvo::testing
