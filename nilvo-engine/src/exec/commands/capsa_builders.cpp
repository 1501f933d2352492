#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"

#include "nilvo-engine/src/exec/steps/steps.hpp"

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

}  // namespace nilvo
