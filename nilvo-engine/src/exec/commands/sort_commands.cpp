#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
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
void keep_window(Context& context, const Call& call, bool from_end) {
  const CommandArg* arg = call.args.empty() ? nullptr : &call.args.front();
  if (std::optional<IndexStretch> stretch = index_range_bounds(arg, context.size(), from_end)) {
    keep_stretch(context, stretch->begin, stretch->end);
    return;
  }
  if (context.empty()) return;
  if (from_end) keep_stretch(context, context.size() - 1, context.size());
  else keep_stretch(context, 0, 1);
}

// The first capsa of each key survives, in first-seen order; the later ones
// only add their nodes to its sample. Node capsae are told apart by their
// node, the others by the sort key of their topic.
Context keep_unique(Context context, const std::vector<bool>& was_node, const UnitResolver& units) {
  std::unordered_map<NodeId, std::size_t> by_node;
  std::unordered_map<SortKey, std::size_t, SortKeyListHash, SortKeyListEqual> by_value;
  Context kept;
  kept.reserve(context.size());
  for (std::size_t i = 0; i < context.size(); ++i) {
    Capsa& capsa = context[i];
    std::pair<std::size_t, bool> place{kept.size(), true};
    if (was_node[i]) {
      const auto [at, fresh] = by_node.try_emplace(capsa.anchor, kept.size());
      place = {at->second, fresh};
    } else {
      const auto [at, fresh] = by_value.try_emplace(value_sort_key(topic_or_null(capsa), units), kept.size());
      place = {at->second, fresh};
    }
    if (place.second) kept.push_back(std::move(capsa));
    else kept[place.first].nodes.sample.merge(capsa.nodes.sample);
  }
  return kept;
}

// Every capsa's topic, moved out (after the input pass each has one).
std::vector<Value> take_topics(Context& context) {
  std::vector<Value> topics;
  topics.reserve(context.size());
  for (Capsa& capsa : context) topics.push_back(capsa.topic ? std::move(*capsa.topic) : Value());
  return topics;
}

// Sorts the context stably by its topics, each capsa taking its topic back.
void sort_context(Context& context, const Call& call, const UnitResolver& units) {
  std::vector<std::pair<std::size_t, Value>> sorted = sort_values(call, take_topics(context), units);
  Context reordered;
  reordered.reserve(context.size());
  for (auto& [position, topic] : sorted) {
    reordered.push_back(std::move(context[position]));
    reordered.back().topic = std::move(topic);
  }
  context = std::move(reordered);
}

}  // namespace

void ordering_key_stage(Context& context, const Adapter& source) {
  const std::uint32_t ordinal = current_stage_ordinal();
  for (Capsa& capsa : context) {
    if (capsa.topic) continue;
    capsa.topic = capsa_value(capsa, source);
    capsa.nodes = node_set_of_node(capsa.anchor, ordinal);
  }
}

Context sort_commands(const Call& call, Context context, const StageEnv& env) {
  std::vector<bool> was_node;
  if (call.name == "unique") {
    was_node.reserve(context.size());
    for (const Capsa& capsa : context) was_node.push_back(!capsa.topic.has_value());
  }
  ordering_key_stage(context, *env.source);
  const literal_parser units(*env.source);
  if (call.name == "first") {
    keep_window(context, call, false);
  } else if (call.name == "last") {
    keep_window(context, call, true);
  } else if (call.name == "reverse") {
    std::reverse(context.begin(), context.end());
  } else if (call.name == "unique") {
    context = keep_unique(std::move(context), was_node, units);
  } else if (call.name == "sort") {
    sort_context(context, call, units);
  }
  return context;
}

}  // namespace nilvo
