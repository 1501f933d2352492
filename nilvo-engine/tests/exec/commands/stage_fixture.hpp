#pragma once

// Stages parsed from a query text, a call stage among them, and small
// contexts of value and node capsae.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo::testing {

// The query's stages; the query stays alive with them.
struct Stages {
  std::optional<Query> query;
  std::span<const Push> all() const { return query ? std::span<const Push>(query->pipeline) : std::span<const Push>(); }
  const Push& at(std::size_t i) const { return query.value().pipeline.at(i); }
};

inline Stages stages_of(const std::string& text) {
  Stages stages{parse_text(text)};
  if (!stages.query || stages.query->pipeline.empty()) ADD_FAILURE() << "no stages: " << text;
  return stages;
}

// The one stage of "/a | STAGE", a call, kept with its query.
struct ParsedCall {
  Stages stages;
  const Push& push() const { return stages.at(0); }
  const Call& call() const { return std::get<CmdStage>(push().node); }
};

inline ParsedCall parsed_call(std::string_view stage) { return ParsedCall{stages_of("/a | " + std::string(stage))}; }

inline Context value_capsae(std::vector<std::int64_t> topics) {
  Context context;
  for (std::int64_t topic : topics) context.push_back(new_capsa(0, Value::integer(topic)));
  return context;
}

inline Context node_capsae(std::vector<NodeId> nodes) {
  Context context;
  for (NodeId node : nodes) context.push_back(new_capsa(node, std::nullopt));
  return context;
}

}  // namespace nilvo::testing
