#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"

#include <algorithm>
#include <optional>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

bool is_route(const Push& stage, std::string_view name) noexcept {
  // Only a "|" row tests the context's shape, so an "@|" stage routes alike over any context.
  return route_name(route_stage(stage, ContextShape{})) == name;
}

const StepFilter* positional_select(const Push& stage) noexcept {
  const auto* select = std::get_if<SelectStage>(&stage.node);
  if (select == nullptr || std::holds_alternative<StepFilterExpr>(select->predicate.node)) return nullptr;
  return &select->predicate;
}

}  // namespace

std::size_t stages_over_ends(std::span<const Push> stages, std::size_t splice) {
  if (stages.empty() || stages.front().kind() != PushKind::Agg) return 0;
  const Push& first = stages.front();
  const Call& call = *first.call();
  // The pair fuses unless the pipeline is run in two slices between them.
  if (stages.size() >= 2 && fuses_with_next(first, stages[1]) && splice != 1) return reads_arrivals(first) ? 0 : 2;
  if (is_route(first, "aggregate-command")) return aggregate_reads_ends(call) ? 1 : 0;
  // Members go on to later stages, so none of those may read the arrivals they lack.
  if (call.name == "group" && is_route(first, "keyed-commands")) {
    if (uses_peer_registers(first) || std::any_of(stages.begin(), stages.end(), reads_arrivals)) return 0;
    return stages.size() >= 2 && counts_into_next(first, stages[1]) && splice != 1 ? 2 : 1;
  }
  // The ordered ends go on as the walk's capsae, which lack their arrivals.
  if (is_route(first, "sort-commands")) {
    if (std::any_of(stages.begin(), stages.end(), reads_arrivals)) return 0;
    return call.name == "sort" && stages.size() >= 2 && positional_select(stages[1]) != nullptr && splice != 1 ? 2 : 1;
  }
  if (call.name != "sort_by" || !is_route(first, "keyed-commands")) return 0;
  // The keys see the scope an end's capsa would give, but for its arrivals and
  // its peers; the ordered ends go on as the walk's capsae, which lack their arrivals.
  if (uses_peer_registers(first) || std::any_of(stages.begin(), stages.end(), reads_arrivals)) return 0;
  return stages.size() >= 2 && positional_select(stages[1]) != nullptr && splice != 1 ? 2 : 1;
}

void read_end_topics(WalkEnds& ends, const Adapter& source) {
  if (ends.unread == nullptr) return;
  ends.topics.reserve(ends.nodes.size());
  for (NodeId node : ends.nodes) ends.topics.push_back(viewed_projection(source, node, *ends.unread));
  ends.unread = nullptr;
}

Context run_stages_over_ends(std::span<const Push> stages, std::size_t count, bool top_level, WalkEnds ends,
                             const StageEnv& env) {
  if (top_level) set_stage_ordinal(0, 0);
  const Push& first = stages.front();
  if (count == 1 && first.call()->name != "group") {
    if (std::optional<Context> folded = measure_over_end_values(*first.call(), ends, *env.source)) return *folded;
  }
  // The keyed sort reads the values it needs itself.
  const bool keyed_sort = first.call()->name == "sort_by";
  // The second stage is read only when the run holds one.
  const bool counted = count == 2 && counts_into_next(first, stages[1]);
  const bool fused = count == 2 && fuses_with_next(first, stages[1]);
  if ((count == 1 && !keyed_sort) || fused || counted) read_end_topics(ends, *env.source);
  // A fused pair goes to the group's handler undispatched: no hint, and the count takes no ordinal.
  if (fused) return group_count_over_ends(*first.call(), std::move(ends), env);
  // The hint the dispatcher gives the source before the stage.
  const std::vector<std::string> names = topic_property_names(first);
  if (!names.empty()) env.source->prefetch_fields(ends.nodes, names);
  if (count == 1 && first.call()->name == "group") return group_over_ends(*first.call(), std::move(ends), env);
  if (counted) {
    Context context = group_counted_members_over_ends(*first.call(), std::move(ends), env);
    if (top_level) set_stage_ordinal(0, 1);
    push_group_counts(context, stages[1]);
    return context;
  }
  if (is_route(first, "sort-commands")) {
    Context context =
        ordered_over_ends(*first.call(), count == 2 ? positional_select(stages[1]) : nullptr, std::move(ends), env);
    if (top_level && count == 2) set_stage_ordinal(0, 1);
    return context;
  }
  if (count == 1 && !keyed_sort) return aggregate_over_ends(*first.call(), std::move(ends), *env.source);
  Context context =
      sorted_window_over_ends(*first.call(), count == 2 ? positional_select(stages[1]) : nullptr, std::move(ends), env);
  if (top_level && count == 2) set_stage_ordinal(0, 1);
  return context;
}

}  // namespace nilvo
