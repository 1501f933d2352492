/*
 * Tests the rules that turn sheet cells into values, header names and a bounded rectangle. The
 * helpers build cells of a given kind and render values as text with their tag, so that a table of
 * cases can compare type and content together. The cases concentrate on the edges: the largest
 * numbers kept as integers, serial dates that are fractional, huge or not a number, and rectangles
 * exactly at their limits and one step beyond.
 */
#include "nilvo-xlsx/src/cells/cells.hpp"

#include "nilvo-time/src/temporal/temporal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace nilvo {
namespace {

SheetCell number(double v, CellKind kind = CellKind::float_number) {
  SheetCell cell;
  cell.kind = kind;
  cell.number = v;
  return cell;
}
SheetCell text(CellKind kind, std::string t) {
  SheetCell cell;
  cell.kind = kind;
  cell.text = std::move(t);
  return cell;
}

// The wall-clock text of an instant, to the second.
std::string civil(const Instant& instant) {
  // Only the whole seconds are rendered; the tests check nanos separately.
  const CivilDateTime t = civil_from_epoch_seconds(instant.seconds);
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02u-%02uT%02u:%02u:%02u", static_cast<long long>(t.year), t.month, t.day,
                t.hour, t.minute, t.second);
  return out;
}

// Puts the tag's number in front, so an integer 3 and a text "3" do not compare equal. Instants go
// through civil to get a fixed form.
std::string shown(const Value& value) {
  std::string out = std::to_string(static_cast<int>(value.tag())) + ":";
  if (value.is(ValueTag::Instant)) return out + civil(value.as_instant());
  display_value(value, out);
  return out;
}
std::string tagged(ValueTag tag, std::string display) {
  return std::to_string(static_cast<int>(tag)) + ":" + display;
}

// Whole floats become integers only below 9e15 in magnitude, and 9e15 itself stays a float on both
// sides of zero. ISO dates, durations and error codes stay text as written; only a serial becomes
// an instant.
TEST(CellRule, EachKindToItsValue) {
  SheetCell boolean;
  boolean.kind = CellKind::boolean;
  boolean.boolean = true;
  SheetCell integer;
  integer.kind = CellKind::integer;
  integer.integer = -7;
  struct Case {
    const char* name;
    SheetCell cell;
    ValueTag tag;
    std::string display;
  };
  const Case cases[] = {
      {"empty", SheetCell{}, ValueTag::Null, ""},
      {"integral float", number(3.0), ValueTag::Integer, "3"},
      {"negative zero", number(-0.0), ValueTag::Integer, "0"},
      {"fraction", number(3.5), ValueTag::Float, "3.5"},
      {"just below 9e15", number(8999999999999999.0), ValueTag::Integer, "8999999999999999"},
      {"9e15 stays a float", number(9e15), ValueTag::Float, ""},
      {"negative 9e15", number(-9e15), ValueTag::Float, ""},
      {"integer", integer, ValueTag::Integer, "-7"},
      {"boolean", boolean, ValueTag::Boolean, "true"},
      {"empty string", text(CellKind::string, ""), ValueTag::Text, ""},
      {"spaces kept", text(CellKind::string, "  x "), ValueTag::Text, "  x "},
      {"ISO date", text(CellKind::date_iso, "2024-01-01"), ValueTag::Text, "2024-01-01"},
      {"ISO duration", text(CellKind::duration_iso, "PT12H00M00S"), ValueTag::Text, "PT12H00M00S"},
      {"error", text(CellKind::error, "#DIV/0!"), ValueTag::Text, "#DIV/0!"},
      {"serial date", number(45292, CellKind::date_serial), ValueTag::Instant, "2024-01-01T00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value value = workbook_cell_value(c.cell);
    EXPECT_EQ(value.tag(), c.tag);
    // An empty display means that only the tag is checked, as for the 9e15 cases, whose rendering
    // is left open.
    if (!c.display.empty()) {
      EXPECT_EQ(shown(value), tagged(c.tag, c.display));
    }
  }
  // Kept out of the table because NaN equals nothing, itself included; as_float shows that both
  // stay floats.
  EXPECT_TRUE(std::isinf(workbook_cell_value(number(INFINITY)).as_float()));
  EXPECT_TRUE(std::isnan(workbook_cell_value(number(NAN)).as_float()));
}

// Serial 25569 is the Unix epoch, so 45292 gives (45292 - 25569) * 86400 = 19723 * 86400 =
// 1704067200 seconds. A serial of 0.5 is noon on day zero, 25569 days before the epoch.
TEST(SerialToInstant, DaysFrom1899WithTheFractionAsTimeOfDay) {
  struct Case {
    double serial;
    std::int64_t seconds;
    std::uint32_t nanos;
    const char* shown;
  };
  const Case cases[] = {
      {45292, 1704067200, 0, "2024-01-01T00:00:00"},
      {45292.75, 1704067200 + 18 * 3600, 0, "2024-01-01T18:00:00"},
      {0.5, -2209161600 + 12 * 3600, 0, "1899-12-30T12:00:00"},
      {25569, 0, 0, "1970-01-01T00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    const Instant instant = serial_to_instant(c.serial);
    EXPECT_EQ(instant.seconds, c.seconds);
    EXPECT_EQ(instant.nanos, c.nanos);
    // A serial says nothing of a time zone, so the instant must carry no offset.
    EXPECT_FALSE(instant.offset.has_value());
    EXPECT_EQ(civil(instant), c.shown);
  }
  // The float formula as it stands: 45292.1 is a hair before 02:24.
  const Instant tenth = serial_to_instant(45292.1);
  // A tenth of a day is 8640 seconds, 02:24:00, but the nearest double lies slightly below, so the
  // second is 02:23:59 with nanos close to a full second.
  EXPECT_EQ(tenth.seconds, 1704067200 + 2 * 3600 + 23 * 60 + 59);
  EXPECT_GT(tenth.nanos, 999'000'000u);
  EXPECT_LT(tenth.nanos, 1'000'000'000u);
  // Out of range saturates, NaN gives the epoch; the fraction never reaches a second.
  EXPECT_EQ(serial_to_instant(1e300).seconds, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(serial_to_instant(-1e300).seconds, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(serial_to_instant(NAN).seconds, 0);
  EXPECT_EQ(serial_to_instant(NAN).nanos, 0u);
  // The largest double below 45293 is about 0.6 microseconds before midnight, where rounding up
  // the fraction could yield a full 1'000'000'000 nanos.
  EXPECT_LT(serial_to_instant(std::nextafter(45293.0, 0.0)).nanos, 1'000'000'000u);
}

// Trimming belongs to the string kind alone: the ISO date keeps its leading space. A serial date
// yields its number, not a date, and an empty cell yields no candidate at all.
TEST(HeaderCandidate, StringsTrimmedOtherKindsByDisplayText) {
  SheetCell boolean;
  boolean.kind = CellKind::boolean;
  boolean.boolean = true;
  struct Case {
    const char* name;
    SheetCell cell;
    std::optional<std::string> candidate;
  };
  const Case cases[] = {
      {"empty", SheetCell{}, std::nullopt},
      {"spaces and a no-break space trimmed", text(CellKind::string, " \u00a0id\t "), "id"},
      {"integral float", number(2024), "2024"},
      {"fraction", number(1.5), "1.5"},
      {"serial keeps its number", number(45292.5, CellKind::date_serial), "45292.5"},
      {"boolean", boolean, "true"},
      {"error code", text(CellKind::error, "#N/A"), "#N/A"},
      {"ISO text unchanged", text(CellKind::date_iso, " 2024-01-01"), " 2024-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(header_candidate(c.cell), c.candidate);
  }
}

// Four cells go in and three come out, ordered by row and then column: (4,1) holds 3, (4,2) holds
// 4 in place of 1, and (6,1) holds 2.
TEST(RectangleBuilder, BoundsFromTheCellsPresentAndTheirLimits) {
  RectangleBuilder cells;
  ASSERT_TRUE(cells.add(4, 2, number(1)));
  ASSERT_TRUE(cells.add(6, 1, number(2)));
  ASSERT_TRUE(cells.add(4, 1, number(3)));  // out of order: sorted at the end
  ASSERT_TRUE(cells.add(4, 2, number(4)));  // written again: the later one stays
  const SheetRectangle r = cells.finish();
  EXPECT_EQ(r.first_row, 4u);
  EXPECT_EQ(r.last_row, 6u);
  EXPECT_EQ(r.first_column, 1u);
  EXPECT_EQ(r.last_column, 2u);
  // Asserted, not expected, so that the test stops before indexing cells that are not there.
  ASSERT_EQ(r.cells.size(), 3u);
  EXPECT_EQ(r.cells[0].cell.number, 3);
  EXPECT_EQ(r.cells[1].cell.number, 4);
  EXPECT_EQ(r.cells[2].cell.number, 2);

  RectangleBuilder wide;
  ASSERT_TRUE(wide.add(0, 0, number(1)));
  // Columns 0 to 4094 are 4095 columns, the widest span accepted; column 4095 makes it 4096.
  ASSERT_TRUE(wide.add(0, 4094, number(1)));
  EXPECT_FALSE(wide.add(0, 4095, number(1)));
  EXPECT_EQ(wide.reason(), "its cells span 4096 columns, more than 4095");
  // This cell would fit by itself, inside the columns already covered.
  EXPECT_FALSE(wide.add(0, 1, number(1))) << "a failed builder stays failed";

  RectangleBuilder tall;
  ASSERT_TRUE(tall.add(0, 0, number(1)));
  ASSERT_TRUE(tall.add(0, 3, number(1)));
  // The limit is on the area spanned, not on the cells held: 16777216 rows of 4 columns are
  // exactly 67108864, with just three cells added. One more row goes over.
  ASSERT_TRUE(tall.add((std::uint64_t{1} << 24) - 1, 0, number(1)));
  EXPECT_FALSE(tall.add(std::uint64_t{1} << 24, 0, number(1)));
  EXPECT_EQ(tall.reason(), "its cells span 16777217 rows of 4 columns, more than 67108864 cells");
}

}  // namespace
}  // namespace nilvo
