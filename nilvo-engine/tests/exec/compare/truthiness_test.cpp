/*
 * Pins down when value_truthy takes a value as true. The first test runs plain values of many tags
 * through it; the second gives it library values, which count as false and leave an error that
 * take_source_error() hands over. That error outlives the call that recorded it, so a test has to
 * take it before and after its own checks.
 */
#include "nilvo-engine/src/exec/compare/compare.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace nilvo {
namespace {

class TruthSqlite : public LibraryValue {
 public:
  std::string kind() const override { return "sqlite"; }
  std::string text() const override { return "sqlite:db"; }
};

// Exports a nonzero integer, so a false result shows that truthiness does not look through
// as_value().
class TruthExported : public LibraryValue {
 public:
  std::string kind() const override { return "model"; }
  std::string text() const override { return "model"; }
  std::optional<Value> as_value() const override { return Value::integer(7); }
};

TEST(Truth, ByVariant) {
  const std::pair<Value, bool> cases[] = {
      {Value::real(NAN), true},
      {Value::real(-0.0), false},
      {Value::text(""), false},
      {Value::text("0"), true},
      {list_value({}), false},
      {Value::record({}), false},
      {table_value(TableData{{}, std::vector<std::string>{"a"}}), false},
      {Value::duration(Duration{0, 1}), true},
      {Value::duration(Duration{0, 0}), false},
      {Value::instant(Instant{}), true},
      {Value::period(Period{}), true},
      {Value::quantity(Quantity{0, "m", std::nullopt}), false},
      {Value::null(), false},
      {Value::integer(-1), true},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(value_truthy(v), expected);
}

TEST(Truth, LibraryValueRecordsTheFirstError) {
  (void)take_source_error();
  EXPECT_FALSE(value_truthy(Value::library(std::make_shared<TruthSqlite>())));
  EXPECT_FALSE(value_truthy(Value::library(std::make_shared<TruthExported>())));
  EXPECT_EQ(take_source_error(),
            std::optional<std::string>("a predicate: sqlite is a library value; '| @' exports its rows, '| %' its columns"));
  // Taking the error also clears it.
  EXPECT_FALSE(take_source_error());
}

}  // namespace
}  // namespace nilvo
