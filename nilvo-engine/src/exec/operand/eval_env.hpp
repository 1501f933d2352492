#pragma once

// What every evaluation below a capsa carries: the join state of the whole
// evaluation, the bound nodes of the assignment in force, and the scope of the
// capsa an operand is evaluated for. Passed by value; everything in it is borrowed.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace nilvo {

// `BoundNode` is declared with the capsa, which files the bound nodes.

struct ContextSnapshot;  // the capsae of the pipeline context with their node index

// What an operand can see of the capsa it is evaluated for. Callers point the
// spans at a capsa's lists; a nested evaluation gets its own shallow copy.
struct OperandScope {
  std::optional<std::int64_t> ordinal;  // "$ord"; absent unless the caller numbers its capsae
  bool is_capsa_scope = false;          // made for a capsa of the context: `node` is its node
  NodeId node = 0;
  std::span<const Register> registers;
  std::span<const std::string> numbered_captures;
  std::span<const std::pair<std::string, std::string>> named_captures;
  std::span<const Mark> marks;
  std::span<const BoundNode> bound_nodes;
  const Capsa* stage_capsae = nullptr;  // with `stage_capsa_count`
  std::size_t stage_capsa_count = 0;
  std::span<const PathEdge> edges;       // the arrived edges ("@-")
  const Value* topic = nullptr;
  const NodeSample* topic_sample = nullptr;
  const PathEdge* edge_label = nullptr;  // the edge under evaluation ("$-")
  const ContextSnapshot* peers = nullptr;
  const OperandScope* outer = nullptr;
};

struct EvalEnv {
  JoinState* join = nullptr;
  std::span<const BoundNode> bound;
  const OperandScope* scope = nullptr;  // null only for a walk begun outside any capsa
};

}  // namespace nilvo
