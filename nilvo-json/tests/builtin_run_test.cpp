// Per-capsa built-ins run whole: a query over a JSON document through the run
// driver, its values or its refusal as the caller sees them.

#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::on_fresh_thread;

struct RunCase {
  std::string_view query;
  std::string_view document;
  std::vector<std::string> values;  // each value's tag and display text
  std::string error;                // empty when the run succeeds
};

std::string shown(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Integer: return "i:" + display_text(v);
    case ValueTag::Float: return "f:" + display_text(v);
    case ValueTag::Text: return "t:" + v.as_text();
    default: return "?" + display_text(v);
  }
}

void check(const RunCase& c) {
  SCOPED_TRACE(std::string(c.query) + " on " + std::string(c.document));
  auto doc = parse_json_document(c.document);
  ASSERT_TRUE(doc.has_value());
  const RunSettings settings;
  auto prepared = parse_query_for_source(c.query, {}, *doc, settings);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
  auto outcome = execute_query_on_source(*prepared, *doc, settings);
  if (!c.error.empty()) {
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().display(), c.error);
    return;
  }
  ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
  const auto* rows = std::get_if<ValueRows>(&outcome->rows);
  ASSERT_NE(rows, nullptr);
  std::vector<std::string> values;
  for (const Value& v : rows->values) values.push_back(shown(v));
  EXPECT_EQ(values, c.values);
}

TEST(BuiltinRun, PerCapsaBuiltinsOverAJsonDocument) {
  const RunCase cases[] = {
      {"/w:: | upper", R"({"w": "stra\u00dfe"})", {"t:STRASSE"}, ""},
      // A splitting built-in makes a capsa of each piece, empty ones too.
      {"/w:: | split", R"({"w": "a,,b,"})", {"t:a", "t:", "t:b", "t:"}, ""},
      {"/n:: | round(1)", R"({"n": 2.675})", {"f:2.7"}, ""},
      {"/w:: | lpad(\"x\")", R"({"w": "ab"})", {}, "refused: lpad: argument 1 must be an integer, not text"},
      // A built-in refusing its operand fails the run with its message.
      {"/w:: | levenshtein", R"({"w": "abc"})", {},
       "refused: levenshtein takes the other text \u2014 levenshtein(\"word\"), levenshtein(::name)"},
      {"/w:: | levenshtein(\"abd\")", R"({"w": "abc"})", {"i:1"}, ""},
  };
  for (const RunCase& c : cases) on_fresh_thread([&] { check(c); });
}

}  // namespace
}  // namespace nilvo
