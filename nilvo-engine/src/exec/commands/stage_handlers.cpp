/*
 * Maps a route to the function that runs its stage. The table starts out filled with a refusal,
 * then the routes that have a body get a small adapter of their own. An adapter takes from the
 * request what its body needs, be it the syntax node, the call or the call's arguments, and moves
 * the context on into it. The route has to fit the request, since an adapter goes by its route
 * alone.
 */
#include "nilvo-engine/src/exec/commands/stage_handlers.hpp"

#include "nilvo-engine/src/exec/commands/builtin_per_capsa.hpp"
#include "nilvo-engine/src/exec/commands/expr_streams.hpp"
#include "nilvo-engine/src/exec/commands/record_stages.hpp"
#include "nilvo-engine/src/exec/commands/register_stages.hpp"
#include "nilvo-engine/src/exec/commands/render_stages.hpp"
#include "nilvo-engine/src/exec/commands/shell_default_stages.hpp"
#include "nilvo-engine/src/exec/commands/table_reading_stage.hpp"
#include "nilvo-engine/src/exec/commands/topic_stages.hpp"
#include "nilvo-engine/src/exec/run/context.hpp"

#include <array>
#include <string>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

// The handlers of later work: the stage is refused by name and the run fails.
Context not_yet_supported(const StageRequest& request, Context, const StageEnv&) {
  // A stage that carries a call is named by its command, any other by the word for its kind. The
  // incoming context is dropped either way.
  if (request.call != nullptr) record_source_error("not yet supported: the '" + request.call->name + "' command");
  else record_source_error("not yet supported: the '" + std::string(kind_word(request.stage.kind())) + "' stage");
  return {};
}

template <class Stage>
const Stage& stage_of(const StageRequest& request) {
  // The node must hold exactly this stage type; std::get throws std::bad_variant_access for any
  // other.
  return std::get<Stage>(request.stage.node);
}

Context filter(const StageRequest& r, Context context, const StageEnv& env) {
  return filter_stage(std::move(context), stage_of<FilterStage>(r), env);
}
Context expression_push(const StageRequest& r, Context context, const StageEnv& env) {
  return expression_push_stage(std::move(context), stage_of<ExprPushStage>(r), env);
}
Context subcontext(const StageRequest& r, Context context, const StageEnv& env) {
  return subcontext_stage(std::move(context), stage_of<SubcontextStage>(r), env);
}
Context record_push(const StageRequest& r, Context context, const StageEnv& env) {
  return record_push_stage(std::move(context), stage_of<RecordPushStage>(r), env);
}
Context record_command(const StageRequest& r, Context context, const StageEnv& env) {
  // Reads the arguments through the call pointer without a null test, as the other call adapters
  // do, so these routes need a request whose call is set.
  return record_command_stage(std::move(context), r.call->args, env);
}
Context list_append(const StageRequest& r, Context context, const StageEnv& env) {
  return list_append_stage(std::move(context), stage_of<AppendFieldsStage>(r), env);
}
Context aggregate_push(const StageRequest& r, Context context, const StageEnv& env) {
  return agg_push_stage(std::move(context), stage_of<AggPushStage>(r), env);
}
Context push(const StageRequest& r, Context context, const StageEnv&) {
  return push_stage(std::move(context), stage_of<PushStage>(r));
}
Context fields_push(const StageRequest&, Context context, const StageEnv&) {
  return fields_push_stage(std::move(context));
}
Context recall(const StageRequest& r, Context context, const StageEnv&) {
  // "| $.", "| $.N", "| $.name" arrive as a value stage of one recall.
  if (const auto* value = std::get_if<ExprStage>(&r.stage.node))
    return recall_stage(std::move(context), RecallStage{std::get<ExprRecall>(value->expr.node).ref});
  // Both spellings end in the same body: the value form is wrapped in a temporary RecallStage
  // around its reference, while a real recall stage is passed as it stands. A value stage routed
  // here must hold a recall, or the inner std::get throws.
  return recall_stage(std::move(context), stage_of<RecallStage>(r));
}

Context shell(const StageRequest& r, Context context, const StageEnv& env) {
  // The run's shell permission is not consulted here, so it has to be settled before this handler
  // is called.
  return shell_stage(*r.call, std::move(context), env);
}
Context default_command(const StageRequest& r, Context context, const StageEnv& env) {
  return default_stage(*r.call, std::move(context), env);
}
Context builtin_per_capsa(const StageRequest& r, Context context, const StageEnv& env) {
  return apply_builtin_per_capsa(*r.call, std::move(context), env);
}
Context expression_stream(const StageRequest& r, Context context, const StageEnv& env) {
  // The body wants the bare expression, so the stage around it is peeled off here.
  return expr_stage_stream(std::move(context), stage_of<ExprStage>(r).expr, env);
}
Context table_reading(const StageRequest& r, Context context, const StageEnv& env) {
  return table_reading_stage(*r.call, std::move(context), env);
}
Context ungroup(const StageRequest&, Context context, const StageEnv&) { return ungroup_stream(std::move(context)); }

Context document_render(const StageRequest& r, Context context, const StageEnv& env) {
  return document_render_stage(*r.call, std::move(context), env);
}

using Table = std::array<StageHandler, stage_route_count>;

Table default_table() {
  Table table;
  // Filling comes first so that no slot is ever null: a route without a line below refuses its
  // stage instead of calling through an empty pointer.
  table.fill(&not_yet_supported);
  // The route's numeric value is its slot, so each route must stay below stage_route_count; the
  // array index is not range-checked.
  auto set = [&table](StageRoute route, StageHandler handler) { table[static_cast<std::size_t>(route)] = handler; };
  set(StageRoute::Filter, &filter);
  set(StageRoute::ExprPush, &expression_push);
  set(StageRoute::Subcontext, &subcontext);
  set(StageRoute::RecordPush, &record_push);
  set(StageRoute::RecordCommand, &record_command);
  set(StageRoute::AppendList, &list_append);
  set(StageRoute::AggPush, &aggregate_push);
  set(StageRoute::PushRegister, &push);
  set(StageRoute::FieldsPush, &fields_push);
  set(StageRoute::Recall, &recall);
  set(StageRoute::Shell, &shell);
  set(StageRoute::DefaultCommand, &default_command);
  set(StageRoute::BuiltinPerCapsa, &builtin_per_capsa);
  set(StageRoute::ExprStream, &expression_stream);
  set(StageRoute::Ungroup, &ungroup);
  set(StageRoute::TableReading, &table_reading);
  set(StageRoute::RenderDocument, &document_render);
  return table;
}

Table& handler_table() {
  // Built on the first call and kept for the life of the process, so a replaced handler stays in
  // force until another replacement.
  static Table handlers = default_table();
  return handlers;
}

}  // namespace

StageHandler stage_handler(StageRoute route) noexcept { return handler_table()[static_cast<std::size_t>(route)]; }

StageHandler replace_stage_handler(StageRoute route, StageHandler handler) noexcept {
  // Passing the returned handler back for the same route restores the earlier state.
  return std::exchange(handler_table()[static_cast<std::size_t>(route)], handler);
}

}  // namespace nilvo
