// Bolt values as engine values, and PackStream read back from the writer and
// from hand-written bytes (the bounds on depth and declared sizes).

#include "nilvo-memgraph/src/values/values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace nilvo {
namespace {

using Kind = BoltValue::Kind;

// These builders set the kind together with the one member that kind reads; the other members keep
// their defaults.
BoltValue integer(std::int64_t n) { return BoltValue{.kind = Kind::Integer, .integer = n}; }
BoltValue real(double x) { return BoltValue{.kind = Kind::Float, .real = x}; }
BoltValue text(std::string s) { return BoltValue{.kind = Kind::String, .text = std::move(s)}; }
BoltValue structure(std::uint8_t tag, std::vector<BoltValue> fields) {
  return BoltValue{.kind = Kind::Structure, .tag = tag, .items = std::move(fields)};
}
BoltValue map(std::vector<std::pair<std::string, BoltValue>> entries) {
  return BoltValue{.kind = Kind::Map, .entries = std::move(entries)};
}

// The engine value's display with its kind, or "(left out)".
std::string shown(const BoltValue& value) {
  // An empty optional means the property is dropped altogether, which differs from a value that
  // converts to null and shows as "null ".
  std::optional<Value> converted = bolt_property_value(value);
  if (!converted) return "(left out)";
  std::string out;
  display_value(*converted, out);
  static constexpr const char* kinds[] = {"null", "boolean", "integer", "float", "text", "list"};
  // The index is the position of the held alternative in the value's variant, so the names above
  // must stay in the order of its alternatives.
  const std::size_t index = converted->storage().index();
  // The display of a list carries no outer brackets, so they are added here; this keeps an empty
  // list visible as "[]".
  if (index == 5) out = "[" + out + "]";
  return std::string(index < 6 ? kinds[index] : "other") + " " + out;
}

// 2024-03-01 10:00 UTC and 2024-07-01 10:00 UTC.
constexpr std::int64_t march = 1709287200;
// Berlin is on summer time at this instant and on winter time at the one above, so the same zone
// name must give +02:00 here and +01:00 there.
constexpr std::int64_t july = 1719828000;

// NaN and the infinities become null instead of being left out. A float inside a map keeps its
// point, as in {"a":2.0}, so it stays distinct from an integer, while a bare 2.0 displays as 2.
TEST(BoltValues, EveryKindConverts) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // For tag 0x45 the first field counts 2629800 seconds each (30.4375 days of 86400) and the
  // second 86400, and the last field goes out as the second list element. Sums that do not fit are
  // held at the 64-bit limits: the largest count gives 9223372036854775807 and its negative gives
  // the minimum.
  const struct {
    // Tag 0x74 holds nanoseconds since midnight: 43200500000000 is 12 hours and half a second. The
    // fraction prints with 3, 6 or 9 digits, whichever is the shortest that loses nothing, and not
    // at all when zero. A full day, 86400000000000, is already out of range.
    BoltValue value;
    // Tags 0x49 and 0x69 carry seconds in UTC, so the offset moves the clock shown: 10:00 with
    // -5400 reads 08:30-01:30. Tags 0x46 and 0x66 carry the local clock, so 10:00 stays 10:00 and
    // the offset is only appended. An offset of a full day or an unknown zone name leaves the
    // value out.
    std::string expected;
  } cases[] = {
      {integer(-1), "integer -1"},
      {integer(max), "integer 9223372036854775807"},
      {real(2.0), "float 2"},
      {real(std::nan("")), "null "},
      {real(-std::numeric_limits<double>::infinity()), "null "},
      {map({{"a", real(2.0)}}), "text {\"a\":2.0}"},
      {map({{"a", integer(1)}}), "text {\"a\":1}"},
      {map({}), "text {}"},
      {BoltValue{.kind = Kind::Bytes, .text = std::string("\x00\xff", 2)}, "list [0, 255]"},
      {BoltValue{.kind = Kind::List}, "list []"},
      {BoltValue{.kind = Kind::List, .items = {text("x"), map({{"k", text("v\"")}})}},
       "list [x, {\"k\":\"v\\\"\"}]"},
      {structure(0x45, {integer(1), integer(0), integer(0), integer(0)}), "list [2629800, 0]"},
      {structure(0x45, {integer(0), integer(1), integer(0), integer(5)}), "list [86400, 5]"},
      {structure(0x45, {integer(max), integer(0), integer(0), integer(0)}), "list [9223372036854775807, 0]"},
      {structure(0x45, {integer(-max), integer(-1), integer(0), integer(0)}), "list [-9223372036854775808, 0]"},
      {structure(0x74, {integer(43200500000000)}), "text 12:00:00.500"},
      {structure(0x74, {integer(43200000001000)}), "text 12:00:00.000001"},
      {structure(0x74, {integer(43200000000001)}), "text 12:00:00.000000001"},
      {structure(0x74, {integer(43200000000000)}), "text 12:00:00"},
      {structure(0x74, {integer(86400000000000)}), "(left out)"},
      {structure(0x54, {integer(3600000000000), integer(3600)}), "text 01:00:00"},
      {structure(0x44, {integer(19783)}), "text 2024-03-01"},
      {structure(0x44, {integer(-1)}), "text 1969-12-31"},
      {structure(0x44, {integer(max)}), "(left out)"},
      {structure(0x49, {integer(march), integer(0), integer(0)}), "text 2024-03-01T10:00:00+00:00"},
      {structure(0x49, {integer(march), integer(0), integer(-5400)}), "text 2024-03-01T08:30:00-01:30"},
      {structure(0x49, {integer(march), integer(0), integer(86400)}), "(left out)"},
      {structure(0x46, {integer(march), integer(250000000), integer(3600)}), "text 2024-03-01T10:00:00.250+01:00"},
      {structure(0x69, {integer(march), integer(0), text("Europe/Berlin")}), "text 2024-03-01T11:00:00+01:00"},
      {structure(0x69, {integer(july), integer(0), text("Europe/Berlin")}), "text 2024-07-01T12:00:00+02:00"},
      {structure(0x66, {integer(march), integer(0), text("Europe/Berlin")}), "text 2024-03-01T10:00:00+01:00"},
      {structure(0x69, {integer(march), integer(0), text("Mars/Olympus")}), "(left out)"},
      {structure(0x64, {integer(march), integer(1000)}), "text 2024-03-01T10:00:00.000001"},
      {structure(0x58, {integer(7203), real(1.5), real(2.0)}), "text {\"sr_id\":7203,\"x\":1.5,\"y\":2.0}"},
      {structure(0x59, {integer(9157), real(1), real(-2.5), real(1e300)}),
       "text {\"sr_id\":9157,\"x\":1.0,\"y\":-2.5,\"z\":1e+300}"},
      {structure(0x4E, {integer(1), BoltValue{.kind = Kind::List}, map({{"n", text("a")}})}), "text {\"n\":\"a\"}"},
      // A bad temporal value inside a list or map leaves the whole property out.
      {BoltValue{.kind = Kind::List, .items = {structure(0x44, {text("x")})}}, "(left out)"},
      {map({{"at", structure(0x74, {integer(-1)})}}), "(left out)"},
  };
  // The expected text doubles as the failure message, since a BoltValue row has no short name of
  // its own.
  for (const auto& each : cases) EXPECT_EQ(shown(each.value), each.expected) << each.expected;
}

TEST(BoltValues, PropertiesByNameFromNodesAndRelationships) {
  // The properties are the third field of a node and the fifth of a relationship. The day count of
  // "bad" is too large for a date, so reading it looks the same as reading a name that is not
  // there.
  const BoltValue node = structure(0x4E, {integer(-5), BoltValue{.kind = Kind::List},
                                          map({{"a", integer(1)}, {"bad", structure(0x44, {integer(INT64_MAX)})}})});
  const BoltValue relationship =
      structure(0x52, {integer(9), integer(1), integer(2), text("KNOWS"), map({{"since", integer(2020)}})});
  ASSERT_TRUE(read_bolt_property(node, "a"));
  // The result pairs the property's name with its converted value.
  EXPECT_EQ(read_bolt_property(node, "a")->first, "a");
  EXPECT_FALSE(read_bolt_property(node, "bad"));
  EXPECT_FALSE(read_bolt_property(node, "missing"));
  ASSERT_TRUE(read_bolt_property(relationship, "since"));
  EXPECT_EQ(std::get<std::int64_t>(read_bolt_property(relationship, "since")->second.storage()), 2020);
  // A value that is neither a node nor a relationship has no properties, and asking it for one is
  // answered with none.
  EXPECT_FALSE(read_bolt_property(text("x"), "a"));
}

// The values are picked so that different encodings of lengths and integers are written and read
// back.
TEST(PackStream, WrittenValuesReadBack) {
  PackWriter writer;
  // Headers declare how many values follow, so the calls below must supply exactly three fields:
  // the text, the map and the list.
  writer.structure(0x10, 3);
  // 70000 is past 65535, so the length needs the 32-bit form.
  writer.text(std::string(70000, 'q'));
  writer.map_header(2);
  writer.text("n");
  // -200 does not fit one signed byte and takes the 16-bit form; the minimum below needs all 64
  // bits.
  writer.integer(-200);
  writer.text("big");
  writer.integer(std::numeric_limits<std::int64_t>::min());
  writer.list_header(3);
  // -16 and 127 are the two ends of the range PackStream stores in the marker byte itself. 40000
  // is past 32767 and so takes 32 bits.
  writer.integer(-16);
  writer.integer(127);
  writer.integer(40000);
  const std::optional<BoltValue> read = read_packstream(writer.take());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->kind, Kind::Structure);
  EXPECT_EQ(read->tag, 0x10);
  // The counts are asserted before the items are indexed, so a short read ends the test instead of
  // running past the vector.
  ASSERT_EQ(read->items.size(), 3u);
  EXPECT_EQ(read->items[0].text.size(), 70000u);
  EXPECT_EQ(read->items[1].field("n")->integer, -200);
  EXPECT_EQ(read->items[1].field("big")->integer, std::numeric_limits<std::int64_t>::min());
  ASSERT_EQ(read->items[2].items.size(), 3u);
  EXPECT_EQ(read->items[2].items[0].integer, -16);
  EXPECT_EQ(read->items[2].items[2].integer, 40000);
}

// One byte an element on the wire, a slot an element decoded: the budget counts the
// storage the tree holds (each list's by its capacity as it grows, the texts' heap
// bytes), so a long list of small integers runs it out before it is resident.
TEST(PackStream, ChargesTheStorageTheDecodedTreeHolds) {
  // An empty text selects a list of the integer 1, which takes one byte per element.
  const auto list_of = [](int count, std::string_view text) {
    PackWriter list;
    list.list_header(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) text.empty() ? list.integer(1) : list.text(text);
    return list.take();
  };
  const std::string ints = list_of(1000, "");
  // Three bytes of header, the marker and a 16-bit size, then 1000 one-byte integers.
  ASSERT_EQ(ints.size(), 1003u);
  // Past the 1024 slots set aside at once, the list doubles: 2048, then 4096
  // slots, the 2048 given back once the 4096 are made.
  const std::string grown = list_of(3000, "");
  // Long enough to be kept on the heap, so each copy is charged beyond its slot.
  const std::string long_text(100, 'x');
  const std::string texts = list_of(10, long_text);
  // The charge is asked of the same library function the budget goes by, so the test does not
  // depend on how much a particular string implementation reserves.
  const std::uint64_t text_heap = bolt_text_heap_bytes(long_text);
  PackWriter map;
  map.map_header(1);
  map.text("a");
  map.text("xyz");
  const std::string entry = map.take();
  // A map entry is charged as the whole pair of key and value, not as a value slot.
  const std::uint64_t pair = sizeof(std::pair<std::string, BoltValue>);
  struct Case {
    const std::string* bytes;
    std::uint64_t budget;
    bool reads;
    // What remains of the budget afterwards; the refused rows all expect zero, even when the
    // budget was short by a single byte.
    std::uint64_t left;
  };
  // The grown list peaks while it moves from 2048 to 4096 slots: 1 for the list itself, 2048 and
  // 4096 make 6145. Once the old 2048 are returned they are what is left over, although the
  // finished tree holds just 4097.
  const Case cases[] = {
      {&ints, 1001 * bolt_value_slot, true, 0},  // the list and its 1000 elements
      {&ints, 1001 * bolt_value_slot + 7, true, 7},
      {&ints, 1000 * bolt_value_slot, false, 0},
      {&grown, 6145 * bolt_value_slot, true, 2048 * bolt_value_slot},
      {&grown, 6145 * bolt_value_slot - 1, false, 0},
      {&texts, 11 * bolt_value_slot + 10 * text_heap, true, 0},
      {&texts, 11 * bolt_value_slot + 10 * text_heap - 1, false, 0},
      {&entry, bolt_value_slot + pair, true, 0},  // the map and its one entry; short texts live in place
      {&entry, bolt_value_slot + pair - 1, false, 0},
  };
  for (const Case& c : cases) {
    // The reader takes its charges from the variable it is given, so each case spends a copy and
    // the row keeps the starting figure for the messages.
    std::uint64_t budget = c.budget;
    EXPECT_EQ(read_packstream(*c.bytes, &budget).has_value(), c.reads) << c.budget;
    EXPECT_EQ(budget, c.left) << c.budget;
  }
}

TEST(PackStream, RefusesDeepTruncatedAndOversizedInput) {
  // 0x91 opens a list of one element, so this is 64 lists nested around the integer 1. That depth
  // is accepted, and one more is refused.
  const std::string deep64 = std::string(64, '\x91') + "\x01";
  const std::string deep65 = std::string(65, '\x91') + "\x01";
  EXPECT_TRUE(read_packstream(deep64));
  EXPECT_FALSE(read_packstream(deep65));
  // The explicit lengths are needed because a string built from a bare literal would end at its
  // first zero byte.
  EXPECT_FALSE(read_packstream(std::string("\xd6\x80\x00\x00\x00", 5)));    // 2^31 elements, none sent
  // The literal is split because "a" and "b" are hex digits and would otherwise be taken into the
  // escape before them.
  EXPECT_FALSE(read_packstream(std::string("\xd2\x7f\xff\xff\xff" "ab", 7)));  // a string longer than its bytes
  EXPECT_FALSE(read_packstream(std::string("\xd2\x10\x00\x00\x01", 5)));     // past the string bound
  EXPECT_FALSE(read_packstream(std::string("\xa1\x01\x01", 3)));              // a map key that is no string
  EXPECT_FALSE(read_packstream(std::string("\xc7", 1)));                      // an unknown marker
  EXPECT_FALSE(read_packstream(""));
  // 0x90 is a complete empty list, so it reads, unlike the input of no bytes above it.
  const std::optional<BoltValue> empty = read_packstream(std::string("\x90", 1));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->kind, Kind::List);
}

}  // namespace
}  // namespace nilvo
