#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"

#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace nilvo {

CapsaBindings bindings_of_scope(const OperandScope* scope, std::span<const BoundNode> bound) {
  CapsaBindings bindings;
  bindings.bound = bound;
  if (scope == nullptr) return bindings;
  bindings.registers = scope->registers;
  bindings.captures = scope->numbered_captures;
  bindings.named_captures = scope->named_captures;
  bindings.marks = scope->marks;
  bindings.edges = scope->edges;
  return bindings;
}

Capsa capsa_of_bindings(const CapsaBindings& bindings, NodeId anchor, std::optional<Value> topic, NodeSet nodes) {
  Capsa capsa;
  capsa.registers.assign(bindings.registers.begin(), bindings.registers.end());
  capsa.captures.assign(bindings.captures.begin(), bindings.captures.end());
  capsa.named_captures.assign(bindings.named_captures.begin(), bindings.named_captures.end());
  capsa.marks.assign(bindings.marks.begin(), bindings.marks.end());
  capsa.bound.assign(bindings.bound.begin(), bindings.bound.end());
  capsa.edges.assign(bindings.edges.begin(), bindings.edges.end());
  capsa.topic = std::move(topic);
  capsa.anchor = anchor;
  capsa.nodes = std::move(nodes);
  return capsa;
}

std::vector<Capsa> capsae_of_values(std::vector<Value> values, const CapsaBindings& bindings, NodeId anchor,
                                    const NodeSet& nodes) {
  std::vector<Capsa> capsae;
  capsae.reserve(values.size());
  for (Value& value : values) capsae.push_back(capsa_of_bindings(bindings, anchor, std::move(value), nodes));
  return capsae;
}

std::vector<Capsa> capsae_of_part_positions(std::vector<Value> values, const CapsaBindings& bindings,
                                            NodeId anchor, const NodeSet& nodes, std::uint64_t first) {
  std::vector<Capsa> capsae;
  capsae.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    capsae.push_back(
        capsa_of_bindings(bindings, anchor, std::move(values[i]), part_at_position(nodes, first + i)));
  }
  return capsae;
}

std::vector<Capsa> capsae_of_nodes(std::span<const NodeId> nodes, const CapsaBindings& bindings,
                                   const Adapter& source, const std::optional<Projection>& projection) {
  std::vector<Capsa> capsae;
  capsae.reserve(nodes.size());
  const std::uint32_t ordinal = current_stage_ordinal();
  for (const NodeId node : nodes) {
    std::optional<Value> topic;
    if (projection) topic = eval_projection(source, node, *projection);
    capsae.push_back(capsa_of_bindings(bindings, node, std::move(topic), node_set_of_node(node, ordinal)));
  }
  return capsae;
}

std::vector<Capsa> copies_per_value(std::vector<Value> values, const Capsa& from, const NodeSample& collected) {
  std::vector<Capsa> copies;
  copies.reserve(values.size());
  for (Value& value : values) {
    Capsa copy;
    copy.registers = from.registers;
    copy.nodes = node_set_of_sample(collected);
    copy.piped = from.piped;
    copy.captures = from.captures;
    copy.named_captures = from.named_captures;
    copy.marks = from.marks;
    copy.bound = from.bound;
    copy.edges = from.edges;
    copy.topic = std::move(value);
    copy.anchor = from.anchor;
    copies.push_back(std::move(copy));
  }
  return copies;
}

std::vector<Capsa> capsae_of_command_results(std::vector<Value> values, const std::vector<Register>& registers,
                                             const NodeSample& sample, NodeId anchor) {
  std::vector<Capsa> capsae;
  capsae.reserve(values.size());
  for (Value& value : values) {
    Capsa capsa = new_capsa(anchor, std::move(value));
    capsa.registers = registers;
    capsa.nodes = node_set_of_sample(sample);
    capsae.push_back(std::move(capsa));
  }
  return capsae;
}

std::vector<Capsa> capsae_of_aggregate_results(std::vector<Value> results, std::span<const Value> inputs,
                                               std::span<const NodeSample> input_samples,
                                               const NodeSample& default_nodes,
                                               const std::vector<Register>& registers, NodeId anchor) {
  std::vector<Capsa> capsae;
  capsae.reserve(results.size());
  const std::size_t paired = std::min(inputs.size(), input_samples.size());
  for (Value& result : results) {
    const NodeSample* sample = &default_nodes;
    for (std::size_t i = 0; i < paired; ++i) {
      if (values_equal(inputs[i], result)) {
        sample = &input_samples[i];
        break;
      }
    }
    Capsa capsa = new_capsa(anchor, std::move(result));
    capsa.registers = registers;
    capsa.nodes = node_set_of_sample(*sample);
    capsae.push_back(std::move(capsa));
  }
  return capsae;
}

std::vector<Register> registers_of_entries(std::vector<RegisterEntry> entries, NodeId anchor) {
  const std::uint32_t command = current_stage_ordinal();
  std::vector<Register> registers;
  registers.reserve(entries.size());
  for (RegisterEntry& entry : entries) {
    registers.push_back(Register{std::move(entry.nodes), std::move(entry.name), std::move(entry.value), anchor, command});
  }
  return registers;
}

Capsa capsa_of_group(CapsaGroup group, const Adapter& source) {
  // The members gathered as a context is, then the group's own registers.
  Capsa capsa = gather_context(group.members, source);
  capsa.registers = registers_of_entries(std::move(group.registers), capsa.anchor);
  capsa.piped = std::move(group.members);
  return capsa;
}

TopicAndNodes split_capsa(Capsa capsa) { return TopicAndNodes{std::move(capsa.topic), std::move(capsa.nodes)}; }

}  // namespace nilvo
