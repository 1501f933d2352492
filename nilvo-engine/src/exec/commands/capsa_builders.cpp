#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"

#include "nilvo-base/src/value/equality_hash.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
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
  std::vector<NodeSet> item_nodes = parts_at_positions(nodes, first, values.size());
  std::vector<Capsa> capsae;
  capsae.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    capsae.push_back(capsa_of_bindings(bindings, anchor, std::move(values[i]), std::move(item_nodes[i])));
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

namespace {

// Inputs up to this many are scanned for each result, and so are any inputs
// for a few results (a "max" has one); past both one index of first
// occurrences answers each result in one lookup.
constexpr std::size_t scanned_inputs = 32;
constexpr std::size_t scanned_results = 4;

using InputRef = std::reference_wrapper<const Value>;

struct InputRefHash {
  ValueEqualityHash hash;
  std::size_t operator()(InputRef value) const noexcept { return hash(value.get()); }
};

struct InputRefEqual {
  bool operator()(InputRef a, InputRef b) const { return values_equal(a.get(), b.get()); }
};

// The position of the first input equal to each result, when there is one.
class FirstInputs {
 public:
  FirstInputs(std::span<const Value> inputs, std::size_t results)
      : inputs_(inputs), scanned_(inputs.size() <= scanned_inputs || results <= scanned_results) {
    if (scanned_) return;
    index_.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) index_.try_emplace(std::cref(inputs[i]), i);
  }

  std::optional<std::size_t> find(const Value& result) const {
    if (scanned_) {
      for (std::size_t i = 0; i < inputs_.size(); ++i)
        if (values_equal(inputs_[i], result)) return i;
      return std::nullopt;
    }
    const auto at = index_.find(std::cref(result));
    if (at == index_.end()) return std::nullopt;
    return at->second;
  }

 private:
  std::span<const Value> inputs_;
  bool scanned_ = true;
  std::unordered_map<InputRef, std::size_t, InputRefHash, InputRefEqual> index_;
};

}  // namespace

std::vector<Capsa> capsae_of_aggregate_results(std::vector<Value> results, std::span<const Value> inputs,
                                               std::span<const NodeSample> input_samples,
                                               const NodeSample& default_nodes,
                                               const std::vector<Register>& registers, NodeId anchor) {
  // One sample per input: a shorter list would hand results the whole
  // context's sample without a word.
  if (inputs.size() != input_samples.size())
    throw std::logic_error("an aggregate paired " + std::to_string(inputs.size()) + " inputs with " +
                           std::to_string(input_samples.size()) + " samples");
  return capsae_of_sampled_aggregate_results(
      std::move(results), inputs, [&](std::size_t at) { return input_samples[at]; }, default_nodes, registers,
      anchor);
}

std::vector<Capsa> capsae_of_sampled_aggregate_results(std::vector<Value> results, std::span<const Value> inputs,
                                                       const std::function<NodeSample(std::size_t)>& input_sample,
                                                       const NodeSample& default_nodes,
                                                       const std::vector<Register>& registers, NodeId anchor) {
  std::vector<Capsa> capsae;
  capsae.reserve(results.size());
  const FirstInputs first(inputs, results.size());
  for (Value& result : results) {
    const std::optional<std::size_t> at = first.find(result);
    Capsa capsa = new_capsa(anchor, std::move(result));
    capsa.registers = registers;
    capsa.nodes = node_set_of_sample(at ? input_sample(*at) : default_nodes);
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
  // The members listed as a gathered context is, with the group's own registers.
  TopicAndNodes list = members_as_list(group.members, source);
  NodeId anchor = source.root();
  if (!group.members.nodes().empty()) anchor = group.members.nodes().front();
  else if (!group.members.empty()) anchor = group.members.capsae().front().anchor;
  Capsa capsa = new_capsa(anchor, std::move(list.topic));
  capsa.nodes = std::move(list.nodes);
  capsa.registers = registers_of_entries(std::move(group.registers), capsa.anchor);
  capsa.piped = std::move(group.members);
  return capsa;
}

TopicAndNodes split_capsa(Capsa capsa) { return TopicAndNodes{std::move(capsa.topic), std::move(capsa.nodes)}; }

}  // namespace nilvo
