// The scalar rules of value arithmetic: integers that overflow into floats,
// floats, texts read as numbers, instants and durations, quantities, and
// what is refused because it is not built yet.

#include "nilvo-engine/src/exec/arith/arith.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

Value arith_int(std::int64_t n) { return Value::integer(n); }
Value arith_float(double x) { return Value::real(x); }
Value arith_text(std::string s) { return Value::text(std::move(s)); }

// Tag and display text, so a Float 2 and an Integer 2 differ.
std::string arith_shown(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null:
      return "null";
    case ValueTag::Integer:
      return "i:" + display_text(v);
    case ValueTag::Float:
      return std::isnan(v.as_float()) ? "f:nan" : "f:" + display_text(v);
    case ValueTag::Duration:
      return "d:" + std::to_string(v.as_duration().seconds) + "." + std::to_string(v.as_duration().nanos);
    case ValueTag::Instant:
      return "t:" + std::to_string(v.as_instant().seconds);
    case ValueTag::Quantity:
      return "q:" + display_text(v);
    default:
      return display_text(v);
  }
}

std::string arith_apply(ArithOp op, const Value& l, const Value& r) {
  const auto result = apply_arithmetic(op, l, r, standard_unit_resolver());
  return result ? arith_shown(*result) : "refused: " + result.error();
}

constexpr std::int64_t arith_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t arith_min = std::numeric_limits<std::int64_t>::min();

TEST(ValueArithmetic, NumbersByTheIntegerAndFloatRules) {
  struct Case {
    ArithOp op;
    Value l;
    Value r;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {ArithOp::Add, arith_int(2), arith_int(3), "i:5"},
      {ArithOp::Add, arith_int(arith_max), arith_int(1), "f:9.223372036854776e+18"},
      {ArithOp::Sub, arith_int(arith_min), arith_int(1), "f:-9.223372036854776e+18"},
      {ArithOp::Mul, arith_int(arith_max), arith_int(2), "f:1.8446744073709552e+19"},
      {ArithOp::Div, arith_int(7), arith_int(2), "f:3.5"},
      {ArithOp::Idiv, arith_int(-7), arith_int(2), "i:-3"},
      {ArithOp::Mod, arith_int(-7), arith_int(2), "i:-1"},
      {ArithOp::Idiv, arith_int(7), arith_int(0), "f:nan"},
      {ArithOp::Mod, arith_int(7), arith_int(0), "f:nan"},
      {ArithOp::Idiv, arith_int(arith_min), arith_int(-1), "f:9.223372036854776e+18"},
      {ArithOp::Mod, arith_int(arith_min), arith_int(-1), "i:0"},
      {ArithOp::Idiv, arith_float(7.5), arith_int(2), "i:3"},
      {ArithOp::Idiv, arith_float(1e300), arith_float(1e-300), "f:inf"},
      {ArithOp::Mod, arith_float(7.5), arith_int(2), "f:1.5"},
      {ArithOp::Add, arith_text("3"), arith_int(4), "i:7"},
      {ArithOp::Add, arith_text("2.5"), arith_int(1), "f:3.5"},
      {ArithOp::Add, arith_text("abc"), arith_int(4), "null"},
      {ArithOp::Add, Value::boolean(true), arith_int(1), "null"},
      {ArithOp::Add, Value(), arith_int(1), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(arith_apply(c.op, c.l, c.r), c.expected) << c.expected;
}

TEST(ValueArithmetic, InstantsAndDurations) {
  const Value day = Value::instant(Instant{86400, 0, 0});
  const Value hour = Value::duration(Duration{3600, 0});
  struct Case {
    ArithOp op;
    Value l;
    Value r;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {ArithOp::Sub, day, Value::instant(Instant{0, 0, std::nullopt}), "d:86400.0"},
      {ArithOp::Sub, day, arith_text("1970-01-01T00:00:00Z"), "d:86400.0"},
      {ArithOp::Add, day, arith_text("PT1H"), "t:90000"},
      {ArithOp::Add, hour, day, "t:90000"},
      {ArithOp::Sub, Value::instant(Instant{0, 0, 0}), hour, "t:-3600"},
      {ArithOp::Sub, hour, Value::duration(Duration{0, 500000000}), "d:3599.500000000"},
      {ArithOp::Mul, Value::duration(Duration{1, 0}), arith_float(1.5), "d:1.500000000"},
      {ArithOp::Mul, arith_int(2), hour, "d:7200.0"},
      {ArithOp::Div, hour, arith_int(0), "null"},
      {ArithOp::Div, hour, arith_int(4), "d:900.0"},
      {ArithOp::Add, hour, arith_int(5), "null"},
      {ArithOp::Add, day, day, "null"},
      {ArithOp::Sub, arith_int(5), day, "null"},
      {ArithOp::Add, Value::instant(Instant{arith_max, 0, 0}), hour, "null"},
      {ArithOp::Sub, Value::duration(Duration{0, 0}), Value::duration(Duration{arith_min, 0}), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(arith_apply(c.op, c.l, c.r), c.expected) << c.expected;
}

TEST(ValueArithmetic, QuantitiesKeepTheirUnit) {
  const auto metres = split_quantity_text("3 m", standard_unit_resolver());
  ASSERT_TRUE(metres.has_value());
  const Value three_m = Value::quantity(quantity_from_parts(*metres));
  EXPECT_EQ(arith_apply(ArithOp::Add, three_m, arith_text("2 m")), "q:5 m");
  EXPECT_EQ(arith_apply(ArithOp::Add, three_m, arith_text("2 kg")), "null");
  EXPECT_EQ(arith_apply(ArithOp::Add, three_m, arith_int(2)), "null");
  EXPECT_EQ(arith_apply(ArithOp::Mul, three_m, arith_int(2)), "q:6 m");
  EXPECT_EQ(arith_apply(ArithOp::Div, arith_int(2), three_m), "null");
  EXPECT_EQ(arith_apply(ArithOp::Div, three_m, arith_int(0)), "null");
  EXPECT_EQ(arith_apply(ArithOp::Mod, three_m, arith_int(2)), "null");
}

TEST(ValueArithmetic, ContainersAndTheMatrixProductAreNotBuiltYet) {
  const Value list = list_value({arith_int(1), arith_int(2)});
  EXPECT_EQ(arith_apply(ArithOp::Add, list, arith_int(1)),
            "refused: not yet supported: '+' over lists, records and tables");
  EXPECT_EQ(arith_apply(ArithOp::Times, list, list),
            "refused: not yet supported: the matrix product 'x' over lists and tables");
  EXPECT_EQ(arith_apply(ArithOp::Times, arith_int(2), arith_text("a")),
            "refused: x is the matrix product: it takes a matrix (an array of one numeric type) or a vector (a list "
            "of numbers) on each side, not a number and text");
}

}  // namespace
}  // namespace nilvo
