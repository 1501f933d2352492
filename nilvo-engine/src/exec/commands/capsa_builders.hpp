#pragma once

// The capsae evaluation results become. Made from values or nodes on behalf of
// an operand scope, each takes copies of the scope's registers, captures,
// marks and edges and of the call's bound nodes, and no members; the results
// of an expression stage, an aggregate, an environment command and a group
// each have a builder of their own below. Every builder reserves its output
// from its input and keeps the input's order; part lists are shared by handle,
// or fresh where a builder says so.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nilvo {

// The lists a new capsa copies; all empty without a scope.
struct CapsaBindings {
  std::span<const Register> registers;
  std::span<const std::string> captures;
  std::span<const std::pair<std::string, std::string>> named_captures;
  std::span<const Mark> marks;
  std::span<const BoundNode> bound;
  std::span<const PathEdge> edges;
};

CapsaBindings bindings_of_scope(const OperandScope* scope, std::span<const BoundNode> bound);

// One capsa holding the copied bindings and the given anchor, topic and nodes.
Capsa capsa_of_bindings(const CapsaBindings& bindings, NodeId anchor, std::optional<Value> topic, NodeSet nodes);

// One capsa per value, at `anchor`; every one carries the references of
// `nodes` and its part list, shared.
std::vector<Capsa> capsae_of_values(std::vector<Value> values, const CapsaBindings& bindings, NodeId anchor,
                                    const NodeSet& nodes);

// One capsa per value; the i-th (from 0) carries the part of `nodes` named
// first + i, or the references of `nodes` with no parts when it has none.
std::vector<Capsa> capsae_of_part_positions(std::vector<Value> values, const CapsaBindings& bindings,
                                            NodeId anchor, const NodeSet& nodes, std::uint64_t first);

// One capsa per node, standing at it: the projected value with a projection,
// else no topic; its nodes that node alone at the current stage ordinal.
std::vector<Capsa> capsae_of_nodes(std::span<const NodeId> nodes, const CapsaBindings& bindings,
                                   const Adapter& source, const std::optional<Projection>& projection);

// One deep copy of `from` per value (its lists copied, part lists shared), the
// value as its topic and the collected sample, with no parts, as its nodes.
std::vector<Capsa> copies_per_value(std::vector<Value> values, const Capsa& from, const NodeSample& collected);

// An environment command's values: one capsa each, at `anchor`, with a copy of
// `registers`, the sample with no parts and no other lists.
std::vector<Capsa> capsae_of_command_results(std::vector<Value> values, const std::vector<Register>& registers,
                                             const NodeSample& sample, NodeId anchor);

// An aggregate's results: one capsa each, at `anchor`, with a copy of
// `registers` and fresh parts. A result equal (`values_equal`) to an input
// takes the sample of the first such input; any other, and every result when
// no inputs are given, takes `default_nodes`. `inputs` and `input_samples`
// have one entry per input, in input order; unequal lengths are a broken
// invariant (std::logic_error).
std::vector<Capsa> capsae_of_aggregate_results(std::vector<Value> results, std::span<const Value> inputs,
                                               std::span<const NodeSample> input_samples,
                                               const NodeSample& default_nodes,
                                               const std::vector<Register>& registers, NodeId anchor);
// The same with each input's sample made by `input_sample(i)` when a result
// takes it, for callers that can name an input's sample without keeping one each.
std::vector<Capsa> capsae_of_sampled_aggregate_results(std::vector<Value> results, std::span<const Value> inputs,
                                                       const std::function<NodeSample(std::size_t)>& input_sample,
                                                       const NodeSample& default_nodes,
                                                       const std::vector<Register>& registers, NodeId anchor);

// A register before it is filed: the stage knows these, not yet where.
struct RegisterEntry {
  NodeSet nodes;
  std::optional<std::string> name;
  Value value;
};

// The entries filed at `anchor` by the running stage, in order.
std::vector<Register> registers_of_entries(std::vector<RegisterEntry> entries, NodeId anchor);

// One group of the "group" command: its members (at least one) and the
// registers its keys file. The key values themselves are not kept.
struct CapsaGroup {
  std::vector<Value> keys;
  std::vector<RegisterEntry> registers;
  MemberList members;
};

// The group's capsa, at the first member's anchor: the members piped in, a
// List of their values (a node member's name, Null without one) as topic,
// their node sets as parts "0", "1", ..., and the key registers filed there.
Capsa capsa_of_group(CapsaGroup group, const Adapter& source);

// What is left of a capsa when only its value and provenance go on.
struct TopicAndNodes {
  std::optional<Value> topic;
  NodeSet nodes;
};

TopicAndNodes split_capsa(Capsa capsa);

}  // namespace nilvo
