/*
 * Turns vectors of values into tulm assignments and compares the exact lines, from single scalars
 * up to a finished document. The emitters append to a TulmBuilder, which gathers the lines and the
 * type libraries they need, and return a result that tests false and carries a message on failure.
 * Each value is addressed by its index under /@results; records and lists extend that path, with
 * segment names made unique within their record. A refused typed assignment is retried as text,
 * and the emission stops with an error if that is refused too.
 */
#include "nilvo-engine/src/exec/serialize/serialize.hpp"

#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-engine/tests/exec/record_values.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::record_of;

std::vector<std::string> emitted(const std::vector<Value>& results) {
  TulmBuilder builder;
  auto done = emit_results_as_tulm(builder, results);
  // error() is read just on failure, as a successful result holds none. The lines are returned
  // either way, so a failed emission also shows up in the caller's comparison.
  EXPECT_TRUE(done) << (done ? "" : done.error());
  return builder.lines;
}

TEST(TulmResults, ScalarResultsAreTypedValues) {
  // A scalar result has no field name of its own, so it is stored under "value" at its index.
  EXPECT_EQ(emitted({Value::integer(1), Value::integer(2)}),
            (std::vector<std::string>{"!int'/@results/0::value=1", "!int'/@results/1::value=2"}));
  // A null leaves nothing after the equals sign; the !null type is what tells it from an empty
  // text.
  EXPECT_EQ(emitted({Value::null(), Value::boolean(true), Value::real(0.5), Value::text("a b")}),
            (std::vector<std::string>{"!null'/@results/0::value=", "!bool'/@results/1::value=true",
                                      "!float'/@results/2::value=0.5", "!str'/@results/3::value=a b"}));
}

TEST(TulmResults, SegmentNames) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> segments;
  };
  // Characters that do not fit become dashes, runs of dashes shrink to one and those at the ends
  // go, so "-a--b-" gives a-b. If nothing is left the name is "value". A name already taken gets
  // -2, then -3, in order of arrival.
  const Case cases[] = {
      {{"first name", "first-name"}, {"first-name", "first-name-2"}},
      {{"é"}, {"value"}},
      {{"__x__"}, {"__x__"}},
      {{"-a--b-", "a b", "a.b"}, {"a-b", "a-b-2", "a-b-3"}},
      {{"", "value"}, {"value", "value-2"}},
      {{"1a", "007"}, {"1a", "007"}},
  };
  for (const auto& c : cases) {
    // The set of used names is shared by the names of one case and fresh for the next; without
    // sharing, no suffix would ever appear.
    UsedSegments used;
    std::vector<std::string> got;
    for (const auto& name : c.names) got.push_back(tulm_segment_name(name, used));
    EXPECT_EQ(got, c.segments) << c.names.front();
  }
}

TEST(TulmResults, RecordsAndListsNest) {
  List tags{Value::text("a"), Value::text("b")};
  // Mixes records and a scalar so that both address forms occur in one list. Positions run across
  // both kinds: the record items become path steps 0 and 2, while the 7 between them is assigned
  // directly as ::1.
  List people{record_of({{"n", Value::integer(1)}}), Value::integer(7), record_of({{"n", Value::integer(2)}})};
  // The two first names clash once the space turns into a dash, so the later one gets -2. An empty
  // list or record has no members to carry a line, so it is written as the text [] or {}.
  const Value result = record_of({
      {"first name", Value::text("ann")},
      {"first-name", Value::text("bob")},
      {"tags", list_value(std::move(tags))},
      {"people", list_value(std::move(people))},
      {"inner", record_of({{"first name", Value::integer(3)}})},
      {"none", list_value({})},
      {"blank", Value::record({})},
  });
  EXPECT_EQ(emitted({result}), (std::vector<std::string>{
                                   // Segments that are no bare step are quoted.
                                   "!str'/@results/0::\"first-name\"=ann",
                                   "!str'/@results/0::\"first-name-2\"=bob",
                                   "!str'/@results/0/@tags::0=a",
                                   "!str'/@results/0/@tags::1=b",
                                   "!int'/@results/0/@people/0::n=1",
                                   "!int'/@results/0/@people::1=7",
                                   "!int'/@results/0/@people/2::n=2",
                                   "!int'/@results/0/inner::\"first-name\"=3",  // a nested record has its own names
                                   "!str'/@results/0::none=[]",
                                   "!str'/@results/0::blank={}",
                               }));
}

TEST(TulmResults, SegmentsThatAreNoBareStepAreQuoted) {
  // Digits alone or letters with an underscore may stand bare; a digit followed by a letter needs
  // quotes.
  const Value result = record_of({{"1a", Value::integer(1)}, {"12", Value::integer(2)}, {"a_b", Value::integer(3)}});
  EXPECT_EQ(emitted({result}), (std::vector<std::string>{"!int'/@results/0::\"1a\"=1", "!int'/@results/0::12=2",
                                                         "!int'/@results/0::a_b=3"}));
}

TEST(TulmResults, TimesAndUnits) {
  const std::int64_t jan2 = days_from_civil(2024, 1, 2) * 86400;
  TulmBuilder builder;
  // The first three instants share the same second and differ in one field each: nothing extra
  // gives a date, a nonzero fraction a localdatetime, and a set offset a datetime. The duration is
  // 1 + 500000000 / 10^9 = 1.5 seconds. The quantity uses its written form, 1.5 km, not the 1500 m
  // it equals.
  const std::vector<Value> results{
      Value::instant(Instant{jan2, 0, std::nullopt}),
      Value::instant(Instant{jan2, 1, std::nullopt}),
      Value::instant(Instant{jan2, 0, std::int16_t{60}}),
      Value::duration(Duration{1, 500000000}),
      Value::quantity(Quantity{1500, "m", WrittenForm{1.5, "km"}}),
  };
  ASSERT_TRUE(emit_results_as_tulm(builder, results));
  // Asserted, not merely expected, because the checks below index the lines.
  ASSERT_EQ(builder.lines.size(), 5U);
  EXPECT_TRUE(builder.lines[0].starts_with("!std/time/date'/@results/0::value=2024-01-02")) << builder.lines[0];
  EXPECT_TRUE(builder.lines[1].starts_with("!std/time/localdatetime'/@results/1::value=")) << builder.lines[1];
  EXPECT_TRUE(builder.lines[2].starts_with("!std/time/datetime'/@results/2::value=")) << builder.lines[2];
  EXPECT_EQ(builder.lines[3], "!float:s'/@results/3::value=1.5");
  EXPECT_EQ(builder.lines[4], "!float:km'/@results/4::value=1.5");
  // Three lines use types from this library, yet it is listed once.
  EXPECT_EQ(builder.type_libraries, std::vector<std::string>{"std/time"});
  // Before the epoch, midnight is found by flooring.
  TulmBuilder early;
  ASSERT_TRUE(emit_results_as_tulm(early, std::vector<Value>{Value::instant(Instant{-86400, 0, std::nullopt})}));
  EXPECT_TRUE(early.lines[0].starts_with("!std/time/date'")) << early.lines[0];
}

TEST(TulmResults, RefusedAssignmentsFallBack) {
  // A text with a line break is refused as "str" and then as its JSON text,
  // which has the break escaped.
  EXPECT_EQ(emitted({Value::text("a\nb")}), std::vector<std::string>{"!str'/@results/0::value=\"a\\nb\""});
  // A unit the builder does not take falls back to the display text.
  TulmBuilder builder;
  ASSERT_TRUE(emit_results_as_tulm(builder, std::vector<Value>{Value::quantity(Quantity{2, "m", WrittenForm{2, "m2"}})}));
  ASSERT_EQ(builder.lines.size(), 1U);
  // Just the type and address are pinned down; the wording of the display text is left open.
  EXPECT_TRUE(builder.lines[0].starts_with("!str'/@results/0::value=")) << builder.lines[0];
}

TEST(TulmResults, UnwritableValueStopsTheEmission) {
  // Both the typed and the JSON assignment are refused for a bad namepath.
  TulmBuilder builder;
  // Calls the scalar emitter directly to control the namepath. The good assignment comes first so
  // that the final count shows the refused one added no line.
  auto done = emit_scalar_as_tulm(builder, "/x::y", Value::integer(1));
  ASSERT_TRUE(done);
  auto refused = emit_scalar_as_tulm(builder, "bad path::y", Value::integer(1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "emitting tulm: namepath 'bad path::y' is not a valid canonical namepath");
  EXPECT_EQ(builder.lines.size(), 1U);
}

TEST(TulmResults, DeepNestingIsRefused) {
  Value deep = Value::integer(1);
  // Each round moves the value so far into a new one-field record, giving 1000 nested records
  // without copying.
  for (int i = 0; i < 1000; ++i) deep = record_of({{"a", std::move(deep)}});
  TulmBuilder builder;
  auto done = emit_results_as_tulm(builder, std::vector<Value>{deep});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "emitting tulm: values nest too deeply");
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

// The finished document is laid out for reading, and what is laid out reads back.
TEST(TulmResults, FinishedTextIsFormattedAndLexes) {
  // The dollar sign is there to show its escape: it comes out doubled.
  const Value results[] = {record_of({{"name", Value::text("a$b")}, {"n", Value::integer(2)}}), Value::integer(7)};
  const auto text = values_to_tulm_text(results);
  ASSERT_TRUE(text) << text.error();
  // The indexes are gone from the layout; each result opens its own [/@results] section, which
  // keeps the two apart. Integers have their type on the line before, the text has none.
  EXPECT_EQ(*text, ".!tulm\n\n[/@results]\nname=a$$b\n!int\nn=2\n[/@results]\n!int\nvalue=7\n[]\n");
  // Returns a fault if there is one, so an empty result means the text was accepted.
  const auto fault = check_tulm_text(*text, LexProfile::Data);
  EXPECT_FALSE(fault) << (fault ? lex_error_display(*fault) : "");
}

}  // namespace
}  // namespace nilvo
