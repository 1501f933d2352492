// TOML tables decode with their members in the order the document first
// writes each key, whichever way the keys are spelled.

#include "nilvo-json/src/decode/structured.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nilvo {
namespace {

// Member names and the integers and texts under them; other kinds by tag.
std::string outline(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Record: {
      std::string out = "{";
      for (const Field& f : v.as_record()) {
        if (out.size() > 1) out += "; ";
        out += f.name + " = " + outline(f.value);
      }
      return out + "}";
    }
    case ValueTag::Integer: return std::to_string(v.as_int());
    case ValueTag::Text: return "'" + v.as_text() + "'";
    case ValueTag::Instant: return "instant";
    case ValueTag::Null: return "null";
    default: return "?";
  }
}

TEST(TomlDecodeOrder, MembersInFirstWrittenOrder) {
  struct Case {
    std::string_view text;
    std::string_view outline;
  };
  const Case cases[] = {
      {"b = 1\na = 2\n", "{b = 1; a = 2}"},
      {"[t]\nz = 1\ny = 2\n[s]\nx = 3\n", "{t = {z = 1; y = 2}; s = {x = 3}}"},
      // A sub-table header places its parent; the parent's own header adds to that place.
      {"[a.b]\nc = 1\n[a]\nd = 2\n", "{a = {b = {c = 1}; d = 2}}"},
      {"z = 0\n[y.x]\nw = 1\n[v]\nu = 2\n[y]\nt = 3\n", "{z = 0; y = {x = {w = 1}; t = 3}; v = {u = 2}}"},
      {"q.p = 1\nq.a = 2\nb = { z = 1, y = 2 }\n", "{q = {p = 1; a = 2}; b = {z = 1; y = 2}}"},
      {"d = 1979-05-27T07:32:00Z", "{d = instant}"},
      // A time of day names no instant and stays as written.
      {"t = 07:32:00", "{t = '07:32:00'}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const std::optional<Value> got = parse_toml_value(c.text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(outline(*got), c.outline);
  }
}

TEST(TomlDecodeOrder, InstantIsTheWrittenMoment) {
  const std::optional<Value> got = parse_toml_value("d = 1979-05-27T07:32:00Z");
  ASSERT_TRUE(got.has_value());
  const Fields& fields = got->as_record();
  ASSERT_EQ(fields.size(), 1u);
  ASSERT_TRUE(fields[0].value.is(ValueTag::Instant));
  EXPECT_EQ(fields[0].value.as_instant().seconds, 296638320);
  EXPECT_EQ(fields[0].value.as_instant().offset, std::optional<std::int16_t>(0));
}

TEST(TomlDecodeOrder, KeysDefinedTwiceGiveNone) {
  for (std::string_view text : {"b = 1\nb = 2\n", "[a]\nx = 1\n[a]\ny = 2\n", "[a.b]\nc = 1\n[a]\nb = 2\n"}) {
    SCOPED_TRACE(std::string(text));
    EXPECT_FALSE(parse_toml_value(text).has_value());
  }
}

}  // namespace
}  // namespace nilvo
