#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

const Value null_value;

const Value& topic_or_null(const Capsa& capsa) { return capsa.topic ? *capsa.topic : null_value; }

// Keeps [begin, end) of the context in place: the tail goes first, then the head.
void keep_stretch(Context& context, std::size_t begin, std::size_t end) {
  context.erase(context.begin() + static_cast<std::ptrdiff_t>(end), context.end());
  context.erase(context.begin(), context.begin() + static_cast<std::ptrdiff_t>(begin));
}

// "first" and "last": the stretch the argument names, else the one capsa at
// that end.
IndexStretch window_stretch(const Call& call, std::size_t size, bool from_end) {
  const CommandArg* arg = call.args.empty() ? nullptr : &call.args.front();
  if (std::optional<IndexStretch> stretch = index_range_bounds(arg, size, from_end)) return *stretch;
  if (size == 0) return IndexStretch{};
  return from_end ? IndexStretch{size - 1, size} : IndexStretch{0, 1};
}

// The first capsa of each key survives, in first-seen order, moved down over
// the dropped ones in place; the later ones only add their nodes to its
// sample, in input order. Node capsae are told apart by their node, the
// others by the sort key of their topic.
void keep_unique(Context& context, const std::vector<bool>& was_node, const UnitResolver& units) {
  // joins[i]: the capsa that capsa i joins, itself when it is the first of its key.
  std::vector<std::size_t> joins(context.size());
  std::vector<std::size_t> valued;
  std::unordered_map<NodeId, std::size_t> by_node;
  for (std::size_t i = 0; i < context.size(); ++i) {
    if (was_node[i]) joins[i] = by_node.try_emplace(context[i].anchor, i).first->second;
    else valued.push_back(i);
  }
  const std::vector<std::size_t> first = first_equal_positions(
      valued.size(), [&](std::size_t k) -> const Value& { return topic_or_null(context[valued[k]]); }, units);
  for (std::size_t k = 0; k < valued.size(); ++k) joins[valued[k]] = valued[first[k]];
  for (std::size_t i = 0; i < context.size(); ++i)
    if (joins[i] != i) context[joins[i]].nodes.sample.merge(context[i].nodes.sample);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < context.size(); ++i) {
    if (joins[i] != i) continue;
    if (kept != i) context[kept] = std::move(context[i]);
    ++kept;
  }
  context.erase(context.begin() + static_cast<std::ptrdiff_t>(kept), context.end());
}

// Sorts the context stably by its topics, the capsae moved into order in place.
void sort_context(Context& context, const Call& call, const UnitResolver& units) {
  std::vector<std::size_t> order = sort_positions(
      call, context.size(), [&](std::size_t i) -> const Value& { return topic_or_null(context[i]); }, units, 0,
      context.size());
  move_into_order(context, std::move(order));
}

// A capsa of the input pass, as `ordering_key_stage` leaves it: a node
// capsa's label as its topic and that node alone, at the stage's ordinal.
void take_ordering_key(Capsa& capsa, const Adapter& source, std::uint32_t ordinal) {
  if (capsa.topic) return;
  capsa.topic = capsa_value(capsa, source);
  capsa.nodes = node_set_of_node(capsa.anchor, ordinal);
}

}  // namespace

void ordering_key_stage(Context& context, const Adapter& source) {
  const std::uint32_t ordinal = current_stage_ordinal();
  for (Capsa& capsa : context) take_ordering_key(capsa, source, ordinal);
}

Context sort_commands(const Call& call, Context context, const StageEnv& env) {
  std::vector<bool> was_node;
  if (call.name == "unique") {
    was_node.reserve(context.size());
    for (const Capsa& capsa : context) was_node.push_back(!capsa.topic.has_value());
  }
  ordering_key_stage(context, *env.source);
  const literal_parser units(*env.source);
  if (call.name == "first" || call.name == "last") {
    const IndexStretch stretch = window_stretch(call, context.size(), call.name == "last");
    keep_stretch(context, stretch.begin, stretch.end);
  } else if (call.name == "reverse") {
    std::reverse(context.begin(), context.end());
  } else if (call.name == "unique") {
    keep_unique(context, was_node, units);
  } else if (call.name == "sort") {
    sort_context(context, call, units);
  }
  return context;
}

Context ordered_over_ends(const Call& call, const StepFilter* window, WalkEnds ends, const StageEnv& env) {
  const Adapter& source = *env.source;
  const std::size_t count = ends.nodes.size();
  read_end_topics(ends, source);
  // Every end as the input pass leaves the walk's capsa: a projected one keeps
  // its value sampled at the walk's ordinal, a node takes its label at this stage's.
  const std::uint32_t ordinal = ends.projected ? ends.ordinal : current_stage_ordinal();
  if (!ends.projected) {
    ends.topics.reserve(count);
    for (const NodeId node : ends.nodes) ends.topics.push_back(node_label_value(source, node));
  }
  const literal_parser units(source);
  std::vector<std::size_t> kept;
  if (call.name == "sort") {
    const PositionWindow places = window != nullptr ? position_window(count, *window) : PositionWindow{0, count};
    kept = sort_positions(call, count, [&](std::size_t i) -> const Value& { return ends.topics[i]; }, units,
                          places.begin, places.end);
  } else if (call.name == "first" || call.name == "last") {
    const IndexStretch stretch = window_stretch(call, count, call.name == "last");
    for (std::size_t at = stretch.begin; at < stretch.end; ++at) kept.push_back(at);
  } else {
    kept.reserve(count);
    for (std::size_t at = 0; at < count; ++at) kept.push_back(call.name == "reverse" ? count - 1 - at : at);
  }
  Context context;
  context.reserve(kept.size());
  for (const std::size_t at : kept) context.push_back(end_capsa(ends.nodes[at], std::move(ends.topics[at]), ordinal));
  // The walk's ends are distinct nodes, so only projected values can repeat.
  if (call.name == "unique" && ends.projected)
    keep_unique(context, std::vector<bool>(context.size(), false), units);
  return context;
}

}  // namespace nilvo
