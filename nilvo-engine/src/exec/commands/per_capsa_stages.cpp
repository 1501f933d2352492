#include "nilvo-engine/src/exec/commands/stages.hpp"

#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// The items of one capsa: a node capsa its node's name (Null without one), a
// List its elements, any other value itself.
std::vector<Value> topic_items(Capsa& capsa, const Adapter& source) {
  if (!capsa.topic) return {capsa_value(capsa, source)};
  Value topic = std::move(*capsa.topic);
  capsa.topic.reset();
  if (topic.is(ValueTag::List)) return std::move(*value_into_list(std::move(topic)));
  std::vector<Value> items;
  items.push_back(std::move(topic));
  return items;
}

// The call without its first argument.
Call without_first_argument(const Call& call) {
  Call rest;
  rest.name = call.name;
  for (std::size_t i = 1; i < call.args.size(); ++i) rest.args.push_back(call.args[i].clone());
  return rest;
}

}  // namespace

void project_field_path(std::vector<Value>& items, std::span<const std::string> path) {
  for (const std::string& name : path) project_field(items, name);
}

Context apply_aggregate_to_topic(const Call& call, Context context, const StageEnv& env) {
  // The field path of a first argument such as ":price", read once.
  std::optional<std::vector<std::string>> path;
  if (!call.args.empty())
    if (const auto* expression = std::get_if<ExpressionArg>(&call.args.front().node))
      path = aggregate_field_path_of(expression->expr);
  const std::optional<Call> rest = path ? std::optional<Call>(without_first_argument(call)) : std::nullopt;
  const Call& handed = rest ? *rest : call;
  for (Capsa& capsa : context) {
    std::vector<Value> items = topic_items(capsa, *env.source);
    if (path) project_field_path(items, *path);
    std::vector<Value> answer = call_context_builtin(handed, std::move(items), *env.source);
    capsa.topic = answer.size() == 1 ? std::move(answer.front()) : list_value(std::move(answer));
    capsa.nodes.parts = nullptr;
    capsa.piped.clear();
  }
  return context;
}

Context keyed_stage(const Call& call, Context context, const StageEnv& env) {
  for (Capsa& capsa : context) {
    if (capsa.piped.empty()) continue;
    // One nested run of the keyed command over this capsa's members; held
    // members stay held, only their order changes.
    MemberList members = !capsa.piped.nodes().empty() && call.name != "group"
                             ? keyed_members(call, capsa.piped, env)
                             : MemberList(keyed_commands(call, capsa.piped.take(), env, false));
    capsa.piped.clear();
    TopicAndNodes list = members_as_list(members, *env.source);
    capsa.topic = std::move(list.topic);
    capsa.nodes = std::move(list.nodes);
    capsa.piped = std::move(members);
  }
  return context;
}

Context measure_stage(const Call& call, Context context, const StageEnv& env) {
  for (Capsa& capsa : context) {
    const MemberList members = std::move(capsa.piped);
    capsa.piped.clear();
    capsa.topic = members.empty() ? Value() : evaluate_members_pair_measure(call, members, env);
    capsa.nodes.parts = nullptr;
  }
  return context;
}

Context map_item_capsae(std::vector<Value> items, std::vector<NodeSet> item_nodes, const Capsa& outer) {
  // One sample per item is the map stage's own doing; a mismatch is a fault
  // here, never data to drop quietly.
  if (items.size() != item_nodes.size())
    throw std::logic_error("the map stage paired " + std::to_string(items.size()) + " items with " +
                           std::to_string(item_nodes.size()) + " node sets");
  // Every list but the members, which stay with the outer capsa.
  const CapsaBindings lists{outer.registers, outer.captures, outer.named_captures,
                            outer.marks,     outer.bound,    outer.edges};
  Context inner;
  inner.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    inner.push_back(capsa_of_bindings(lists, outer.anchor, std::move(items[i]), std::move(item_nodes[i])));
  return inner;
}

Context map_stage(Context context, const MapStage& stage, const StageEnv& env) {
  for (Capsa& capsa : context) {
    if (!capsa.topic || capsa.topic->is_null()) {
      capsa.topic = Value();
      continue;
    }
    // The items and their samples: a List's elements (a shared List copied)
    // with the parts "0", "1", ...; any other topic one item with the whole
    // node set.
    const bool is_list = capsa.topic->is(ValueTag::List);
    std::vector<Value> items;
    std::vector<NodeSet> item_nodes;
    if (is_list) {
      items = std::move(*value_into_list(std::move(*capsa.topic)));
      item_nodes = parts_at_positions(capsa.nodes, 0, items.size());
    } else {
      items.push_back(std::move(*capsa.topic));
      item_nodes.push_back(capsa.nodes);
    }
    capsa.topic.reset();
    Context results = dispatch_command(*stage.stage, map_item_capsae(std::move(items), std::move(item_nodes), capsa), env);
    if (!is_list && results.size() == 1) {
      capsa.topic = results.front().topic ? std::move(*results.front().topic) : Value();
      capsa.nodes = std::move(results.front().nodes);
      continue;
    }
    List values;
    std::vector<NodeSet> sets;
    values.reserve(results.size());
    sets.reserve(results.size());
    for (Capsa& result : results) {
      values.push_back(result.topic ? std::move(*result.topic) : Value());
      sets.push_back(std::move(result.nodes));
    }
    capsa.topic = list_value(std::move(values));
    capsa.nodes = node_set_of_positions(std::move(sets));
  }
  return context;
}

}  // namespace nilvo
