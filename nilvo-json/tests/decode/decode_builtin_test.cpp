// decode's document schemes through call_builtin, once the structured readers
// are installed: the value each reader makes, and Null for what it refuses.

#include "nilvo-json/src/decode/structured.hpp"

#include "nilvo-base/tests/value/value_makers.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::call_of;
using testing::value_makers::record;
using testing::value_makers::t;
using testing::RunFrameScope;
using testing::take_frame_error;
using testing::TreeSource;

// A default-built Value is Null, which is the expected result for a text the reader refuses.
struct DecodeCase {
  std::string scheme;
  std::string text;
  Value result;
};

// The cases pin where readers differ. A JSON integer past the signed 64-bit range becomes a float,
// a repeated JSON key keeps its last value while a repeated TOML key is refused, and two XML roots
// are accepted as a list when they share a name.
TEST(DecodeBuiltin, DocumentSchemes) {
  // This has to come before the calls below, since decode reaches the document readers through
  // what is installed here.
  install_structured_value_readers();
  const std::vector<DecodeCase> cases = {
      {"json", R"({"b": 1, "a": [true, null]})",
       record({{"b", Value::integer(1)}, {"a", list_value({Value::boolean(true), Value()})}})},
      {"json", "18446744073709551615", Value::real(18446744073709551615.0)},
      {"json", "-9223372036854775808", Value::integer(std::numeric_limits<std::int64_t>::min())},
      {"json", "[1, 2", Value()},
      {"json", R"({"a": 1, "a": 2})", record({{"a", Value::integer(2)}})},
      {"json", std::string(128, '[') + std::string(128, ']'), Value()},
      {"yaml", "b: 1\na: x\n", record({{"b", Value::integer(1)}, {"a", t("x")}})},
      {"yaml", "a: 1\n---\nb: 2\n", Value()},
      // TOML keeps document order here, as the TOML tree does.
      {"toml", "b = 1\na = 2\n", record({{"b", Value::integer(1)}, {"a", Value::integer(2)}})},
      {"toml", "d = 1979-05-27T07:32:00Z", record({{"d", Value::instant(*parse_instant("1979-05-27T07:32:00Z"))}})},
      {"toml", "t = 07:32:00", record({{"t", t("07:32:00")}})},
      {"toml", "a = 1\na = 2\n", Value()},
      {"xml", R"(<a x="1"><b>t</b><b>u</b>hi</a>)",
       record({{"@x", t("1")}, {"b", list_value({t("t"), t("u")})}, {"#text", t("hi")}})},
      {"xml", "<a>x</a>", t("x")},
      {"xml", "<a/>", t("")},
      {"xml", "<a>&#65;&amp;</a>", t("A&")},
      {"xml", "<a/><a/>", list_value({t(""), t("")})},
      {"xml", "<a/><b/>", Value()},
      {"xml", "<a>&nbsp;</a>", Value()},
  };
  TreeSource source;
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.scheme + " of " + c.text);
    // A new frame for each case, so that the error check at the end of the loop body concerns this
    // call.
    RunFrameScope frame;
    const std::vector<Value> got = call_builtin(call_of("decode", {t(c.scheme)}), t(c.text), source);
    // A refusal still yields one value, Null, and not an empty result. Stopping here also protects
    // the got[0] below.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(values_equal(got[0], c.result)) << value_to_text(got[0]) << " against " << value_to_text(c.result);
    // Refused text is not a run error: "[1, 2" gives Null and leaves no error in the frame.
    EXPECT_EQ(take_frame_error(), std::nullopt);
  }
}

}  // namespace
}  // namespace nilvo
