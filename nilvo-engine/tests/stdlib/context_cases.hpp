#pragma once

// A table of calls over a whole context, each run through
// call_context_builtin under a run frame of its own, with the values it
// answers (written with their kinds) and the refusal it records.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"
#include "nilvo-engine/tests/stdlib/typed_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

// Calls are move-only; the case tables share them.
using SharedCall = std::shared_ptr<const Call>;

inline SharedCall called(std::string name, std::vector<Value> literals = {}) {
  return std::make_shared<const Call>(call_of(std::move(name), std::move(literals)));
}

inline SharedCall with_span(std::string name, std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
  Call call = call_of(std::move(name));
  call.args.push_back(CommandArg{SpanArg{from, to}});
  return std::make_shared<const Call>(std::move(call));
}

struct ContextCase {
  std::string label;
  SharedCall call;
  std::vector<Value> values;
  std::vector<std::string> answer;
  std::optional<std::string> error = std::nullopt;
};

inline void expect_context_cases(const std::vector<ContextCase>& cases) {
  TreeSource source;
  for (const ContextCase& c : cases) {
    SCOPED_TRACE(c.label);
    RunFrameScope frame;
    EXPECT_EQ(typed_texts(call_context_builtin(*c.call, c.values, source)), c.answer);
    EXPECT_EQ(take_frame_error(), c.error);
  }
}

}  // namespace nilvo::testing
