#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/context/capsa_readings.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

// ---------------------------------------------------------------- handlers

// The routes of later work: each stage is refused by name and the run fails.
Context refuse_unbuilt_stage(const StageRequest& request, Context, const StageEnv&) {
  if (request.call != nullptr) record_source_error("not yet supported: the '" + request.call->name + "' command");
  else record_source_error("not yet supported: the '" + std::string(kind_word(request.stage.kind())) + "' stage");
  return {};
}

// A body over the stage as the parser built it.
template <class Node, Context (*Body)(Context, const Node&, const StageEnv&)>
Context on_node(const StageRequest& request, Context context, const StageEnv& env) {
  return Body(std::move(context), std::get<Node>(request.stage.node), env);
}

// A body over the call to run.
template <Context (*Body)(const Call&, Context, const StageEnv&)>
Context on_call(const StageRequest& request, Context context, const StageEnv& env) {
  return Body(*request.call, std::move(context), env);
}

// A body over the context alone.
template <Context (*Body)(Context)>
Context on_context(const StageRequest&, Context context, const StageEnv&) {
  return Body(std::move(context));
}

Context stage_push(const StageRequest& request, Context context, const StageEnv&) {
  return push_stage(std::move(context), std::get<PushStage>(request.stage.node));
}

Context stage_recall(const StageRequest& request, Context context, const StageEnv&) {
  // "| $.", "| $.N", "| $.name" arrive as a value stage of one recall.
  if (const auto* value = std::get_if<ExprStage>(&request.stage.node))
    return recall_stage(std::move(context), RecallStage{std::get<ExprRecall>(value->expr.node).ref});
  return recall_stage(std::move(context), std::get<RecallStage>(request.stage.node));
}

Context stage_expression(const StageRequest& request, Context context, const StageEnv& env) {
  return expr_stage_stream(std::move(context), std::get<ExprStage>(request.stage.node).expr, env);
}

Context stage_record_command(const StageRequest& request, Context context, const StageEnv& env) {
  return record_command_stage(std::move(context), request.call->args, env);
}

Context stage_shell(const StageRequest& request, Context context, const StageEnv& env) {
  // Asked at every dispatch: an environment can grant the shell for one run only.
  if (!shell_allowed()) {
    record_source_error("the sh(...) command runs external commands; pass --allow-shell");
    return {};
  }
  return shell_stage(*request.call, std::move(context), env);
}

Context stage_select(const StageRequest& request, Context context, const StageEnv& env) {
  const StepFilter& predicate = std::get<SelectStage>(request.stage.node).predicate;
  if (const auto* condition = std::get_if<StepFilterExpr>(&predicate.node)) {
    // A condition selects as a filter does; the built stage lives for this call.
    const Push filter{FilterStage{condition->predicate.clone()}};
    return dispatch_command(filter, std::move(context), env);
  }
  // A position or a range over the whole context; what falls outside is dropped.
  const PositionWindow window = position_window(context.size(), predicate);
  context.erase(context.begin() + static_cast<std::ptrdiff_t>(window.end), context.end());
  context.erase(context.begin(), context.begin() + static_cast<std::ptrdiff_t>(window.begin));
  return context;
}

// The loop's ceiling: the run's quantifier bound, else the source's hint.
std::uint64_t repeat_ceiling(const Adapter& source) {
  if (std::optional<std::uint64_t> bound = read_quantifier_bound()) return *bound;
  return source.quantifier_hint();
}

Context stage_repeat(const StageRequest& request, Context context, const StageEnv& env) {
  const RepeatStage& stage = std::get<RepeatStage>(request.stage.node);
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

Context stage_keyed(const StageRequest& request, Context context, const StageEnv& env) {
  return keyed_commands(*request.call, std::move(context), env, request.fused_count, request.keeps_members);
}

// "jaccard" runs its prepared call as an aggregate command too.
constexpr StageHandler aggregate_commands = &on_call<&apply_aggregate_command>;

// ---------------------------------------------------------------- the rows

// What a row is tested against: the stage's kind and, for a call, its name.
struct StageKey {
  PushKind kind = PushKind::Cmd;
  std::string_view name;  // the call's; empty for the other kinds
  ContextShape shape;
};

using StageTest = bool (*)(const StageKey& key) noexcept;

// A call before its handler runs: the call the handler is given instead.
using CallPrepare = Call (*)(const Call& call, const Context& context, const StageEnv& env);

// The command names a row takes, at most five.
struct NameList {
  std::array<std::string_view, 5> items{};
  std::size_t count = 0;

  constexpr NameList() = default;
  constexpr NameList(std::initializer_list<std::string_view> names) {  // NOLINT: written as a braced list in a row
    for (std::string_view name : names) items[count++] = name;
  }
  constexpr std::span<const std::string_view> all() const { return {items.data(), count}; }
};

struct StageRow {
  std::string_view name;           // the route's own, one per row
  std::string_view word;           // the route's word in messages
  PushKind kind = PushKind::Cmd;   // the push kind it answers to
  NameList names{};                // a call row: the names it takes; none: every name
  StageTest test = nullptr;        // and what the key must pass besides
  StageHandler handler = nullptr;  // none: refused as not yet supported
  CallPrepare prepare = nullptr;   // a call rewritten before the handler runs
};

bool names_an_environment(const StageKey& key) noexcept { return split_prefixed_name(key.name).has_value(); }
bool names_a_paired_measure(const StageKey& key) noexcept { return builtin_is_paired_measure(key.name); }
bool names_a_keyed_builtin(const StageKey& key) noexcept { return builtin_is_keyed(key.name); }
// Over values only, "#" is the stage built-in it also is.
bool over_a_node_capsa(const StageKey& key) noexcept { return key.shape.has_node_capsa; }
bool names_a_stage_builtin(const StageKey& key) noexcept {
  return builtin_is_pipeline_stage(key.name) && !is_one_of(key.name, {"csv", "table", "number", "ngrams", "pretty"});
}

using K = PushKind;

// A stage takes the first row of its kind that holds its name and passes its
// test; the last row of each kind takes every stage left.
constexpr StageRow stage_rows[] = {
    // By stage kind.
    {.name = "push", .word = "push", .kind = K::Push, .handler = &stage_push},
    {.name = "subcontext",
     .word = "subcontext",
     .kind = K::Subcontext,
     .handler = &on_node<SubcontextStage, &subcontext_stage>},
    {.name = "expr-stream", .word = "expr", .kind = K::Expr, .handler = &stage_expression},
    {.name = "expr-push",
     .word = "expr-push",
     .kind = K::ExprPush,
     .handler = &on_node<ExprPushStage, &expression_push_stage>},
    // Over an empty context the operand is not evaluated.
    {.name = "agg-push", .word = "agg-push", .kind = K::AggPush, .handler = &on_node<AggPushStage, &agg_push_stage>},
    {.name = "agg-record",
     .word = "agg-record",
     .kind = K::AggRecord,
     .handler = &on_node<AggRecordStage, &aggregate_record_stage>},
    {.name = "agg-recall",
     .word = "agg-recall",
     .kind = K::AggRecall,
     .handler = &on_node<AggRecallStage, &aggregate_recall_stage>},
    {.name = "select", .word = "select", .kind = K::Select, .handler = &stage_select},
    {.name = "filter", .word = "filter", .kind = K::Filter, .handler = &on_node<FilterStage, &filter_stage>},
    {.name = "recall", .word = "recall", .kind = K::Recall, .handler = &stage_recall},
    {.name = "record-with",
     .word = "record-with",
     .kind = K::RecordWith,
     .handler = &on_node<RecordWithStage, &record_with_stage>},
    {.name = "record-push",
     .word = "record-push",
     .kind = K::RecordPush,
     .handler = &on_node<RecordPushStage, &record_push_stage>},
    {.name = "spread", .word = "spread", .kind = K::Spread, .handler = &on_node<SpreadStage, &spread_stage>},
    {.name = "fields-push", .word = "fields-push", .kind = K::FieldsPush, .handler = &on_context<&fields_push_stage>},
    {.name = "nav", .word = "nav", .kind = K::Nav, .handler = &on_node<NavStage, &nav_stage>},
    {.name = "append", .word = "append", .kind = K::Append, .handler = &on_node<AppendStage, &append_stage>},
    {.name = "append-list",
     .word = "append",
     .kind = K::AppendFields,
     .handler = &on_node<AppendFieldsStage, &list_append_stage>},
    {.name = "map", .word = "map", .kind = K::Map, .handler = &on_node<MapStage, &map_stage>},
    {.name = "repeat", .word = "repeat", .kind = K::Repeat, .handler = &stage_repeat},

    // After "@|", by command name; a prefix wins over the built-in the rest names.
    {.name = "environment-context",
     .word = "environment command over the context",
     .kind = K::Agg,
     .test = &names_an_environment,
     .handler = &on_call<&aggregate_environment_command>},
    {.name = "context-shift",
     .word = "shift",
     .kind = K::Agg,
     .names = {"shift"},
     .handler = &on_call<&shift_command>},
    {.name = "context-window",
     .word = "window",
     .kind = K::Agg,
     .names = {"window"},
     .handler = &on_call<&window_command>},
    {.name = "context-zscore",
     .word = "zscore",
     .kind = K::Agg,
     .names = {"zscore"},
     .handler = &on_call<&zscore_command>},
    {.name = "context-outline",
     .word = "outline",
     .kind = K::Agg,
     .names = {"number", "outline"},
     .handler = &on_call<&number_outline_command>},
    {.name = "ungroup",
     .word = "ungroup",
     .kind = K::Agg,
     .names = {"ungroup"},
     .handler = &on_context<&ungroup_stream>},
    {.name = "context-timeline",
     .word = "timeline",
     .kind = K::Agg,
     .names = {"timeline"},
     .handler = &on_call<&timeline_command>},
    {.name = "context-measure",
     .word = "measure over the context",
     .kind = K::Agg,
     .test = &names_a_paired_measure,
     .handler = &on_call<&context_measure_command>},
    {.name = "keyed-commands",
     .word = "keyed command",
     .kind = K::Agg,
     .test = &names_a_keyed_builtin,
     .handler = &stage_keyed},
    {.name = "sort-commands",
     .word = "ordering command",
     .kind = K::Agg,
     .names = {"sort", "last", "first", "unique", "reverse"},
     .handler = &on_call<&sort_commands>},
    // Its operands are evaluated once, then it runs as an aggregate command.
    {.name = "jaccard",
     .word = "jaccard",
     .kind = K::Agg,
     .names = {"jaccard"},
     .handler = aggregate_commands,
     .prepare = &jaccard_operands},
    {.name = "aggregate-command", .word = "aggregate command", .kind = K::Agg, .handler = aggregate_commands},

    // After "|", by command name.
    {.name = "render-xml", .word = "xml", .kind = K::Cmd, .names = {"xml"}, .handler = &on_call<&xml_stage>},
    {.name = "render-document",
     .word = "document renderer",
     .kind = K::Cmd,
     .names = {"html", "gemsu", "conllu", "markdown"},
     .handler = &on_call<&document_render_stage>},
    {.name = "render-json",
     .word = "json",
     .kind = K::Cmd,
     .names = {"json", "jsonl"},
     .handler = &on_call<&json_stage>},
    {.name = "render-link", .word = "link", .kind = K::Cmd, .names = {"link"}, .handler = &on_call<&link_stage>},
    {.name = "render-tulm", .word = "tulm", .kind = K::Cmd, .names = {"tulm"}, .handler = &on_call<&tulm_stage>},
    {.name = "environment-command",
     .word = "environment command",
     .kind = K::Cmd,
     .test = &names_an_environment,
     .handler = &on_call<&environment_command>},
    // Still subject to the run's shell permission.
    {.name = "shell", .word = "sh", .kind = K::Cmd, .names = {"sh"}, .handler = &stage_shell},
    {.name = "record-command",
     .word = "record",
     .kind = K::Cmd,
     .names = {"rec", "record"},
     .handler = &stage_record_command},
    {.name = "default-command",
     .word = "default",
     .kind = K::Cmd,
     .names = {"default"},
     .handler = &on_call<&default_stage>},
    {.name = "keyed-per-capsa",
     .word = "keyed command per capsa",
     .kind = K::Cmd,
     .test = &names_a_keyed_builtin,
     .handler = &on_call<&keyed_stage>},
    {.name = "measure-per-capsa",
     .word = "measure per capsa",
     .kind = K::Cmd,
     .test = &names_a_paired_measure,
     .handler = &on_call<&measure_stage>},
    {.name = "table-reading",
     .word = "table reading",
     .kind = K::Cmd,
     .names = {"#"},
     .test = &over_a_node_capsa,
     .handler = &on_call<&table_reading_stage>},
    // A stage built-in over each capsa's own values.
    {.name = "aggregate-per-capsa",
     .word = "aggregate per capsa",
     .kind = K::Cmd,
     .test = &names_a_stage_builtin,
     .handler = &on_call<&apply_aggregate_to_topic>},
    {.name = "builtin-per-capsa",
     .word = "built-in per capsa",
     .kind = K::Cmd,
     .handler = &on_call<&apply_builtin_per_capsa>},
};

constexpr std::size_t row_count = std::size(stage_rows);
constexpr std::size_t kind_count = static_cast<std::size_t>(PushKind::Repeat) + 1;  // the last kind

// Every kind ends in a row that takes every stage, so routing always finds one.
constexpr bool every_kind_has_a_last_row() {
  for (std::size_t kind = 0; kind < kind_count; ++kind) {
    const StageRow* last = nullptr;
    for (const StageRow& row : stage_rows)
      if (static_cast<std::size_t>(row.kind) == kind) last = &row;
    if (last == nullptr || last->names.count != 0 || last->test != nullptr) return false;
  }
  return true;
}

constexpr bool route_names_are_distinct() {
  for (std::size_t i = 0; i < row_count; ++i)
    for (std::size_t j = i + 1; j < row_count; ++j)
      if (stage_rows[i].name == stage_rows[j].name) return false;
  return true;
}

static_assert(row_count <= 256, "a route is one byte");
static_assert(every_kind_has_a_last_row(), "a kind without a row that takes every stage");
static_assert(route_names_are_distinct(), "two routes of one name");

bool row_takes(const StageRow& row, const StageKey& key) noexcept {
  if (row.kind != key.kind) return false;
  if (row.names.count != 0 && !is_one_of(key.name, row.names.all())) return false;
  return row.test == nullptr || row.test(key);
}

StageRoute first_row_taking(const StageKey& key) noexcept {
  for (std::size_t row = 0; row < row_count; ++row)
    if (row_takes(stage_rows[row], key)) return StageRoute{static_cast<std::uint8_t>(row)};
  return StageRoute{static_cast<std::uint8_t>(row_count - 1)};  // not reached: see the checks above
}

const StageRow& route_row(StageRoute route) noexcept { return stage_rows[route.row]; }

}  // namespace

StageRoute route_command(PushKind kind, std::string_view name, ContextShape shape) noexcept {
  return first_row_taking(StageKey{kind == PushKind::Agg ? PushKind::Agg : PushKind::Cmd, name, shape});
}

StageRoute route_stage(const Push& stage, ContextShape shape) noexcept {
  const PushKind kind = stage.kind();
  if (kind == PushKind::Cmd || kind == PushKind::Agg) return route_command(kind, stage.call()->name, shape);
  // "| $.", "| $.N", "| $.name" arrive as a value stage of one recall.
  if (kind == PushKind::Expr && std::get<ExprStage>(stage.node).expr.kind() == ExprKind::Recall)
    return first_row_taking(StageKey{PushKind::Recall, {}, shape});
  return first_row_taking(StageKey{kind, {}, shape});
}

std::string_view route_name(StageRoute route) noexcept { return route_row(route).name; }

std::string_view route_word(StageRoute route) noexcept { return route_row(route).word; }

Context run_route(StageRoute route, const StageRequest& request, Context context, const StageEnv& env) {
  const StageRow& row = route_row(route);
  const StageHandler handler = row.handler != nullptr ? row.handler : &refuse_unbuilt_stage;
  if (row.prepare == nullptr || request.call == nullptr) return handler(request, std::move(context), env);
  const Call prepared = row.prepare(*request.call, context, env);
  return handler(StageRequest{request.stage, &prepared, request.fused_count, request.keeps_members}, std::move(context),
                 env);
}

bool fuses_with_next(const Push& stage, const Push& next) noexcept {
  if (stage.kind() != PushKind::Agg || stage.call()->name != "group") return false;
  return next.kind() == PushKind::Cmd && next.call()->name == "count" && next.call()->args.empty();
}

bool counts_into_next(const Push& stage, const Push& next) noexcept {
  if (stage.kind() != PushKind::Agg || stage.call()->name != "group") return false;
  const auto* push = std::get_if<ExprPushStage>(&next.node);
  if (push == nullptr || push->expr.kind() != ExprKind::Piped) return false;
  // ".name(count)": the bare word runs on the seed, the group's member list.
  const auto& piped = std::get<ExprPiped>(push->expr.node);
  if (piped.input == nullptr || piped.input->kind() != ExprKind::Seed || piped.stages.size() != 1) return false;
  const Push& count = piped.stages.front();
  return count.kind() == PushKind::Cmd && count.call()->name == "count" && count.call()->args.empty();
}

}  // namespace nilvo
