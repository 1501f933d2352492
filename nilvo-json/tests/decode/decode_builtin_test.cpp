// decode's document schemes through call_builtin, once the structured readers
// are installed: the value each reader makes, and Null for what it refuses.

#include "nilvo-json/src/decode/structured.hpp"

#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nilvo {
namespace {

using testing::call_of;
using testing::RunFrameScope;
using testing::take_frame_error;
using testing::TreeSource;

// The literal text of the value with its tag, so a Float shows as one.
std::string decoded(const Value& v) {
  std::string tag;
  switch (v.tag()) {
    case ValueTag::Null: return "null";
    case ValueTag::Integer: tag = "i:"; break;
    case ValueTag::Float: tag = "f:"; break;
    case ValueTag::Text: return "t:" + v.as_text();
    case ValueTag::Instant: tag = "at:"; break;
    default: break;
  }
  return tag + value_to_text(v);
}

struct DecodeCase {
  std::string scheme;
  std::string text;
  std::string result;
};

TEST(DecodeBuiltin, DocumentSchemes) {
  install_structured_value_readers();
  const DecodeCase cases[] = {
      {"json", R"({"b": 1, "a": [true, null]})", "%(b = 1; a = @(true; null))"},
      {"json", "18446744073709551615", "f:18446744073709551615"},
      {"json", "-9223372036854775808", "i:-9223372036854775808"},
      {"json", "[1, 2", "null"},
      {"json", R"({"a": 1, "a": 2})", "%(a = 2)"},
      {"json", std::string(128, '[') + std::string(128, ']'), "null"},
      {"yaml", "b: 1\na: x\n", "%(b = 1; a = \"x\")"},
      {"yaml", "a: 1\n---\nb: 2\n", "null"},
      // TOML keeps document order here, as the TOML tree does.
      {"toml", "b = 1\na = 2\n", "%(b = 1; a = 2)"},
      {"toml", "d = 1979-05-27T07:32:00Z", "%(d = 1979-05-27T07:32:00Z)"},
      {"toml", "t = 07:32:00", "%(t = \"07:32:00\")"},
      {"toml", "a = 1\na = 2\n", "null"},
      {"xml", R"(<a x="1"><b>t</b><b>u</b>hi</a>)", "%(\"@x\" = \"1\"; b = @(\"t\"; \"u\"); \"#text\" = \"hi\")"},
      {"xml", "<a>x</a>", "t:x"},
      {"xml", "<a/>", "t:"},
      {"xml", "<a>&#65;&amp;</a>", "t:A&"},
      {"xml", "<a/><a/>", "@(\"\"; \"\")"},
      {"xml", "<a/><b/>", "null"},
      {"xml", "<a>&nbsp;</a>", "null"},
  };
  TreeSource source;
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.scheme + " of " + c.text);
    RunFrameScope frame;
    const std::vector<Value> got = call_builtin(call_of("decode", {Value::text(c.scheme)}), Value::text(c.text), source);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(decoded(got[0]), c.result);
    EXPECT_EQ(take_frame_error(), std::nullopt);
  }
}

}  // namespace
}  // namespace nilvo
