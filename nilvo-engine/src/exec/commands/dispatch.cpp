#include "nilvo-engine/src/exec/commands/dispatch.hpp"

#include "nilvo-engine/src/exec/commands/jaccard.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"
#include "nilvo-engine/src/exec/commands/record_stages.hpp"
#include "nilvo-engine/src/exec/commands/register_stages.hpp"
#include "nilvo-engine/src/exec/commands/signature.hpp"
#include "nilvo-engine/src/exec/commands/snapshot.hpp"
#include "nilvo-engine/src/exec/commands/stage_handlers.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-engine/src/exec/run/context.hpp"
#include "nilvo-engine/src/exec/steps/step_parts.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace nilvo {

namespace {

bool name_is_one_of(std::string_view name, std::initializer_list<std::string_view> names) noexcept {
  for (std::string_view candidate : names)
    if (candidate.size() == name.size() && candidate == name) return true;
  return false;
}

StageRoute route_agg(std::string_view name) noexcept {
  if (split_prefixed_name(name)) return StageRoute::EnvironmentContext;
  if (name == "shift") return StageRoute::ContextShift;
  if (name == "window") return StageRoute::ContextWindow;
  if (name == "zscore") return StageRoute::ContextZscore;
  if (name == "number" || name == "outline") return StageRoute::ContextOutline;
  if (name == "ungroup") return StageRoute::Ungroup;
  if (name == "timeline") return StageRoute::ContextTimeline;
  if (builtin_is_paired_measure(name)) return StageRoute::ContextMeasure;
  if (builtin_is_keyed(name)) return StageRoute::KeyedCommands;
  if (name_is_one_of(name, {"sort", "last", "first", "unique", "reverse"})) return StageRoute::SortCommands;
  if (name == "jaccard") return StageRoute::Jaccard;
  return StageRoute::AggregateCommand;
}

StageRoute route_cmd(std::string_view name, ContextShape shape) noexcept {
  if (name == "xml") return StageRoute::RenderXml;
  if (name_is_one_of(name, {"html", "gemsu", "conllu", "markdown"})) return StageRoute::RenderDocument;
  if (name == "json" || name == "jsonl") return StageRoute::RenderJson;
  if (name == "link") return StageRoute::RenderLink;
  if (name == "tulm") return StageRoute::RenderTulm;
  if (split_prefixed_name(name)) return StageRoute::EnvironmentCommand;
  if (name == "sh") return StageRoute::Shell;
  if (name == "rec" || name == "record") return StageRoute::RecordCommand;
  if (name == "default") return StageRoute::DefaultCommand;
  if (builtin_is_keyed(name)) return StageRoute::KeyedPerCapsa;
  if (builtin_is_paired_measure(name)) return StageRoute::MeasurePerCapsa;
  // Over values only, "#" is the stage built-in it also is.
  if (name == "#" && shape.has_node_capsa) return StageRoute::TableReading;
  if (builtin_is_pipeline_stage(name) && !name_is_one_of(name, {"csv", "table", "number", "ngrams", "pretty"}))
    return StageRoute::AggregatePerCapsa;
  return StageRoute::BuiltinPerCapsa;
}

// The loop's ceiling: the run's quantifier bound, else the source's hint.
std::uint64_t repeat_ceiling(const Adapter& source) {
  if (std::optional<std::uint64_t> bound = read_quantifier_bound()) return *bound;
  return source.quantifier_hint();
}

Context repeat_stage(const RepeatStage& stage, Context context, const StageEnv& env) {
  // The parser keeps the written bounds in signed fields; they were read unsigned.
  const auto min = static_cast<std::uint64_t>(stage.min);
  const std::optional<std::uint64_t> max =
      stage.max ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*stage.max)) : std::nullopt;
  const std::uint64_t ceiling = repeat_ceiling(*env.source);
  if (max && *max > ceiling) {
    record_source_error("the loop's explicit ceiling (" + std::to_string(*max) + ") exceeds the quantifier bound (" +
                        std::to_string(ceiling) + "); raise --quantifier-bound");
    return {};
  }
  if (min > ceiling) {
    record_source_error("the loop's minimum (" + std::to_string(min) + ") exceeds the quantifier bound (" +
                        std::to_string(ceiling) + "); raise --quantifier-bound");
    return {};
  }
  const std::uint64_t rounds = max ? *max : ceiling;
  const bool exact = max && *max == min;
  // The signature of the context as it stands, once rounds compare; a round's
  // result is the next round's starting point.
  std::optional<ContextSignature> current;
  for (std::uint64_t round = 0; round < rounds; ++round) {
    if (!exact && round >= min && !current) current = context_signature(context);
    context = dispatch_command(*stage.stage, std::move(context), env);
    if (!current) continue;
    ContextSignature after = context_signature(context);
    if (signatures_equal(*current, after)) break;
    current = std::move(after);
  }
  return context;
}

}  // namespace

std::string_view route_word(StageRoute route) noexcept {
  switch (route) {
    case StageRoute::PushRegister: return "push";
    case StageRoute::Subcontext: return "subcontext";
    case StageRoute::ExprStream: return "expr";
    case StageRoute::ExprPush: return "expr-push";
    case StageRoute::AggPush: return "agg-push";
    case StageRoute::AggRecord: return "agg-record";
    case StageRoute::AggRecall: return "agg-recall";
    case StageRoute::Select: return "select";
    case StageRoute::Filter: return "filter";
    case StageRoute::Recall: return "recall";
    case StageRoute::RecordWith: return "record-with";
    case StageRoute::RecordPush: return "record-push";
    case StageRoute::Spread: return "spread";
    case StageRoute::FieldsPush: return "fields-push";
    case StageRoute::Nav: return "nav";
    case StageRoute::Append: return "append";
    case StageRoute::AppendList: return "append";
    case StageRoute::Map: return "map";
    case StageRoute::Repeat: return "repeat";
    case StageRoute::EnvironmentContext: return "environment command over the context";
    case StageRoute::ContextShift: return "shift";
    case StageRoute::ContextWindow: return "window";
    case StageRoute::ContextZscore: return "zscore";
    case StageRoute::ContextOutline: return "outline";
    case StageRoute::ContextTimeline: return "timeline";
    case StageRoute::Ungroup: return "ungroup";
    case StageRoute::ContextMeasure: return "measure over the context";
    case StageRoute::KeyedCommands: return "keyed command";
    case StageRoute::SortCommands: return "ordering command";
    case StageRoute::Jaccard: return "jaccard";
    case StageRoute::AggregateCommand: return "aggregate command";
    case StageRoute::RenderXml: return "xml";
    case StageRoute::RenderDocument: return "document renderer";
    case StageRoute::RenderJson: return "json";
    case StageRoute::RenderLink: return "link";
    case StageRoute::RenderTulm: return "tulm";
    case StageRoute::EnvironmentCommand: return "environment command";
    case StageRoute::Shell: return "sh";
    case StageRoute::RecordCommand: return "record";
    case StageRoute::DefaultCommand: return "default";
    case StageRoute::KeyedPerCapsa: return "keyed command per capsa";
    case StageRoute::MeasurePerCapsa: return "measure per capsa";
    case StageRoute::TableReading: return "table reading";
    case StageRoute::AggregatePerCapsa: return "aggregate per capsa";
    case StageRoute::BuiltinPerCapsa: return "built-in per capsa";
    case StageRoute::RouteCount: break;
  }
  return "stage";
}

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

StageRoute route_command(PushKind kind, std::string_view name, ContextShape shape) noexcept {
  return kind == PushKind::Agg ? route_agg(name) : route_cmd(name, shape);
}

StageRoute route_stage(const Push& stage, ContextShape shape) noexcept {
  switch (stage.kind()) {
    case PushKind::Cmd:
    case PushKind::Agg: return route_command(stage.kind(), stage.call()->name, shape);
    case PushKind::Push: return StageRoute::PushRegister;
    case PushKind::Subcontext: return StageRoute::Subcontext;
    case PushKind::Expr:
      // "| $.", "| $.N", "| $.name" arrive as a value stage of one recall.
      if (std::get<ExprStage>(stage.node).expr.kind() == ExprKind::Recall) return StageRoute::Recall;
      return StageRoute::ExprStream;
    case PushKind::ExprPush: return StageRoute::ExprPush;
    case PushKind::AggPush: return StageRoute::AggPush;
    case PushKind::AggRecord: return StageRoute::AggRecord;
    case PushKind::AggRecall: return StageRoute::AggRecall;
    case PushKind::Select: return StageRoute::Select;
    case PushKind::Filter: return StageRoute::Filter;
    case PushKind::Recall: return StageRoute::Recall;
    case PushKind::RecordWith: return StageRoute::RecordWith;
    case PushKind::RecordPush: return StageRoute::RecordPush;
    case PushKind::Spread: return StageRoute::Spread;
    case PushKind::FieldsPush: return StageRoute::FieldsPush;
    case PushKind::Nav: return StageRoute::Nav;
    case PushKind::Append: return StageRoute::Append;
    case PushKind::AppendFields: return StageRoute::AppendList;
    case PushKind::Map: return StageRoute::Map;
    case PushKind::Repeat: return StageRoute::Repeat;
  }
  return StageRoute::BuiltinPerCapsa;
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
  StageRequest request{stage, stage.call(), route};
  switch (route) {
    case StageRoute::Shell:
      // Asked at every dispatch: an environment can grant the shell for one run only.
      if (!frame_flag_get()) {
        record_source_error("the sh(...) command runs external commands; pass --allow-shell");
        return {};
      }
      break;
    case StageRoute::AggPush:
      // Nothing to aggregate: the operand is not evaluated.
      if (context.empty()) return context;
      break;
    case StageRoute::AggRecord:
      return aggregate_record_stage(std::move(context), std::get<AggRecordStage>(stage.node), body_env);
    case StageRoute::AggRecall:
      return aggregate_recall_stage(std::move(context), std::get<AggRecallStage>(stage.node), body_env);
    case StageRoute::Repeat:
      return repeat_stage(std::get<RepeatStage>(stage.node), std::move(context), env);
    case StageRoute::Select:
      if (const auto* condition = std::get_if<StepFilterExpr>(&std::get<SelectStage>(stage.node).predicate.node)) {
        // A condition selects as a filter does; the built stage lives for this call.
        const Push filter{FilterStage{condition->predicate.clone()}};
        return dispatch_command(filter, std::move(context), env);
      }
      {
        // A position or a range over the whole context; what falls outside is dropped.
        const PositionWindow window = position_window(context.size(), std::get<SelectStage>(stage.node).predicate);
        context.erase(context.begin() + static_cast<std::ptrdiff_t>(window.end), context.end());
        context.erase(context.begin(), context.begin() + static_cast<std::ptrdiff_t>(window.begin));
        return context;
      }
    case StageRoute::Jaccard: {
      // The operands are evaluated once; the aggregate then runs the rewritten call.
      const Call call = jaccard_operands(*stage.call(), context, body_env);
      StageRequest rewritten{stage, &call, StageRoute::AggregateCommand};
      return stage_handler(StageRoute::AggregateCommand)(rewritten, std::move(context), body_env);
    }
    default: break;
  }
  return stage_handler(route)(request, std::move(context), body_env);
}

}  // namespace nilvo
