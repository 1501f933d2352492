/*
 * Runs tables of numeric calls through `number_builtin` and compares the value, its kind and the
 * refusal recorded on the run frame. Each row becomes a call with literal operands, is bundled
 * with its topic and a tree source, and its single answer is written by `exact`, which marks
 * Integer, Float, Text and Quantity apart. A frame has to be open before the call, and the refusal
 * is taken from it afterwards. The remaining tests check that foreign names are declined without a
 * refusal and that locale tags lead to the right decimal mark.
 */
#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::call_of;
using testing::RunFrameScope;
using testing::take_frame_error;
using testing::TreeSource;

// Exact enough to tell an Integer 3 from a Float 3.0 and 2.9999999999999996 from 3.
std::string exact(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null: return "null";
    case ValueTag::Integer: return "i:" + std::to_string(v.as_int());
    case ValueTag::Float: {
      // `to_chars` writes the shortest text that reads back to the same double, and adds no
      // terminator, so the string is built from the returned end pointer.
      char buffer[64];
      auto end = std::to_chars(buffer, buffer + sizeof buffer, v.as_float()).ptr;
      return "f:" + std::string(buffer, end);
    }
    case ValueTag::Text: return "t:" + v.as_text();
    case ValueTag::Quantity: {
      const Quantity& q = v.as_quantity();
      // The recursive call writes the magnitude as a Float, and `substr(2)` cuts off its "f:"
      // mark. The base magnitude comes first and the written form, if there is one, after "as".
      std::string out = "q:" + exact(Value::real(q.magnitude)).substr(2) + " " + q.unit;
      if (q.written) out += " as " + exact(Value::real(q.written->number)).substr(2) + " " + q.written->unit;
      return out;
    }
    // Reached by booleans and records, which occur here only as topics, so the mark shows up in
    // failure labels and is no expected result.
    default: return "?";
  }
}

Value record_value() {
  Fields fields;
  record_push_field(fields, "a", Value::integer(1));
  return Value::record(std::move(fields));
}

// The magnitude is in metres and the written number in kilometres, so `metres(5000)` is 5000 m
// written as 5 km. The two must stay a factor of 1000 apart, since rounding works on the written
// number and scales it back.
Value metres(double m) { return Value::quantity(Quantity{m, "m", WrittenForm{m / 1000, "km"}}); }

struct NumberCase {
  std::string name;
  Value topic;
  std::vector<Value> operands;
  std::string result;                  // as `exact` writes it
  // An absent message is checked too: the row then demands that nothing was recorded, even when
  // the result is null.
  std::optional<std::string> message;  // what the run records
};

TEST(NumberBuiltins, EdgeCases) {
  // `n` and `f` keep the kind of an operand visible in the rows, because Integer and Float topics
  // can give different kinds for the same number.
  auto n = [](std::int64_t x) { return Value::integer(x); };
  auto f = [](double x) { return Value::real(x); };
  auto t = [](std::string s) { return Value::text(std::move(s)); };
  const std::string exponent_message = "pow takes the exponent \u2014 pow(2), pow(::a; ::b)";

  // Quantities convert within their dimension and round in their written unit.
  const Value bare_metres = Value::quantity(Quantity{1234, "m", std::nullopt});
  // Converting leaves the base magnitude alone and changes only the written form: 1234 m becomes
  // 1.234 km. Rounding happens in the written unit and is scaled back, so 3141.59 m is 3.14159 km,
  // then 3.1 km, then 3100 m, and the floor of -0.1 km is -1 km. An unknown unit, another
  // dimension or a missing operand gives null silently, while a target that is not text also
  // records a refusal. Bad digits for `round` are recorded but then ignored, so 7.6 km still
  // rounds to 8 km.
  const std::vector<NumberCase> quantity_cases = {
      {"convert", metres(5000), {t("m")}, "q:5000 m as 5000 m", {}},
      {"convert", t("5 km"), {t("m")}, "q:5000 m as 5000 m", {}},
      {"convert", bare_metres, {t("km")}, "q:1234 m as 1.234 km", {}},
      {"convert", metres(5000), {t("kg")}, "null", {}},
      {"convert", metres(5000), {t("furlongs of doom")}, "null", {}},
      {"convert", metres(5000), {}, "null", {}},
      {"convert", n(5), {t("m")}, "null", {}},
      {"convert", t("5 parsnips"), {t("m")}, "null", {}},
      {"convert", metres(5000), {n(1)}, "null", "convert: argument 1 must be text, not a number"},
      {"round", metres(3141.59), {n(1)}, "q:3100 m as 3.1 km", {}},
      {"round", metres(2500), {}, "q:3000 m as 3 km", {}},
      {"round", metres(-2500), {}, "q:-3000 m as -3 km", {}},
      {"round", Value::quantity(Quantity{1234, "m", WrittenForm{1234, "m"}}), {n(-1)}, "q:1230 m as 1230 m", {}},
      // Without a written form the SI expansion is the unit, and it is kept as written.
      {"round", bare_metres, {n(-2)}, "q:1200 m as 1200 m", {}},
      {"round", metres(7600), {f(2.5)}, "q:8000 m as 8 km", "round: the digits must be an integer, not a number"},
      {"floor", metres(1900), {}, "q:1000 m as 1 km", {}},
      {"ceil", metres(1100), {}, "q:2000 m as 2 km", {}},
      {"floor", metres(-100), {}, "q:-1000 m as -1 km", {}},
      // A written unit the reader does not know keeps the rounded number as the magnitude.
      {"ceil", Value::quantity(Quantity{2.5, "m", WrittenForm{2.5, "zork"}}), {}, "q:3 m as 3 zork", {}},
  };

  // Without digits a rounded result is an Integer if it fits in 64 bits (9.1e18) and otherwise
  // stays a Float (9.3e18); with digits it is a Float even for an Integer topic. Adding 0.5 to
  // 0.49999999999999994 would itself round up to 1, so rounding must not work that way. `log` with
  // base 10 gives 2.9999999999999996 for 1000, where `log10` gives 3. `haversine` with three
  // operands takes the topic as its first coordinate, with four it ignores the topic. An unknown
  // locale gives null even for a topic that is already a number.
  std::vector<NumberCase> cases = {
      // Halves away from zero; the largest double below a half stays below.
      {"round", f(2.5), {}, "i:3", {}},
      {"round", f(-2.5), {}, "i:-3", {}},
      {"round", f(0.49999999999999994), {}, "i:0", {}},
      {"round", t("7.6"), {}, "i:8", {}},
      {"round", f(1e19), {}, "f:1e+19", {}},
      {"round", f(-9.3e18), {}, "f:-9.3e+18", {}},
      {"round", f(std::numeric_limits<double>::infinity()), {}, "f:inf", {}},
      {"round", f(2.675), {n(1)}, "f:2.7", {}},
      {"round", n(1234), {n(-2)}, "f:1200", {}},
      {"round", n(7), {n(2)}, "f:7", {}},
      {"round", f(1e300), {n(30)}, "f:1e+300", {}},  // x·10^30 overflows: x unchanged
      {"round", f(7.6), {f(2.5)}, "i:8", "round: the digits must be an integer, not a number"},
      {"round", Value::boolean(true), {f(2.5)}, "null", {}},
      {"floor", f(-0.5), {}, "i:-1", {}},
      {"ceil", f(9.3e18), {}, "f:9.3e+18", {}},
      {"ceil", f(9.1e18), {}, "i:9100000000000000000", {}},
      {"floor", Value::null(), {}, "null", {}},
      {"abs", n(std::numeric_limits<std::int64_t>::min()), {}, "f:9223372036854775808", {}},
      {"abs", n(-7), {}, "i:7", {}},
      {"abs", t("-3"), {}, "f:3", {}},
      {"abs", Value::boolean(true), {}, "null", {}},
      {"abs", metres(5), {}, "null", {}},
      {"log", n(1000), {n(10)}, "f:2.9999999999999996", {}},
      {"log", n(5), {n(1)}, "null", {}},
      {"log", n(5), {n(-2)}, "null", {}},
      {"log", n(5), {t("e")}, "null", {}},
      {"log", n(0), {}, "null", {}},
      {"log", n(-1), {}, "null", {}},
      {"log2", n(8), {}, "f:3", {}},
      {"log10", t("1000"), {}, "f:3", {}},
      {"sqrt", n(-1), {}, "null", {}},
      {"sqrt", metres(4), {}, "null", {}},
      {"exp", n(1000), {}, "null", {}},
      {"exp", n(0), {}, "f:1", {}},
      // Exact while no needed step overflows; the square after the last bit is not needed.
      {"pow", n(2), {n(3)}, "i:8", {}},
      {"pow", n(2), {n(62)}, "i:4611686018427387904", {}},
      {"pow", n(-2), {n(63)}, "i:-9223372036854775808", {}},
      {"pow", n(2), {n(64)}, "f:18446744073709551616", {}},
      {"pow", n(10), {n(400)}, "null", {}},
      {"pow", n(0), {n(0)}, "i:1", {}},
      {"pow", n(1), {n(std::int64_t{1} << 32)}, "f:1", {}},
      {"pow", n(2), {n(-1)}, "f:0.5", {}},
      {"pow", f(2.25), {f(0.5)}, "f:1.5", {}},
      {"pow", t("3"), {n(2)}, "f:9", {}},
      {"pow", metres(3), {n(2)}, "null", {}},
      {"pow", n(2), {t("x")}, "null", exponent_message},
      {"pow", n(2), {}, "null", exponent_message},
      {"pow", Value::boolean(true), {n(2)}, "null", {}},
      {"haversine", n(0), {n(0), n(0), n(1)}, "f:111.19492664455873", {}},
      {"haversine", t("ignored"), {n(0), n(0), n(0), n(1)}, "f:111.19492664455873", {}},
      {"haversine", n(0), {n(0), n(0)}, "null", {}},
      {"haversine", n(0), {n(0), t("x"), n(1)}, "null", {}},
      // Near antipodes h rounds to 1.0000000000000004; clamped, asin stays defined.
      {"haversine",
       n(0),
       {f(59.2958249979354), f(3.9456748336295107), f(-59.2958249969354), f(183.9456748336295)},
       "f:20015.086796020572",
       {}},
      {"number", t("3,5"), {t("ru")}, "f:3.5", {}},
      {"number", t("1.234,5"), {t("de_AT")}, "f:1234.5", {}},
      {"number", t("1,234.5"), {}, "f:1234.5", {}},
      {"number", t("1,234.5"), {t("de")}, "null", {}},
      {"number", t("3,5"), {t("xx")}, "null", "number: no number conventions for locale xx"},
      {"number", n(42), {t(" xx ")}, "null", "number: no number conventions for locale  xx "},
      {"number", n(42), {}, "i:42", {}},
      {"number", f(0.5), {t("ru")}, "f:0.5", {}},
      {"number", record_value(), {}, "null", {}},
      {"number", t("4"), {n(1)}, "i:4", "number: argument 1 must be text, not a number"},
      {"quantity", t("5 km"), {}, "q:5000 m as 5 km", {}},
      {"quantity", t("km 5"), {}, "null", {}},
      {"quantity", metres(2), {}, "q:2 m as 0.002 km", {}},
      {"quantity", n(5), {}, "null", {}},
  };
  // The quantity rows join the same list, so they pass through the same checks for result, size
  // and message.
  cases.insert(cases.end(), quantity_cases.begin(), quantity_cases.end());

  TreeSource source;
  for (const NumberCase& c : cases) {
    // A new frame for each row keeps a refusal from one call out of the message check of the next.
    RunFrameScope frame;
    const Call call = call_of(c.name, c.operands);
    const std::string topic_text;
    BuiltinResult result = number_builtin(BuiltinCall{call, c.topic, topic_text, source});
    const std::string label = c.name + " on " + exact(c.topic) + " with " + std::to_string(c.operands.size());
    // The outer value says whether the name was recognised, the inner list holds the answer. A
    // null answer is still one value in that list, so both checks must pass before `front` is
    // read.
    ASSERT_TRUE(result.has_value()) << label;
    ASSERT_EQ(result->size(), 1u) << label;
    EXPECT_EQ(exact(result->front()), c.result) << label;
    EXPECT_EQ(take_frame_error(), c.message) << label;
  }
}

// Names match whole and with exact case: a capital, a trailing space, an extra letter or a missing
// one each make it someone else's call. Declining gives no result at all, which a caller can tell
// from a null answer.
TEST(NumberBuiltins, OtherNamesAreNotTheirs) {
  TreeSource source;
  RunFrameScope frame;
  const Value topic = Value::integer(4);
  const std::string topic_text = "4";
  for (const char* name : {"upper", "Round", "round ", "logs", "", "number2", "quantit", "haversines"}) {
    const Call call = call_of(name, {});
    EXPECT_FALSE(number_builtin(BuiltinCall{call, topic, topic_text, source}).has_value()) << name;
  }
  // One frame spans the whole loop, so this shows that none of the declined names left a refusal
  // behind.
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(DecimalMarkForLocale, Tags) {
  struct Case {
    const char* tag;
    DecimalConvention mark;
  };
  // Either separator works, case is ignored and outer spaces are dropped. A region can override
  // its language: `de` uses a comma but `de_CH` a point, `es` a comma but `es-MX` a point. The
  // language part must match whole, so "filipino" is unknown although " FIL " is known, and an
  // empty one, as in "-de", is unknown too. With a further part, "de-ch-x" no longer matches the
  // Swiss region and falls back to the comma of `de`.
  const Case cases[] = {
      {"de_CH", DecimalConvention::Point},    {"de-AT", DecimalConvention::Comma},
      {"pt-BR", DecimalConvention::Comma},    {"en-US", DecimalConvention::Point},
      {"xx", DecimalConvention::Unknown},     {"filipino", DecimalConvention::Unknown},
      {" FIL ", DecimalConvention::Point},    {"fr_CA", DecimalConvention::Comma},
      {"EN-za", DecimalConvention::Comma},    {"es-MX", DecimalConvention::Point},
      {"es", DecimalConvention::Comma},       {"mt", DecimalConvention::Point},
      {"nb-NO", DecimalConvention::Comma},    {"", DecimalConvention::Unknown},
      {"-de", DecimalConvention::Unknown},    {"de-ch-x", DecimalConvention::Comma},
  };
  // The quotes make outer spaces and an empty tag visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(decimal_mark_for_locale(c.tag), c.mark) << '"' << c.tag << '"';
}

}  // namespace
}  // namespace nilvo
