#pragma once

// The tree the operand-kind tests evaluate over: under the root, a with the
// children n1, n2, n3, whose v is 1, absent and 3 and whose w is 5, 6 and 7.
// Operands are parsed from their text where the parser writes them, and values
// are shown as short texts.

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo::testing {

inline constexpr NodeId node_a = 1;
inline constexpr NodeId n1 = 2;
inline constexpr NodeId n2 = 3;
inline constexpr NodeId n3 = 4;
inline constexpr NodeId n4 = 5;  // not in the kinds tree: for tests that add a fourth node

inline void add_kinds_tree(ValueSource& source) {
  source.add(node_a, 0, "a").add(n1, node_a, "n1").add(n2, node_a, "n2").add(n3, node_a, "n3");
  source.set_property(n1, "v", Value::integer(1)).set_property(n3, "v", Value::integer(3));
  source.set_property(n1, "w", Value::integer(5))
      .set_property(n2, "w", Value::integer(6))
      .set_property(n3, "w", Value::integer(7));
}

// An operand parsed as the bare condition of a step ("/x[text]"); the query is
// kept so the operand stays alive.
struct ParsedOperand {
  std::optional<Query> query;

  Expr& operand() {
    auto& step = std::get<PlainStep>(query->branches.front().steps.front().node);
    auto& predicate = std::get<StepFilterExpr>(step.predicates.front().node).predicate;
    return std::get<PredicateTruth>(predicate.node).expr;
  }
};

inline ParsedOperand parse_operand(std::string_view text) {
  ParsedOperand parsed{parse_text("/x[" + std::string(text) + "]")};
  if (!parsed.query) throw std::runtime_error("unparsed: " + std::string(text));
  return parsed;
}

// "true", "false", "i:2", "t:x", "null", a List as "[…]" of its items.
inline std::string shown(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null:
      return "null";
    case ValueTag::Boolean:
      return v.as_bool() ? "true" : "false";
    case ValueTag::Integer:
      return "i:" + std::to_string(v.as_int());
    case ValueTag::Text:
      return "t:" + v.as_text();
    case ValueTag::List: {
      std::string out = "[";
      for (const Value& item : v.as_list()) out += (out.size() > 1 ? " " : "") + shown(item);
      return out + "]";
    }
    default:
      return "?";
  }
}

using Strings = std::vector<std::string>;
using Nodes = std::vector<NodeId>;

inline Strings shown(const std::vector<Value>& values) {
  Strings out;
  for (const Value& v : values) out.push_back(shown(v));
  return out;
}

inline Nodes sampled_nodes(const NodeSample& sample) {
  Nodes out;
  for (const NodeRef& ref : sample.refs()) out.push_back(ref.node);
  return out;
}

// "$$level" without steps or projection; the parser writes it only in joins.
inline Expr context_reader(std::optional<std::int64_t> level) {
  ExprContext context;
  context.level = level;
  return Expr(std::move(context));
}

}  // namespace nilvo::testing
