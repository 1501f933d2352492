#pragma once

// Operands parsed from the head of an expression query ("= expr"), where the
// parser reads ranges, indexes and literals as operands rather than as step
// filters, and values shown by their display text.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo::testing {

struct HeadOperand {
  std::optional<Query> query;

  const Expr& operand() const { return std::get<ExprStage>(query->pipeline.front().node).expr; }
};

inline HeadOperand parse_head(std::string_view text) {
  HeadOperand parsed{parse_text("= " + std::string(text))};
  if (!parsed.query || parsed.query->pipeline.empty() ||
      !std::holds_alternative<ExprStage>(parsed.query->pipeline.front().node)) {
    throw std::runtime_error("no expression head: " + std::string(text));
  }
  return parsed;
}

// Null as "<null>", a Text as it is, anything else as the result lines write it.
inline std::string line_text(const Value& v) {
  if (v.is_null()) return "<null>";
  return v.is(ValueTag::Text) ? v.as_text() : value_to_text(v);
}

inline std::vector<std::string> display_texts(const std::vector<Value>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const Value& v : values) out.push_back(line_text(v));
  return out;
}

}  // namespace nilvo::testing
