#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace nilvo {

// ---------------------------------------------------------------- the stage frame

OperandScope capsa_scope(const Capsa& capsa, std::int64_t ordinal, const StageEnv& env) {
  OperandScope scope;
  scope.ordinal = ordinal;
  scope.is_capsa_scope = true;
  scope.node = capsa.anchor;
  scope.registers = capsa.registers;
  scope.numbered_captures = capsa.captures;
  scope.named_captures = capsa.named_captures;
  scope.marks = capsa.marks;
  scope.bound_nodes = capsa.bound;
  // The context itself is being rewritten in place; peers are read from the
  // snapshot, which the dispatcher takes when the stage reads them.
  scope.stage_members = nullptr;
  scope.edges = capsa.edges;
  scope.topic = capsa.topic ? &*capsa.topic : nullptr;
  scope.topic_sample = &capsa.nodes.sample;
  scope.topic_parts = &capsa.nodes.parts;
  scope.peers = env.snapshot;
  scope.outer = env.outer;
  return scope;
}

EvalEnv capsa_eval_env(const Capsa& capsa, const OperandScope& scope, const StageEnv& env) {
  return EvalEnv{env.join, capsa.bound, &scope};
}

void map_capsae_in_place(std::vector<Capsa>& context, const StageEnv& env, const CapsaBody& body) {
  std::size_t kept = 0;
  for (std::size_t taken = 0; taken < context.size(); ++taken) {
    Capsa& capsa = context[taken];
    bool keep = false;
    {
      // The scope borrows the capsa's lists; it ends before the capsa moves.
      const OperandScope scope = capsa_scope(capsa, static_cast<std::int64_t>(taken) + 1, env);
      keep = body(capsa, capsa_eval_env(capsa, scope, env));
    }
    if (!keep) continue;
    if (kept != taken) context[kept] = std::move(capsa);
    ++kept;
  }
  context.erase(context.begin() + static_cast<std::ptrdiff_t>(kept), context.end());
}

// ---------------------------------------------------------------- dispatch

ContextShape context_shape(const std::vector<Capsa>& context) noexcept {
  ContextShape shape;
  for (const Capsa& capsa : context) {
    if (!capsa.topic) {
      shape.has_node_capsa = true;
      break;
    }
  }
  return shape;
}

std::vector<Capsa> dispatch_command(const Push& stage, std::vector<Capsa> context, const StageEnv& env) {
  // The analyses answer nothing for a subcontext stage: its nested query runs
  // per capsa and dispatches its own stages.
  std::optional<ContextSnapshot> snapshot;
  if (stage.kind() != PushKind::Subcontext) {
    if (uses_peer_registers(stage)) snapshot = take_context_snapshot(context);
    const std::vector<std::string> names = topic_property_names(stage);
    if (!names.empty()) {
      std::vector<NodeId> anchors;
      anchors.reserve(context.size());
      for (const Capsa& capsa : context) anchors.push_back(capsa.anchor);
      env.source->prefetch_fields(anchors, names);
    }
  }
  // A stage sees its own snapshot, never one an enclosing stage took.
  StageEnv body_env = env;
  body_env.snapshot = snapshot ? &*snapshot : nullptr;

  const StageRoute route = route_stage(stage, context_shape(context));
  return run_route(route, StageRequest{stage, stage.call()}, std::move(context), body_env);
}

// ---------------------------------------------------------------- the pipeline

std::vector<PlannedStage> plan_pipeline(std::span<const Push> stages, bool fast) {
  std::vector<PlannedStage> plan;
  for (std::size_t index = 0; index < stages.size();) {
    const bool paired = index + 1 < stages.size();
    const bool fused = paired && fuses_with_next(stages[index], stages[index + 1]);
    const bool counted = fast && paired && !fused && counts_into_next(stages[index], stages[index + 1]) &&
                         !uses_peer_registers(stages[index]);
    plan.push_back(PlannedStage{index, fused || counted, counted});
    index += fused || counted ? 2 : 1;
  }
  return plan;
}

std::vector<Capsa> run_pipeline(std::span<const Push> stages, std::uint64_t base, bool top_level,
                                std::vector<Capsa> context, const StageEnv& env) {
  for (const PlannedStage& planned : plan_pipeline(stages, read_fast_paths())) {
    if (top_level) set_stage_ordinal(base, planned.index);
    const Push& stage = stages[planned.index];
    if (planned.fused_count) {
      // The pair goes straight to the group's handler, which counts the members.
      const StageRoute route = route_stage(stage, context_shape(context));
      const StageRequest request{stage, stage.call(), true, planned.counted_push};
      context = run_route(route, request, std::move(context), env);
      if (planned.counted_push) {
        // The push files the counts under its own ordinal.
        if (top_level) set_stage_ordinal(base, planned.index + 1);
        push_group_counts(context, stages[planned.index + 1]);
      }
    } else {
      context = dispatch_command(stage, std::move(context), env);
    }
  }
  return context;
}

// ---------------------------------------------------------------- the pipeline's end

void strip_closing_table(PreparedQuery& prepared) {
  auto& pipeline = prepared.query.pipeline;
  if (pipeline.empty()) return;
  const Push& last = pipeline.back();
  if (last.kind() != PushKind::Agg) return;
  const Call* call = last.call();
  if (call == nullptr || (call->name != "table" && call->name != "pretty")) return;
  // A request already present keeps its second flag; the other two are
  // cleared and the argument list is replaced.
  RenderRequest request = prepared.render_request.value_or(RenderRequest{});
  request.flags[0] = 0;
  request.flags[2] = 0;
  request.arguments = literal_text_arguments(call->args);
  pipeline.pop_back();
  if (prepared.query.splice_mark > pipeline.size()) prepared.query.splice_mark = pipeline.size();
  prepared.render_request = std::move(request);
}

namespace {

// Each value released as its line is written; `write` answers the line's length.
template <class Write>
std::expected<void, std::string> each_result_line(std::vector<Value>& values, OutputTally& output, Write write) {
  for (Value& v : values) {
    const Value taken = std::move(v);
    if (!output.claim(write(taken))) return std::unexpected(output_limit_message("the result's lines", output.limit()));
  }
  return {};
}

}  // namespace

std::expected<std::vector<std::string>, std::string> lines_of_values(std::vector<Value> values, OutputTally& output) {
  // A fresh vector of texts: the value storage is never reinterpreted as text storage.
  std::vector<std::string> lines;
  lines.reserve(values.size());
  auto written = each_result_line(values, output, [&lines](const Value& v) {
    lines.push_back(value_to_text(v));
    return lines.back().size();
  });
  if (!written) return std::unexpected(std::move(written.error()));
  return lines;
}

std::expected<void, std::string> write_lines_of_values(std::vector<Value> values, OutputTally& output,
                                                       std::string& text, std::vector<std::size_t>& ends) {
  ends.reserve(ends.size() + values.size());
  // Once a few lines are written, the buffer takes room for the rest at their
  // mean length, so a long result is not copied at every doubling of the
  // buffer; never past what the output limit still allows, nor past a ceiling
  // where a wrong guess would cost more than the doublings.
  constexpr std::size_t sampled_lines = 64;
  constexpr std::uint64_t reserved_ceiling = std::uint64_t{256} << 20;
  const std::size_t first = text.size();
  std::size_t written = 0;
  return each_result_line(values, output, [&](const Value& v) {
    const std::size_t start = text.size();
    append_value_text(v, text);
    ends.push_back(text.size());
    if (++written == sampled_lines && values.size() > sampled_lines) {
      const std::uint64_t mean = (text.size() - first) / sampled_lines + 1;
      const std::uint64_t per_line = mean + mean / 8;
      const std::uint64_t lines_left = values.size() - sampled_lines;
      const std::uint64_t room = std::min(output.room(), reserved_ceiling);
      const std::uint64_t wanted = lines_left > room / per_line ? room : per_line * lines_left;
      text.reserve(text.size() + static_cast<std::size_t>(wanted));
    }
    return text.size() - start;
  });
}

}  // namespace nilvo
