// The shared log-window services: relative durations, options, the window
// checks and bounds, JSON conversion and the field-node arena.

#include "nilvo-logs/src/fields/fields.hpp"
#include "nilvo-logs/src/options/options.hpp"
#include "nilvo-logs/src/values/values.hpp"
#include "nilvo-logs/src/window/window.hpp"
#include "nilvo-logs/tests/support/shown.hpp"

#include <gtest/gtest.h>


namespace nilvo {
namespace {

using testing::shown;

// Sets the shape check beside the parsers that compute a value: the first accepts counts of any
// length but no sign, the second accept a sign but refuse what overflows.
TEST(LogDurations, RelativeFormsAndRanges) {
  for (const char* yes : {"90s", "30m", "1h", "7d", "0s", "99999999999999999999999d"})
    EXPECT_TRUE(is_relative_duration(yes)) << yes;
  // The last two hold multi-byte characters, whose bytes match neither an ASCII digit nor a unit
  // letter.
  for (const char* no : {"h", "", "+1h", "-1h", "1H", "1.5h", " 1h", "1h ", "1w", "1", "\xd9\xa1h", "1\xc3\xa9"})
    EXPECT_FALSE(is_relative_duration(no)) << no;

  // The rows near the 64-bit limits tell two overflows apart: 9223372036854775808s fails while its
  // count is read, 9223372036854775807d only when multiplied by 86400.
  const std::pair<const char*, std::optional<std::int64_t>> seconds[] = {
      {"1h", 3600},          {"90m", 5400},    {"2d", 172800},       {"0s", 0},
      {"+1h", 3600},         {"-1h", -3600},   {"-2h", -7200},       {"+5m", 300},
      {"h", std::nullopt},   {"", std::nullopt}, {"1.5h", std::nullopt}, {"1H", std::nullopt},
      {"1w", std::nullopt},  {" 1h", std::nullopt}, {"1h ", std::nullopt}, {"+h", std::nullopt},
      {"-h", std::nullopt},  {"1\xc3\xa9", std::nullopt},
      {"9223372036854775807s", INT64_MAX}, {"-9223372036854775808s", INT64_MIN},
      {"9223372036854775808s", std::nullopt}, {"9223372036854775807d", std::nullopt},
  };
  for (const auto& [text, want] : seconds) EXPECT_EQ(relative_seconds(text), want) << text;
  EXPECT_EQ(relative_millis("2s"), 2000);
  EXPECT_EQ(relative_millis("-1h"), -3'600'000);
  // In range as seconds, past it as milliseconds.
  EXPECT_TRUE(relative_seconds("9223372036854775s").has_value());
  // 9223372036854776 times 1000 is 9223372036854776000, which is 193 above the largest signed
  // value.
  EXPECT_EQ(relative_millis("9223372036854776s"), std::nullopt);
}

// Covers lookup and decoding together. A name must be followed directly by "=", so "sincex=1" does
// not answer for "since"; a bare "since" gives none, while "since=" gives an empty text.
TEST(LogOptions, FirstPieceWinsAndValuesDecode) {
  // "f=%26x" shows the order of steps: decoded before splitting, it would yield an empty value.
  // "%zz%4" and "100%" keep their malformed escapes, and the two escapes of "%C3%A9" become bytes
  // first and one character after.
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"since=1h&limit=5", "limit", "5"},
      {"since=1h&since=2h", "since", "1h"},
      {"a=1&a=2", "a", "1"},
      {"sincex=1&since", "since", std::nullopt},
      {"since", "since", std::nullopt},
      {"since=", "since", ""},
      {"f=%26x", "f", "&x"},
      {"f=a%26b&b=1", "b", "1"},
      {"f=a%2Fb", "f", "a/b"},
      {"f=%41%62", "f", "Ab"},
      {"f=%zz%4", "f", "%zz%4"},
      {"f=100%", "f", "100%"},
      {"f=a+b", "f", "a+b"},
      {"f=%C3%A9", "f", "\xc3\xa9"},
      {"f=%FF", "f", "\xef\xbf\xbd"},
  };
  for (const auto& [options, name, want] : cases) EXPECT_EQ(query_option(options, name), want) << options;
}

// Each refused row pins one message in full, the "T" in it being the target passed below. Later
// rows pair two faults to show which check speaks first.
TEST(LogWindows, ChecksRunInOrderThenTheBound) {
  // "limit=1&since=1w" fails on since although limit is written first. A valid until= passes its
  // own check and then meets the bound, whereas for cflogs the missing since is reported before
  // "until=x" is even read.
  const std::tuple<const char*, LogSource, std::string> refused[] = {
      {"since=2x", LogSource::gcplogs, "since=2x: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"since=", LogSource::gcplogs, "since=: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"since=-1h", LogSource::gcplogs, "since=-1h: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"since=abc&limit=xyz", LogSource::gcplogs, "since=abc: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"until=1h&limit=x", LogSource::gcplogs, "until=1h: not an ISO instant"},
      {"limit=-1", LogSource::gcplogs, "limit=-1: not a number"},
      {"limit=", LogSource::gcplogs, "limit=: not a number"},
      {"limit=5 ", LogSource::gcplogs, "limit=5 : not a number"},
      {"limit=1e3", LogSource::gcplogs, "limit=1e3: not a number"},
      {"limit=18446744073709551616", LogSource::gcplogs, "limit=18446744073709551616: not a number"},
      {"until=2024-01-01", LogSource::gcplogs,
       "T: unbounded — a busy project holds more logs than you want to snapshot"},
      {"", LogSource::ddlogs, "T: unbounded — an org's indexes hold more logs than you want to snapshot"},
      {"until=x", LogSource::cflogs, "T: no since= — the edge keeps a rolling window, name the slice you want"},
      {"since=9223372036854775807d", LogSource::cflogs,
       "since=9223372036854775807d: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"limit=1&since=1w", LogSource::cwlogs, "since=1w: not a duration (30m, 1h, 2d) or an ISO instant"},
  };
  for (const auto& [options, source, want] : refused) {
    const auto window = read_log_window(options, "T", source);
    // Stops the test here when a window was read, since error() may not be called on a result
    // holding a value.
    ASSERT_FALSE(window.has_value()) << options;
    EXPECT_EQ(window.error(), want) << options;
  }

  // The "+" survives option decoding and is then accepted as a sign, so "+5" reads as 5.
  auto relative = read_log_window("since=30m&limit=+5", "T", LogSource::gcplogs);
  ASSERT_TRUE(relative.has_value());
  EXPECT_TRUE(relative->since_relative);
  EXPECT_EQ(relative->limit, 5u);
  // A date alone is accepted for since= and means midnight UTC: 2024-05-01 is second 1714521600.
  // The limit is the largest that fits; one more is refused above.
  auto instant = read_log_window("since=2024-05-01&limit=18446744073709551615", "T", LogSource::gcplogs);
  ASSERT_TRUE(instant.has_value());
  EXPECT_FALSE(instant->since_relative);
  EXPECT_EQ(instant->since_instant->seconds, 1714521600);
  EXPECT_EQ(instant->limit, UINT64_MAX);
  // A limit of zero still counts as a bound.
  EXPECT_TRUE(read_log_window("limit=0", "T", LogSource::gcplogs).has_value());
  // A sign is a relative form where the source reads it so.
  EXPECT_TRUE(read_log_window("since=-1h", "T", LogSource::cwlogs)->since_relative);
}

// Follows strings and numbers from JSON text to log values, including the cases where a value
// changes its type.
TEST(LogValues, DateTimesIntegersAndMemberOrder) {
  const Value instant = log_field_value("2024-05-01T10:00:00Z");
  ASSERT_TRUE(instant.is(ValueTag::Instant));
  EXPECT_EQ(instant.as_instant().offset, std::optional<std::int16_t>(0));
  // Without a zone the text is still an Instant, but its offset stays empty rather than becoming
  // zero.
  EXPECT_EQ(log_field_value("2024-05-01T10:00:00").as_instant().offset, std::nullopt);
  // A field needs more than a readable date: "2024-05-01" stays text here although since= accepts
  // it as an instant. The month 13 has the right shape but no instant, so it stays text too.
  for (const char* text : {"2024-05-01", "2024-05-01 10:00:00", "2024-05-01t10:00:00", "Tuesday",
                           "2024-13-01T00:00:00Z", ""}) {
    const Value v = log_field_value(text);
    ASSERT_TRUE(v.is(ValueTag::Text)) << text;
    EXPECT_EQ(v.as_text(), text);
  }

  // "b" is written twice to see how duplicates arrive, and "big" is the largest unsigned 64-bit
  // number, past the signed range.
  auto document = read_json_strict(
      R"({"b":1,"a":2,"b":3,"big":18446744073709551615,"neg":-5,"one":1.0,"exp":1e2,)"
      R"("nested":[1,[2]],"at":"2024-05-01T10:00:00Z","none":null,"yes":true})");
  ASSERT_TRUE(document.has_value()) << document.error();
  const LogValue value = json_to_value(*document);
  ASSERT_TRUE(value.is_object());
  std::vector<std::string> names;
  for (const LogMember& m : value.members) names.push_back(m.name);
  // The strict reader has already merged the two "b" members: the name keeps its first place and,
  // as the next check shows, takes its last value, 3.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "big", "neg", "one", "exp", "nested", "at", "none", "yes"}));
  EXPECT_EQ(shown(value.member("b")->scalar), "Int 3");
  // No double holds 18446744073709551615 exactly; the nearest is 18446744073709551616.
  EXPECT_EQ(value.member("big")->scalar.as_float(), 18446744073709551616.0);
  EXPECT_EQ(shown(value.member("neg")->scalar), "Int -5");
  // A number written with a fraction stays a Float even when whole.
  EXPECT_EQ(shown(value.member("one")->scalar), "Float 1");
  EXPECT_EQ(value.member("exp")->scalar.as_float(), 100.0);
  const LogValue& nested = *value.member("nested");
  ASSERT_EQ(nested.kind, LogValue::Kind::Array);
  EXPECT_EQ(nested.items[1].kind, LogValue::Kind::Array);
  EXPECT_TRUE(value.member("at")->scalar.is(ValueTag::Instant));
  EXPECT_TRUE(value.member("none")->scalar.is_null());
  EXPECT_EQ(shown(log_value_scalar(value)), "none");
  EXPECT_EQ(shown(log_value_scalar(nested)), "none");
  EXPECT_EQ(shown(log_value_scalar(*value.member("yes"))), "Bool true");
}

// Walks an arena from the root to an array's items, checking that repeated requests give the same
// ids and that ids past the end are answered quietly.
TEST(LogFieldArenas, FieldsAreMadeOnceAndPathsFollowParents) {
  auto document = read_json_strict(R"({"env":"prod","tags":["a",{"k":1}],"n":7})");
  ASSERT_TRUE(document.has_value());
  // Declared before the arena and so destroyed after it, which matters because field nodes hold
  // pointers to values, not copies.
  const LogValue payload = json_to_value(*document);
  LogFieldArena arena;
  arena.push_entries(0, 0, 3);
  // Stands in for a source's callback: only the third entry gets fields. It reads the node without
  // a null test, so it must be called just for ids that exist.
  const auto entry_children = [&](NodeId id, std::vector<NodeId>& into) {
    if (arena.node(id)->ordinal == 3) arena.push_members(id, payload, into);
  };
  // push_entries has already stored this list, so the ids follow the root's 0 directly.
  EXPECT_EQ(arena.children(0, entry_children), (std::vector<NodeId>{1, 2, 3}));
  const auto fields = arena.children(3, entry_children);
  ASSERT_EQ(fields.size(), 3u);
  // The second request must return the stored ids; nodes pushed again would have new ones.
  EXPECT_EQ(arena.children(3, entry_children), fields);
  EXPECT_EQ(arena.path(fields[0]), "/entry[3]/env");
  EXPECT_EQ(shown(arena.field_scalar(fields[0])), "Text prod");
  // These come from the array value of "tags" itself; the callback knows nothing of them.
  const auto items = arena.children(fields[1], entry_children);
  ASSERT_EQ(items.size(), 2u);
  // An item has no label, so its path ends in the slash before an empty segment.
  EXPECT_EQ(arena.path(items[0]), "/entry[3]/tags/");
  EXPECT_EQ(arena.name(items[0]), std::nullopt);
  // The second item is an object: it has no scalar of its own, but its member can be read without
  // making child nodes.
  EXPECT_EQ(shown(arena.field_scalar(items[1])), "none");
  EXPECT_EQ(shown(arena.field_member(items[1], "k")), "Int 1");
  EXPECT_TRUE(arena.children(fields[2], entry_children).empty());
  // Taken once the items of "tags" exist, so asking for them again must leave the size as it is.
  const std::size_t size = arena.size();
  arena.children(fields[1], entry_children);
  EXPECT_EQ(arena.size(), size);
  EXPECT_EQ(arena.path(0), "/");
  // Ids run from 0 to size - 1, which makes the size itself the first id past the arena.
  EXPECT_EQ(arena.path(size), "/?");
  // Has to be answered before the callback runs, as that would read through a null node.
  EXPECT_TRUE(arena.children(size + 5, entry_children).empty());
  EXPECT_EQ(arena.parent(size + 5), std::nullopt);
}

// Checks the keys one at a time: seconds, nanoseconds, then the id, each deciding only when those
// before it are equal.
TEST(LogOrder, TimeThenIdAbsentFirst) {
  const Instant early{100, 5, std::nullopt};
  const Instant late{100, 6, std::nullopt};
  const std::optional<std::string> none;
  // The nanoseconds 5 and 6 settle this; by id alone the entry without one would come first.
  EXPECT_TRUE(log_order_before(early, std::string("z"), late, none));
  EXPECT_TRUE(log_order_before(early, none, early, std::string("a")));
  // A text that is a prefix of another comes before it, and "ab" comes before "b" because its
  // first byte is smaller.
  EXPECT_TRUE(log_order_before(early, std::string("a"), early, std::string("ab")));
  EXPECT_TRUE(log_order_before(early, std::string("ab"), early, std::string("b")));
  // Equal entries are not before each other, which a sort requires of its comparison and which
  // lets a stable sort keep their fetched order.
  EXPECT_FALSE(log_order_before(early, none, early, none));
  // Offsets take no part: only the absolute second counts.
  EXPECT_TRUE(log_order_before(Instant{99, 0, std::int16_t{120}}, none, Instant{100, 0, std::int16_t{0}}, none));
}

}  // namespace
}  // namespace nilvo
