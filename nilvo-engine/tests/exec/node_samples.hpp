#pragma once

// Node samples written as their references and read back the same way, and
// registers that hold such a sample.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

// The references noted in order, and `further` more nodes counted but not kept.
inline NodeSample sample_of(std::vector<NodeRef> refs, std::uint32_t further = 0) {
  NodeSample sample;
  for (NodeRef ref : refs) sample.note(ref);
  sample.add_further(further);
  return sample;
}

inline std::vector<NodeRef> refs_of(const NodeSample& sample) { return {sample.refs().begin(), sample.refs().end()}; }

// A register of the value, unnamed when `name` is none.
inline Register reg(std::optional<std::string> name, Value value, NodeSample sample = {}) {
  Register r;
  r.name = std::move(name);
  r.value = std::move(value);
  r.nodes.sample = std::move(sample);
  return r;
}

}  // namespace nilvo::testing
