// Value arithmetic: the scalar rules (integers that overflow into floats,
// floats, texts read as numbers, instants and durations, quantities), lists,
// records and tables coordinate by coordinate with their shape messages, the
// matrix product, and the row builders behind them.

#include "nilvo-engine/src/exec/arith/arith.hpp"
#include "nilvo-engine/src/exec/tabula/table_rows.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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
      return "q:" + display_text(v) + (v.as_quantity().written ? " written" : "");
    case ValueTag::List: {
      std::string out = "(";
      for (const Value& item : v.as_list()) out += (out.size() > 1 ? ", " : "") + arith_shown(item);
      return out + ")";
    }
    case ValueTag::Record: {
      std::string out = "%(";
      for (const Field& f : v.as_record()) out += (out.size() > 2 ? "; " : "") + f.name + "=" + arith_shown(f.value);
      return out + ")";
    }
    case ValueTag::Table: {
      const TableData& t = v.as_table();
      std::string out = t.header ? "frame[" : "array[";
      for (const std::vector<Value>& row : t.rows) {
        out += "(";
        for (std::size_t i = 0; i < row.size(); ++i) out += (i ? ", " : "") + arith_shown(row[i]);
        out += ")";
      }
      return out + "]";
    }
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
      {ArithOp::Add, day, arith_text("90 min"), "t:91800"},
      {ArithOp::Mul, Value::duration(Duration{1, 0}), arith_float(1.5), "d:1.500000000"},
      // A fraction just below a whole second carries, never 10^9 ns.
      {ArithOp::Mul, Value::duration(Duration{0, 1}), arith_float(-1e-8), "d:0.0"},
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
  EXPECT_EQ(arith_apply(ArithOp::Mul, three_m, arith_int(2)), "q:6 m written");
  EXPECT_EQ(arith_apply(ArithOp::Div, arith_int(2), three_m), "null");
  EXPECT_EQ(arith_apply(ArithOp::Div, three_m, arith_int(0)), "null");
  EXPECT_EQ(arith_apply(ArithOp::Mod, three_m, arith_int(2)), "null");
}

Value arith_list(List items) { return list_value(std::move(items)); }
Value arith_record(std::vector<std::pair<std::string, Value>> pairs) {
  Fields fields;
  for (auto& [name, value] : pairs) fields.push_back(Field{name, std::move(value)});
  return Value::record(std::move(fields));
}
Value arith_array(std::vector<std::vector<Value>> rows) { return table_value(TableData{std::move(rows), std::nullopt}); }
Value arith_frame(std::vector<std::string> header, std::vector<std::vector<Value>> rows) {
  return table_value(TableData{std::move(rows), std::move(header)});
}

TEST(ValueArithmetic, ContainersCoordinateByCoordinate) {
  const Value one_two = arith_list({arith_int(1), arith_int(2)});
  const Value tens = arith_list({arith_int(10), arith_int(20)});
  const Value rows = arith_list({one_two, arith_list({arith_int(3), arith_int(4)})});
  const Value ab = arith_record({{"a", arith_int(1)}, {"b", arith_int(2)}});
  const Value text_column = arith_array({{arith_int(1), arith_text("x")}, {arith_int(2), arith_text("y")}});
  struct Case {
    ArithOp op;
    Value l;
    Value r;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {ArithOp::Add, one_two, tens, "(i:11, i:22)"},
      {ArithOp::Add, one_two, arith_list({arith_int(1), arith_int(2), arith_int(3)}),
       "refused: +: lists of 2 and 3 elements differ in shape"},
      {ArithOp::Add, arith_list({}), arith_list({}), "()"},
      // Rows against a flat list, and the flat list against rows (side kept).
      {ArithOp::Add, rows, tens, "((i:11, i:22), (i:13, i:24))"},
      {ArithOp::Sub, tens, rows, "((i:9, i:18), (i:7, i:16))"},
      {ArithOp::Sub, arith_int(10), arith_list({arith_int(1), Value(), arith_text("a"), arith_float(2.5)}),
       "(i:9, null, a, f:7.5)"},
      {ArithOp::Mul, arith_list({arith_int(1), arith_list({arith_int(2)})}), arith_int(3), "(i:3, (i:6))"},
      {ArithOp::Add, ab, arith_record({{"b", arith_int(10)}, {"a", arith_int(20)}}), "%(a=i:21; b=i:12)"},
      {ArithOp::Add, ab, arith_record({{"a", arith_int(10)}, {"c", arith_int(20)}}),
       "refused: +: the records differ in shape, fields a, b and a, c"},
      {ArithOp::Add, ab, arith_record({{"a", arith_int(10)}}),
       "refused: +: the records differ in shape, fields a, b and a"},
      {ArithOp::Sub, ab, arith_int(1), "%(a=i:0; b=i:1)"},
      {ArithOp::Add, one_two, arith_record({{"a", arith_int(1)}, {"b", arith_int(2)}, {"c", arith_int(3)}}),
       "refused: +: a list of 2 against a record of 3 fields: a list goes coordinate by field"},
      {ArithOp::Add, one_two, arith_record({{"a", arith_int(1)}, {"b", arith_text("t")}}),
       "refused: +: field 'b' is text and takes no +"},
      {ArithOp::Sub, arith_record({{"a", arith_int(5)}, {"b", arith_text("t")}}),
       arith_list({arith_int(1), Value()}), "%(a=i:4; b=t)"},
      {ArithOp::Add, arith_list({arith_int(1), Value()}), text_column, "array[(i:2, x)(i:3, y)]"},
      {ArithOp::Add, arith_list({arith_int(1), arith_int(1)}), text_column,
       "refused: +: column '2' is text and takes no +; a null coordinate leaves it as it is"},
      // A column of Nulls only counts as text.
      {ArithOp::Sub, arith_frame({"n", "m"}, {{arith_int(5), Value()}}), arith_list({arith_int(1), arith_int(2)}),
       "refused: -: column 'm' is text and takes no -; a null coordinate leaves it as it is"},
      {ArithOp::Sub, arith_frame({"n", "m"}, {{arith_int(5), Value()}}), arith_list({arith_int(1), Value()}),
       "frame[(i:4, null)]"},
      {ArithOp::Add, arith_list({arith_int(1)}), text_column,
       "refused: +: a list of 1 against a table of 2 columns: a list goes coordinate by column"},
      {ArithOp::Add, arith_frame({"a", "b"}, {{arith_int(1), arith_int(2)}, {arith_int(3), arith_int(4)}}),
       arith_frame({"a", "c"}, {{arith_int(1), arith_int(2)}, {arith_int(3), arith_int(4)}}),
       "refused: +: the tables differ in shape, 2\u00d72 and 2\u00d72 (and in their headers)"},
      {ArithOp::Add, arith_array({{arith_int(1)}}), arith_array({{arith_int(1)}, {arith_int(2)}}),
       "refused: +: the tables differ in shape, 1\u00d71 and 2\u00d71"},
      {ArithOp::Mul, arith_array({{arith_int(1), arith_int(2)}}), arith_array({{arith_int(3), arith_float(0.5)}}),
       "array[(i:3, f:1)]"},
      {ArithOp::Add, ab, text_column,
       "refused: +: a record against a table has no rule; a list goes coordinate by column, a record of one shape "
       "against a record"},
      // A scalar against a table touches only numeric cells.
      {ArithOp::Sub, arith_int(10), arith_frame({"a", "b"}, {{arith_int(1), arith_text("t")}, {Value(), arith_float(0.5)}}),
       "frame[(i:9, t)(null, f:9.5)]"},
      // A member error inside a nested list ends the whole operation.
      {ArithOp::Add, arith_list({one_two, arith_list({arith_int(1)})}), arith_list({tens, tens}),
       "refused: +: lists of 1 and 2 elements differ in shape"},
  };
  for (const Case& c : cases) EXPECT_EQ(arith_apply(c.op, c.l, c.r), c.expected) << c.expected;
}

TEST(ValueArithmetic, DeepNestingIsRefusedWithoutRecursingOn) {
  Value nested = arith_int(1);
  for (int i = 0; i < 300; ++i) nested = arith_list({nested});
  EXPECT_EQ(arith_apply(ArithOp::Add, nested, arith_int(1)),
            "refused: +: the values are nested deeper than 256 levels");
  Value shallow = arith_int(1);
  for (int i = 0; i < 200; ++i) shallow = arith_list({shallow});
  EXPECT_TRUE(apply_arithmetic(ArithOp::Add, shallow, shallow, standard_unit_resolver()).has_value());
}

TEST(ValueArithmetic, MatrixProduct) {
  const Value m23 = arith_array({{arith_int(1), arith_int(2), arith_int(3)}, {arith_int(4), arith_int(5), arith_int(6)}});
  const Value m32 = arith_array(
      {{arith_int(7), arith_int(8)}, {arith_int(9), arith_int(10)}, {arith_int(11), arith_int(12)}});
  const std::string not_matrix =
      "refused: x is the matrix product: it takes a matrix (an array of one numeric type) or a vector (a list of "
      "numbers) on each side, not ";
  struct Case {
    Value l;
    Value r;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {m23, m32, "array[(i:58, i:64)(i:139, i:154)]"},
      {m23, arith_list({arith_int(1), arith_int(1), arith_int(1)}), "(i:6, i:15)"},
      {arith_list({arith_int(1), arith_int(1)}), m23, "(i:5, i:7, i:9)"},
      {m23, arith_list({arith_int(1), arith_int(2)}),
       "refused: x: a matrix of 2\u00d73 against a vector of 2: the inner dimensions differ (3 and 2)"},
      {m23, m23, "refused: x: matrices of 2\u00d73 and 2\u00d73: the inner dimensions differ (3 and 2)"},
      {arith_list({arith_int(1)}), m23,
       "refused: x: a vector of 1 against a matrix of 2\u00d73: the inner dimensions differ (1 and 2)"},
      {arith_list({arith_int(1), arith_int(2)}), arith_list({arith_int(3), arith_int(4)}), "i:11"},
      {arith_list({arith_int(1), arith_float(0.5)}), arith_list({arith_int(3), arith_int(4)}), "f:5"},
      {arith_list({arith_int(1)}), arith_list({arith_int(3), arith_int(4)}), "refused: x: vectors of 1 and 2: the lengths differ"},
      {arith_list({arith_int(arith_max), arith_int(1)}), arith_list({arith_int(1), arith_int(1)}),
       "f:9.223372036854776e+18"},
      {arith_int(2), arith_int(3), not_matrix + "a number and a number"},
      {arith_list({arith_text("1")}), arith_list({arith_int(1)}), not_matrix + "a list and a list"},
      {arith_frame({"a"}, {{arith_int(1)}}), arith_list({arith_int(1)}), not_matrix + "a frame 1\u00d71 and a list"},
      {arith_array({{arith_int(1), Value()}}), arith_list({arith_int(1), arith_int(1)}),
       not_matrix + "an array 1\u00d72 and a list"},
      {arith_array({{arith_text("1")}}), arith_list({arith_int(1)}), not_matrix + "an array 1\u00d71 and a list"},
      // A short second row would be read past its end.
      {arith_array({{arith_int(1), arith_int(2)}, {arith_int(3)}}), arith_list({arith_int(1), arith_int(1)}),
       not_matrix + "an array 2\u00d72 and a list"},
      {arith_array({}), arith_list({arith_int(1)}), not_matrix + "an array 0\u00d70 and a list"},
  };
  for (const Case& c : cases) EXPECT_EQ(arith_apply(ArithOp::Times, c.l, c.r), c.expected) << c.expected;
}

TEST(ValueArithmetic, ElementwiseStopsAtTheFirstError) {
  const UnitResolver& units = standard_unit_resolver();
  const List bad = {arith_int(1), arith_list({arith_int(1), arith_int(2)}), arith_int(3)};
  const List pair = {arith_list({arith_int(1)}), arith_int(2)};
  // The second pair fails; the third is never reached.
  const auto failed = elementwise_arithmetic(ArithOp::Add, bad, List{arith_int(1), arith_list({arith_int(1)}), arith_int(3)}, units);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "+: lists of 2 and 1 elements differ in shape");
  const auto shorter = elementwise_arithmetic(ArithOp::Mul, List{arith_int(2), arith_int(3), arith_int(4)},
                                              List{arith_int(5), arith_int(6)}, units);
  ASSERT_TRUE(shorter.has_value());
  EXPECT_EQ(arith_shown(list_value(*shorter)), "(i:10, i:18)");
  const auto mirrored = elementwise_arithmetic(ArithOp::Sub, pair, arith_int(10), true, units);
  ASSERT_TRUE(mirrored.has_value());
  EXPECT_EQ(arith_shown(list_value(*mirrored)), "((i:9), i:8)");
  EXPECT_TRUE(elementwise_arithmetic(ArithOp::Add, List{}, List{}, units)->empty());
}

TEST(ValueArithmetic, RecordShapeHelpers) {
  const Fields ab = {Field{"a", Value()}, Field{"b", Value()}};
  const Fields ba = {Field{"b", Value()}, Field{"a", Value()}};
  const Fields ac = {Field{"a", Value()}, Field{"c", Value()}};
  auto it = ab.begin();
  EXPECT_TRUE(field_names_all_present(it, ab.end(), ba));
  EXPECT_EQ(it, ab.end());
  it = ab.begin();
  EXPECT_FALSE(field_names_all_present(it, ab.end(), ac));
  EXPECT_EQ(it, ab.end());  // just past "b", the field without a namesake
  it = ab.begin();
  EXPECT_FALSE(field_names_all_present(it, ab.end(), Fields{}));
  EXPECT_EQ(it, ab.begin() + 1);
  const Fields abc = {Field{"a", Value()}, Field{"b", Value()}, Field{"c", Value()}};
  const Fields ax = {Field{"a", Value()}, Field{"x", Value()}};
  it = abc.begin();
  EXPECT_FALSE(field_names_all_present(it, abc.end(), ax));
  EXPECT_EQ(it, abc.begin() + 2) << "stops just past b, c is never read";
  EXPECT_EQ(record_field_list(Fields{Field{"a", Value()}, Field{"b", Value()}, Field{"c", Value()}}), "a, b, c");
  EXPECT_EQ(record_field_list(Fields{}), "");
}

TEST(ValueArithmetic, TimeValuesOfTexts) {
  const UnitResolver& units = standard_unit_resolver();
  struct Case {
    Value v;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {arith_text("1970-01-02"), "t:86400"},
      {arith_text("P1D"), "d:86400.0"},
      {arith_text("-P1D"), "d:-86400.0"},
      {arith_text("90 min"), "d:5400.0"},
      {Value::duration(Duration{2, 0}), "d:2.0"},
      {arith_text("soon"), "none"},
      {arith_int(5), "none"},
  };
  for (const Case& c : cases) {
    const std::optional<Value> v = to_time_value(c.v, units);
    EXPECT_EQ(v ? arith_shown(*v) : "none", c.expected) << c.expected;
  }
}

// Counts the unit texts it is asked about, answering as the standard one does.
class ArithAskedUnits : public UnitResolver {
 public:
  std::optional<UnitResolution> resolve(std::string_view unit_text) const override {
    ++asked;
    return standard_unit_resolver().resolve(unit_text);
  }
  mutable int asked = 0;
};

TEST(ValueArithmetic, InstantTextsNeverAskTheUnitReader) {
  const ArithAskedUnits units;
  struct Case {
    Value v;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {arith_text("2024-05-12"), "t:1715472000"},
      {arith_text("2024-05-12T10:30:00Z"), "t:1715509800"},
      {Value::instant(Instant{1715509800, 5, std::int16_t{60}}), "t:1715509800"},
  };
  for (const Case& c : cases) {
    const std::optional<Value> v = to_time_value(c.v, units);
    ASSERT_TRUE(v.has_value()) << c.expected;
    EXPECT_EQ(arith_shown(*v), c.expected);
  }
  EXPECT_EQ(units.asked, 0);
  const Instant held{1715509800, 5, std::int16_t{60}};
  EXPECT_EQ(to_time_value(Value::instant(held), units)->as_instant(), held) << "an Instant is its own copy";
}

TEST(TableRows, TransposeSliceAndBroadcast) {
  const std::vector<std::vector<Value>> ragged = {{arith_int(1), arith_int(2), arith_int(3)}, {arith_int(4)}};
  EXPECT_EQ(arith_shown(arith_array(transpose_columns(ragged, 0, 3))), "array[(i:1, i:4)(i:2, null)(i:3, null)]");
  EXPECT_TRUE(transpose_columns(ragged, 2, 1).empty());
  const TableData table{ragged, std::nullopt};
  EXPECT_EQ(arith_shown(arith_array(slice_table_rows(table, 0, 2, 1, 3))), "array[(i:2, i:3)(null, null)]");
  EXPECT_TRUE(slice_table_rows(table, 1, 0, 0, 3).empty());
  // Rows past the table stop the slice instead of reading outside it.
  EXPECT_EQ(slice_table_rows(table, 1, 9, 0, 1).size(), 1u);
  const std::vector<std::vector<Value>> mixed = {
      {arith_int(1), Value::period(Period{}), arith_text("t"), Value::duration(Duration{1, 0})}};
  EXPECT_EQ(arith_shown(arith_array(broadcast_rows(mixed, arith_int(2), ArithOp::Mul, true, standard_unit_resolver()))),
            "array[(i:2, " + display_text(Value::period(Period{})) + ", t, d:2.0)]");
}

}  // namespace
}  // namespace nilvo
