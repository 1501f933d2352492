// SQL text: identifiers, literals and the keyed read written as one condition.

#include "nilvo-relational/src/sql/sql.hpp"
#include "nilvo-relational/src/rows/rows.hpp"
#include "nilvo-relational/tests/row_source.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

TEST(SqlText, IdentifiersAreAlwaysOneIdentifier) {
  EXPECT_EQ(quote_sql_identifier("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(quote_sql_identifier(""), "\"\"");
  EXPECT_EQ(quote_sql_identifier("t.c x"), "\"t.c x\"");
  EXPECT_EQ(quote_sql_identifier("\"; DROP TABLE t; --"), "\"\"\"; DROP TABLE t; --\"");
}

TEST(SqlText, LiteralsOfEveryKind) {
  struct Case {
    Value value;
    std::optional<std::string> literal;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {I(42), "42"},
      {I(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {T("it's"), "'it''s'"},
      {T(""), "''"},
      {T("a\\b"), std::nullopt},
      {T(std::string("a\0b", 3)), std::nullopt},
      {Value::real(2.5), "2.5"},
      {Value::real(3), "3.0"},
      {Value::real(1.0), "1.0"},
      {Value::real(0.25), "0.25"},
      {Value::real(1e-7), "1e-7"},
      {Value::real(1.5e300), "1.5e300"},
      {Value::real(1e16), "1e16"},
      {Value::real(9999999999999998.0), "9999999999999998.0"},
      {Value::real(0.0001), "0.0001"},
      {Value::real(0.000015), "1.5e-5"},
      {Value::real(-0.0), "-0.0"},
      {Value::real(0.0), "0.0"},
      {Value::real(-123.456), "-123.456"},
      {Value::real(0.1), "0.1"},
      {Value::real(nan), std::nullopt},
      {Value::real(std::numeric_limits<double>::infinity()), std::nullopt},
      {Value::boolean(true), std::nullopt},
      {N(), std::nullopt},
      {list_value({I(1)}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sql_literal(c.value), c.literal) << display_text(c.value);
}

// A fetch that logs the conditions it is given and answers fixed rows.
struct LoggedFetch {
  std::vector<std::optional<std::string>> conditions;
  std::vector<std::uint64_t> most;
  std::vector<FetchedRow> rows;
  std::optional<std::string> error;
};

SharedTableFetch fetch_over(LoggedFetch& log) {
  return std::make_shared<const TableFetch>(
      [&log](std::size_t, const TableRecord&, std::optional<std::string_view> condition,
             ReadBound& bound) -> RowsOrError {
        log.conditions.push_back(condition ? std::optional<std::string>(std::string(*condition)) : std::nullopt);
        log.most.push_back(bound.rows);
        if (log.error) return std::unexpected(*log.error);
        return log.rows;
      });
}

TEST(SqlText, KeyFilterTextWritesOneConditionOrRefusesBeforeTheFetch) {
  LoggedFetch log;
  log.rows = {row({I(1), T("a")}, 11), row({I(2), T("b")}, 12)};
  auto built = new_sql_relational_model({schema("K", {"id", "name"}, 0), schema("P", {"x"})}, fetch_over(log),
                                        quote_sql_identifier, max_mounted_table_number);
  ASSERT_TRUE(built.has_value());
  RelationalModel& model = *built;
  ASSERT_TRUE(model.filtered_reader);

  const std::vector<Value> keys = {I(1), I(2)};
  RowsOrError got = model.filtered_reader(0, model.tables[0], false, KEY_COLUMN, keys);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(log.conditions.size(), 1u);
  EXPECT_EQ(log.conditions[0], "\"id\" IN (1, 2)");
  ASSERT_EQ(got->size(), 2u);
  EXPECT_FALSE((*got)[0].rowid.has_value());
  EXPECT_FALSE((*got)[1].rowid.has_value());

  const std::vector<Value> names = {T("o'k"), Value::real(0.5)};
  ASSERT_TRUE(model.filtered_reader(0, model.tables[0], true, 1, names).has_value());
  EXPECT_EQ(log.conditions.back(), "\"name\" IN ('o''k', 0.5)");

  // Refusals come before the fetch.
  const std::size_t before = log.conditions.size();
  auto by_position = model.filtered_reader(1, model.tables[1], true, 0, keys);
  ASSERT_FALSE(by_position.has_value());
  EXPECT_EQ(by_position.error(), "rows are named by position");
  const std::vector<Value> odd = {I(1), list_value({I(1)})};
  auto unportable = model.filtered_reader(0, model.tables[0], false, KEY_COLUMN, odd);
  ASSERT_FALSE(unportable.has_value());
  EXPECT_EQ(unportable.error(), "a value with no portable SQL literal");
  auto none = model.filtered_reader(0, model.tables[0], false, KEY_COLUMN, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(log.conditions.size(), before);

  // The whole read goes through the same fetch without a condition, rowids kept,
  // bounded one row past the limit; keyed reads are not bounded.
  EXPECT_EQ(log.most.front(), all_rows);
  log.rows = {row({I(1), T("a")}, 11)};
  model.row_limit = 5;
  RowList listing = ensure_table_rows(model, 0);
  EXPECT_EQ(log.conditions.back(), std::nullopt);
  EXPECT_EQ(log.most.back(), 6u);
  ASSERT_EQ(listing->size(), 1u);
  EXPECT_EQ(model.tables[0].state.rows[0]->rowid, 11);

  // A fetch error passes through unchanged.
  log.error = "server gone";
  auto failed = model.filtered_reader(0, model.tables[0], false, KEY_COLUMN, keys);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "server gone");
}

TEST(SqlText, PostgresStyleTableWithoutKeyIsReadWholeAtItsFirstLookup) {
  LoggedFetch log;
  log.rows = {row({T("x")}, 1), row({T("y")}, 2)};
  auto built = new_sql_relational_model({schema("P", {"v"})}, fetch_over(log), quote_sql_identifier,
                                        max_mounted_table_number);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(rows_with_value(*built, 0, 0, T("y")), (std::vector<RowPosition>{1}));
  ASSERT_EQ(log.conditions.size(), 1u);  // the refused keyed read made no fetch
  EXPECT_EQ(log.conditions[0], std::nullopt);
  EXPECT_TRUE(built->tables[0].state.keyed_off);
  EXPECT_EQ(rows_with_value(*built, 0, 0, T("x")), (std::vector<RowPosition>{0}));
  EXPECT_EQ(log.conditions.size(), 1u);
}

}  // namespace
}  // namespace nilvo
