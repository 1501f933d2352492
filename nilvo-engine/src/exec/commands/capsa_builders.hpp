#pragma once

// New capsae made from values or nodes on behalf of an operand scope: each
// takes copies of the scope's registers, captures, marks and edges and of the
// call's bound nodes, and no members.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <optional>
#include <span>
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

}  // namespace nilvo
