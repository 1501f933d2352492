// The context dispatcher's least form: "count" answered, names that are no
// aggregate passed through, every other aggregate refused by name; and the
// Null filter of the text aggregates.

#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

Strings shown_answers(const std::vector<Value>& values) {
  Strings out;
  for (const Value& value : values) out.push_back(shown(value));
  return out;
}

TEST(ContextBuiltins, CountsPassesThroughOrRefuses) {
  TreeSource source;
  RunFrameScope frame;
  struct Case {
    const char* name;
    std::vector<Value> values;
    Strings answer;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"count", {Value(), Value::text("w"), Value::integer(3)}, {"i:3"}, std::nullopt},
      {"count", {}, {"i:0"}, std::nullopt},
      {"upper", {Value::integer(1), Value::text("a")}, {"i:1", "t:a"}, std::nullopt},
      {"sum", {Value::integer(1)}, {"null"}, "not yet supported: built-in 'sum'"},
      {"row-to-header", {}, {"null"}, "not yet supported: built-in 'row-to-header'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_answers(call_context_builtin(call_of(c.name), c.values, source)), c.answer) << c.name;
    EXPECT_EQ(take_frame_error(), c.error) << c.name;
  }
}

TEST(ContextBuiltins, DropNullValuesKeepsTheRestInOrder) {
  EXPECT_EQ(shown_answers(drop_null_values({Value(), Value::integer(1), Value(), Value::integer(2)})),
            (Strings{"i:1", "i:2"}));
  EXPECT_TRUE(drop_null_values({Value(), Value()}).empty());
}

}  // namespace
}  // namespace nilvo
