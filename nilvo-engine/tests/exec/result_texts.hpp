#pragma once

// Texts of what a run answers, for tests that run one query by two routes and
// compare everything: the result rows and a node sample with its ordinals.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <string>
#include <variant>

namespace nilvo::testing {

inline std::string rows_text(const ResultRows& rows) {
  std::string out;
  if (const auto* nodes = std::get_if<NodeRows>(&rows)) {
    out = "nodes:";
    for (NodeId node : nodes->nodes) out += " " + std::to_string(node);
  } else {
    out = "values:";
    for (const Value& value : std::get<ValueRows>(rows).values) out += " " + display_text(value);
  }
  return out;
}

inline std::string sample_text(const NodeSample& sample) {
  std::string out = "{";
  for (const NodeRef& ref : sample.refs()) out += std::to_string(ref.node) + "@" + std::to_string(ref.ordinal) + " ";
  return out + "+" + std::to_string(sample.further()) + "}";
}

}  // namespace nilvo::testing
