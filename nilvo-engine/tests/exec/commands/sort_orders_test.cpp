// The orders of the engine, one row each: the sort command by value and a
// tergo, the IEEE total order and the rank order over it, the built-ins'
// sort by key or by text and the frequency order, ties shown in input order.

#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// The values joined by ", ", Null shown as "null", texts in quotes, a Float
// marked "f".
std::string order_shown(const std::vector<Value>& values) {
  // The marks keep apart values that would otherwise look alike: the integer 9, the float 9f and
  // the text "9". Quoting also means that even an empty text adds characters, so an empty out can
  // only mean that no value has been written yet and the separator is never lost.
  std::string out;
  for (const Value& v : values) {
    if (!out.empty()) out += ", ";
    if (v.is_null()) out += "null";
    else if (v.is(ValueTag::Text)) out += '"' + v.as_text() + '"';
    else if (v.is(ValueTag::Float)) out += display_text(v) + "f";
    else out += display_text(v);
  }
  return out;
}

// Capsae at anchors 1, 2, ... holding the values; after a sort, the values
// with each capsa's anchor, so that the order of ties shows.
Context order_capsae(const std::vector<Value>& values) {
  Context context;
  for (std::size_t i = 0; i < values.size(); ++i) context.push_back(new_capsa(i + 1, values[i]));
  return context;
}
// Anchors are the input positions counted from 1, so "1 2 3 5 4" says that the last two capsae
// changed places.
std::string order_anchors(const Context& context) {
  std::string out;
  for (const Capsa& capsa : context) out += (out.empty() ? "" : " ") + std::to_string(capsa.anchor);
  return out;
}

// The tests run from the special cases to the plain one, and the cast must stay last, because
// converting a NaN or an infinity to an integer is undefined. The sign of a NaN or a zero is read
// with signbit, since x < 0 is false for both. Other numbers are cut to whole ones, so cases
// should use whole numbers.
std::string float_order_shown(const std::vector<double>& numbers) {
  std::string out;
  for (double x : numbers) {
    if (!out.empty()) out += ", ";
    if (std::isnan(x)) out += std::signbit(x) ? "-nan" : "nan";
    else if (std::isinf(x)) out += x < 0 ? "-inf" : "inf";
    else if (x == 0) out += std::signbit(x) ? "-0" : "0";
    else out += std::to_string(static_cast<long long>(x));
  }
  return out;
}

TEST(SortOrders, EveryOrderOnItsCases) {
  RunFrameScope frame;
  ValueSource source;
  const literal_parser units(source);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  const StageEnv env{&source, nullptr, nullptr, nullptr};
  // The values are shown together with their anchors, as in "-0f, 0f, -0f @ 1 2 3", so a row
  // checks the order of ties as well as that of the values. The topic is dereferenced unchecked,
  // which holds because order_capsae gives every capsa one, Null included.
  const auto sorted_by_command = [&](std::vector<Value> values, std::vector<CommandArg> args) {
    Call call;
    call.name = "sort";
    call.args = std::move(args);
    const Context context = sort_commands(call, order_capsae(values), env);
    std::vector<Value> out;
    for (const Capsa& capsa : context) out.push_back(*capsa.topic);
    return order_shown(out) + " @ " + order_anchors(context);
  };
  const auto by_value = [&](std::vector<Value> values) { return sorted_by_command(std::move(values), {}); };
  const auto from_end = [&](std::vector<Value> values) {
    std::vector<CommandArg> args;
    args.push_back(CommandArg{LiteralArg{Value::text("atergo")}});
    return sorted_by_command(std::move(values), std::move(args));
  };
  // The keys from total_order_bits are compared as plain numbers. Comparing the doubles with <
  // would not do: it ties both zeros and is no valid ordering once a NaN is present.
  const auto ieee = [](std::vector<double> numbers) {
    std::stable_sort(numbers.begin(), numbers.end(),
                     [](double a, double b) { return total_order_bits(a) < total_order_bits(b); });
    return float_order_shown(numbers);
  };
  // Tied numbers share the mean of their positions, so a rank can end in one half. For 0.0, -0.0
  // and 5 the zeros share positions 1 and 2, a rank of 1.5 shown as 3, and 5 has rank 3 shown as
  // 6.
  const auto ranks = [](std::vector<double> numbers) {
    std::string out;
    for (double r : average_ranks(numbers)) out += (out.empty() ? "" : " ") + std::to_string(static_cast<int>(r * 2));
    return out;  // twice each rank, so half ranks stay whole
  };
  // sort_positions returns indexes into the input instead of moving values, so the result is
  // gathered here by looking each index up. The window from 0 to the size asks for the whole
  // order. The accessor names its return type because a lambda would otherwise return a copy of
  // the value.
  const auto built_in = [&](std::vector<Value> values, std::vector<CommandArg> args) {
    Call call;
    call.name = "sort";
    call.args = std::move(args);
    std::vector<Value> out;
    for (const std::size_t at :
         sort_positions(call, values.size(), [&](std::size_t k) -> const Value& { return values[k]; }, units, 0,
                        values.size()))
      out.push_back(values[at]);
    return order_shown(out);
  };
  const auto keyed_builtin = [&](std::vector<Value> values) { return built_in(std::move(values), {}); };
  const auto text_builtin = [&](std::vector<Value> values) {
    std::vector<CommandArg> args;
    args.push_back(CommandArg{LiteralArg{Value::text("atergo")}});
    return built_in(std::move(values), std::move(args));
  };
  // The larger count wins first and the value decides only between equal counts. With counts 1, 1,
  // 1 and 3 for 1, "1", 0 and "z", "z" leads, 0 follows, and 1 and "1" tie and keep their input
  // order thanks to the stable sort.
  const auto frequencies = [&](std::vector<std::pair<Value, std::uint64_t>> counted) {
    std::stable_sort(counted.begin(), counted.end(),
                     [&](const auto& a, const auto& b) { return frequency_pair_less(a, b, units); });
    std::vector<Value> out;
    for (auto& pair : counted) out.push_back(std::move(pair.first));
    return order_shown(out);
  };

  const Value null;
  const auto t = [](const char* s) { return Value::text(s); };
  const auto i = [](std::int64_t n) { return Value::integer(n); };
  // The got field is filled while the table is being built, so the sorts have already run when the
  // loop at the end starts; the loop only compares strings.
  struct Case {
    const char* order;
    std::string got;
    const char* expected;
  };
  const Case cases[] = {
      {"natural: null first, a numeric text as its number", by_value({null, i(3), t("10"), t("b"), t("a")}),
       R"(null, 3, "10", "a", "b" @ 1 2 3 5 4)"},
      {"natural: -0.0 and 0.0 tie", by_value({Value::real(-0.0), Value::real(0.0), Value::real(-0.0)}),
       "-0f, 0f, -0f @ 1 2 3"},
      {"natural: a number with a unit as its quantity", by_value({t("2 km"), t("300 m")}), R"("300 m", "2 km" @ 2 1)"},
      {"from the end: an ending before the text it ends", from_end({t("ba"), t("ab"), t("b")}),
       R"("ba", "b", "ab" @ 1 3 2)"},
      {"from the end: numbers by their texts", from_end({i(10), i(9), null}), R"(null, 10, 9 @ 3 1 2)"},
      {"natural: Nulls (topic-less capsae) before every value, in their order",
       by_value({i(1), null, t("a"), null}), R"(null, null, 1, "a" @ 2 4 1 3)"},
      {"from the end: Null reads as the empty text and ties it", from_end({t("a"), null, t(""), null}),
       R"(null, "", null, "a" @ 2 3 4 1)"},
      {"ieee: -0.0 before 0.0", ieee({0.0, -0.0, 0.0}), "-0, 0, 0"},
      {"ieee: NaNs at the ends by sign", ieee({nan, inf, 1, -inf, -nan, -1}), "-nan, -inf, -1, 1, inf, nan"},
      {"ranks: 3, 1, 2 (positions 1, 2, 0 in order)", ranks({3, 1, 2}), "6 2 4"},
      {"ranks: ties share their mean, -0.0 ties 0.0", ranks({0.0, -0.0, 5}), "3 3 6"},
      {"sort built-in by key", keyed_builtin({t("b"), i(10), t("9"), null, Value::real(9.0)}),
       R"(null, "9", 9f, 10, "b")"},
      {"sort built-in by text from the end", text_builtin({t("ab"), i(10), t("b"), null}), R"(null, 10, "b", "ab")"},
      {"frequencies: larger counts first, ties by value",
       frequencies({{t("b"), 2}, {t("a"), 2}, {t("c"), 1}}), R"("a", "b", "c")"},
      {"frequencies: a numeric text ties its number and keeps its place",
       frequencies({{i(1), 1}, {t("1"), 1}, {i(0), 1}, {t("z"), 3}}), R"("z", 0, 1, "1")"},
  };
  // EXPECT lets the loop go on after a mismatch, so one failing order does not hide the others,
  // and the row's description tells which one it was.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.order;
}

// The sort's keys, flattened once for its comparisons, order every kind as
// the natural order does: over values that stress the number order (NaNs,
// infinities, both zeros, integers a double cannot hold) and every other
// class, each repeated so ties show, the sort places the values as a stable
// sort by compare_values, and a window holds those places.
TEST(SortOrders, TheSortPlacesValuesAsAStableSortByTheNaturalOrder) {
  RunFrameScope frame;
  ValueSource source;
  const literal_parser units(source);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The three integers and floats around 9007199254740992 stand at the limit of exact doubles:
  // 9007199254740993 would round down to its neighbour if converted, and would then wrongly tie
  // with it.
  const std::vector<Value> kinds = {
      Value::real(nan), Value::real(-nan), Value::real(inf), Value::real(-inf), Value::real(-0.0), Value::real(0.0),
      Value::integer(0), Value::integer(1), Value::real(1.0), Value::real(-1e300),
      Value::integer(9007199254740993), Value::real(9007199254740992.0), Value::integer(9007199254740992),
      Value::integer(std::numeric_limits<std::int64_t>::max()), Value::integer(std::numeric_limits<std::int64_t>::min()),
      Value::boolean(true), Value::boolean(false), Value(), Value::text("a"), Value::text("B"), Value::text("10"),
      Value::text("2 km"), Value::text("-0"), Value::text(""),
      Value::period(Period{86400, Grain::Day}), Value::period(Period{86400, Grain::Year}), Value::period(Period{0, Grain::Second}),
      list_value(List{Value::integer(1)}), list_value(List{}),
  };
  std::vector<Value> values;
  // There are 29 kinds, and 11 shares no factor with 29, so stepping by 11 visits every kind once
  // per 29 values. The 203 values therefore hold each kind seven times, mixed rather than in the
  // order of the list. A new kind must keep the total free of the factor 11, or some kinds would
  // never appear.
  for (std::size_t i = 0; i < 7 * kinds.size(); ++i) values.push_back(kinds[(i * 11) % kinds.size()]);
  // Indexes are sorted instead of values, because equal values could swap places unnoticed while
  // their indexes could not. The comparison must be a strict weak order even over the NaNs, as
  // std::stable_sort requires.
  std::vector<std::size_t> expected(values.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(),
                   [&](std::size_t a, std::size_t b) { return compare_values(values[a], values[b], units) < 0; });
  Call call;
  // No arguments are set, so the built-in sorts by value, the same order that compare_values
  // gives.
  call.name = "sort";
  const auto value_at = [&](std::size_t i) -> const Value& { return values[i]; };
  EXPECT_EQ(sort_positions(call, values.size(), value_at, units, 0, values.size()), expected);
  // The window is half open: 40 to 60 is twenty places, and they must match that slice of the full
  // order, ties included, even if the rest is never fully sorted.
  const std::vector<std::size_t> window(expected.begin() + 40, expected.begin() + 60);
  EXPECT_EQ(sort_positions(call, values.size(), value_at, units, 40, 60), window);
  // The end lies five past the size and is cut to it: from 200 to 208 over 203 values leaves the
  // last three places.
  EXPECT_EQ(sort_positions(call, values.size(), value_at, units, values.size() - 3, values.size() + 5),
            std::vector<std::size_t>(expected.end() - 3, expected.end()));
}

}  // namespace
}  // namespace nilvo
