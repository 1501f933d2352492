#pragma once

// A call written with literal arguments only, as a built-in receives it.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

inline Call call_of(std::string name, std::vector<Value> literals = {}) {
  Call call{std::move(name), {}};
  for (Value& literal : literals) call.args.push_back(CommandArg{LiteralArg{std::move(literal)}});
  return call;
}

// A call on a topic that answers one value, written by the test's own writer,
// and the refusal it records (none when it records nothing).
struct LiteralCase {
  std::string name;
  Value topic;
  std::vector<Value> operands;
  std::string result;
  std::optional<std::string> message = std::nullopt;
};

// Each case through call_builtin under a run frame of its own.
inline void expect_literal_cases(const std::vector<LiteralCase>& cases, std::string (*written)(const Value&)) {
  TreeSource source;
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.name + " of " + display_text(c.topic) + " with " + std::to_string(c.operands.size()));
    RunFrameScope frame;
    const std::vector<Value> got = call_builtin(call_of(c.name, c.operands), c.topic, source);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(written(got[0]), c.result);
    EXPECT_EQ(take_frame_error(), c.message);
  }
}

}  // namespace nilvo::testing
