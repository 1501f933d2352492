// A command's arguments in both forms, values and texts, over argument lists
// built by hand: the empty list and the ranges, whose bounds reach the ends of
// the 64-bit range.

#include "nilvo-engine/src/exec/commands/commands.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::RunFrameScope;
using nilvo::testing::ValueSource;
namespace build = nilvo::test;

// "[a, b]" of a range value, each bound an Integer or "null"; "?" for anything else.
std::string range_value_shown(const Value& value) {
  // The tag is tested first so that as_list is read only on a List, and the size test keeps a
  // one-element or longer list from passing as a range.
  if (!value.is(ValueTag::List) || value.as_list().size() != 2) return "?";
  std::string out = "[";
  for (const Value& bound : value.as_list()) {
    // Before the first bound the text is just "[", so a length above 1 means a bound is already
    // written: null and 7 give "[null, 7]".
    if (out.size() > 1) out += ", ";
    if (bound.is_null()) out += "null";
    else if (bound.is(ValueTag::Integer)) out += std::to_string(bound.as_int());
    else out += "?";
  }
  return out + "]";
}

TEST(CallArgumentForms, AnEmptyListGivesEmptyListsAndAnEmptySample) {
  RunFrameScope frame;
  ValueSource source;
  JoinState state;
  OperandScope scope;
  // The environment holds the addresses of state and scope, so both are declared before the
  // context and outlive it.
  const CallContext context{source, 0, EvalEnv{&state, {}, &scope}};
  const Call call = build::call("e:run");
  const CallValues values = collect_call_values(call, context);
  EXPECT_TRUE(values.arguments.empty());
  EXPECT_TRUE(values.options.empty());
  EXPECT_TRUE(values.sample.empty());
  const CallTexts texts = environment_arguments(call, context);
  EXPECT_TRUE(texts.arguments.empty());
  EXPECT_TRUE(texts.options.empty());
  EXPECT_TRUE(texts.sample.empty());
}

TEST(CallArgumentForms, RangesAsTwoBoundsAndAsText) {
  RunFrameScope frame;
  ValueSource source;
  JoinState state;
  OperandScope scope;
  const CallContext context{source, 0, EvalEnv{&state, {}, &scope}};
  // The least value has no positive counterpart in 64 bits, so writing it by negating first would
  // overflow; the greatest covers the other end.
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    const char* value;
    const char* text;
  };
  // An open bound is Null in the value form and no characters at all in the text form, so 3 with
  // no upper bound is "[3, null]" in one and "3.." in the other.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "[null, null]", ".."},
      {-2, 7, "[-2, 7]", "-2..7"},
      {3, std::nullopt, "[3, null]", "3.."},
      {-3, -1, "[-3, -1]", "-3..-1"},
      {least, 0, "[-9223372036854775808, 0]", "-9223372036854775808..0"},
      {std::nullopt, most, "[null, 9223372036854775807]", "..9223372036854775807"},
  };
  for (const Case& c : cases) {
    const Call call = build::call("e:run", build::span(c.from, c.to));
    const std::vector<Value> values = collect_call_values(call, context).arguments;
    // A range counts as one argument holding two bounds, not as two arguments; stopping here also
    // keeps values[0] from being read out of an empty list.
    ASSERT_EQ(values.size(), 1u) << c.text;
    EXPECT_EQ(range_value_shown(values[0]), c.value) << c.text;
    // Comparing the whole vector checks the count as well as the text.
    EXPECT_EQ(environment_arguments(call, context).arguments, std::vector<std::string>{c.text});
  }
}

TEST(CallArgumentForms, AnOptionWithoutAValueIsNeitherNullNorEmpty) {
  RunFrameScope frame;
  ValueSource source;
  JoinState state;
  OperandScope scope;
  const CallContext context{source, 0, EvalEnv{&state, {}, &scope}};
  // The three options differ only in their value: the first has none, the second an expression
  // giving Null, the third one giving an empty text. The checks below rely on this order for their
  // indexes.
  const Call call = build::call("e:run", build::segment_option("-v"),
                                CommandArg{SegmentOptionArg{"--none", Expr(ExprLiteral{Value()})}},
                                CommandArg{SegmentOptionArg{"--empty", Expr(ExprLiteral{Value::text("")})}});
  const CallValues values = collect_call_values(call, context);
  ASSERT_EQ(values.options.size(), 3u);
  EXPECT_FALSE(values.options[0].value.has_value());
  // An option's value must be present before it is dereferenced, so presence is asserted rather
  // than expected.
  ASSERT_TRUE(values.options[1].value.has_value());
  EXPECT_TRUE(values.options[1].value->is_null());
  ASSERT_TRUE(values.options[2].value.has_value());
  EXPECT_EQ(values.options[2].value->as_text(), "");
  const CallTexts texts = environment_arguments(call, context);
  ASSERT_EQ(texts.options.size(), 3u);
  EXPECT_FALSE(texts.options[0].value.has_value());
  // The text form writes Null as an empty text, so the second and third options look alike here;
  // only the first, with no value at all, stays distinct.
  EXPECT_EQ(texts.options[1].value, std::optional<std::string>(""));
  EXPECT_EQ(texts.options[2].value, std::optional<std::string>(""));
}

}  // namespace
}  // namespace nilvo
