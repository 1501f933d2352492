// The model's ids, paths, builders and limits.

#include "nilvo-relational/src/model/model.hpp"
#include "nilvo-relational/src/header/header.hpp"
#include "nilvo-relational/src/rows/rows.hpp"
#include "nilvo-relational/tests/row_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// A refused build fails the test but does not stop it: the caller goes on with an empty model
// instead of dereferencing an error.
RelationalModel eager(std::vector<LoadedTable> tables) {
  auto model = new_eager_relational_model(std::move(tables), max_mounted_table_number);
  EXPECT_TRUE(model.has_value());
  return model ? std::move(*model) : RelationalModel{};
}

// Each part of a word is one above its 0-based argument, so zero means the part is absent. A path
// keeps what resolves: row 2 is past the two stored rows and drops out, yet its column 1 still
// adds a name, giving /T/name.
TEST(RelationalIds, PathsOfEveryClassOfWord) {
  RelationalModel model = eager({
      LoadedTable{0, "T", {"id", "name", "city"}, {}, {row({I(10), T("a"), T("x")}), row({I(20), T("b"), T("y")})}},
  });
  struct Case {
    RelationalNodeId id;
    std::string path;
  };
  const Case cases[] = {
      {0, "/"},
      {table_node_id(0), "/T"},
      {row_node_id(0, 1), "/T/20"},
      {cell_node_id(0, 1, 2), "/T/20/city"},
      {cell_node_id(0, 0, 0), "/T/10/id"},
      {table_node_id(1), "/"},                      // a table number past the count
      {row_node_id(7, 0), "/"},
      {table_node_id(0) | 3, "/"},                  // a column without a row
      {RelationalNodeId{5}, "/"},                   // table number 0 with bits set
      {row_node_id(0, 2), "/T"},                    // a row past the store
      {cell_node_id(0, 2, 1), "/T/name"},
      {cell_node_id(0, 0, 3), "/T/10/"},            // a column past the columns
  };
  for (const Case& c : cases) EXPECT_EQ(relational_node_path(model, c.id), c.path) << std::hex << c.id;
  // The packing itself: table 1, row 2, column 3.
  EXPECT_EQ(cell_node_id(0, 1, 2), (RelationalNodeId{1} << 44) | (RelationalNodeId{2} << 12) | 3);
}

TEST(RelationalIds, EmptyModelAndRepeatedTableNames) {
  RelationalModel none = eager({});
  EXPECT_TRUE(none.tables.empty());
  EXPECT_EQ(relational_node_path(none, 0), "/");
  EXPECT_EQ(relational_node_path(none, table_node_id(0)), "/");

  // The second T has its column a at index 1, not 0, so a lookup that mixed the two tables would
  // read the wrong cell.
  RelationalModel twice = eager({
      LoadedTable{std::nullopt, "T", {"a"}, {}, {row({T("first")}, 1)}},
      LoadedTable{std::nullopt, "T", {"b", "a"}, {}, {row({T("x"), T("second")}, 1)}},
  });
  ASSERT_EQ(twice.tables.size(), 2u);
  EXPECT_EQ(twice.find_table("T"), 0u);
  EXPECT_EQ(twice.tables[1].find_column("a"), 1u);
  EXPECT_EQ(find_row_by_key(twice, "T", "a", T("second")), std::nullopt);  // only the first T is looked in
  EXPECT_EQ(find_row_by_key(twice, "T", "a", T("first")), row_node_id(0, 0));
}

// Column numbers fill the low 12 bits and zero is kept for no column, so 4095 is the most that
// fits; number 4096 would spill into the row bits. Tables and columns are both tried at 4096,
// refused, and at 4095, accepted.
TEST(RelationalIds, LimitsRefuseWhatTheIdsCannotHold) {
  auto schemas = [](std::size_t n) { return std::vector<TableSchema>(n, schema("t", {"a"})); };
  const auto never = [](std::size_t, const TableRecord&, ReadBound&) -> RowsOrError { return std::vector<FetchedRow>{}; };

  auto bare = new_lazy_relational_model(schemas(4096), never, max_mounted_table_number);
  ASSERT_FALSE(bare.has_value());
  EXPECT_EQ(bare.error(), "4096 tables; at most 4095 can be mounted");
  EXPECT_TRUE(new_lazy_relational_model(schemas(4095), never, max_mounted_table_number).has_value());

  auto composed = new_lazy_relational_model(schemas(2048), never, max_composed_table_number);
  ASSERT_FALSE(composed.has_value());
  EXPECT_EQ(composed.error(), "2048 tables; at most 2047 can be mounted");
  // The largest table number still stays below the graft flag and the mount byte.
  EXPECT_EQ(table_node_id(max_composed_table_number - 1) & graft_flag, 0u);
  // table_node_id takes a 0-based index, so the largest number comes from the limit less one.
  EXPECT_EQ(table_node_id(max_mounted_table_number - 1) >> mount_byte_shift, 0u);

  std::vector<std::string> columns(4096, "c");
  auto wide = new_eager_relational_model({LoadedTable{std::nullopt, "W", columns, {}, {}}}, max_mounted_table_number);
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error(), "table 'W' has 4096 columns; at most 4095 can be mounted");
  columns.pop_back();
  EXPECT_TRUE(new_eager_relational_model({LoadedTable{std::nullopt, "W", columns, {}, {}}}, max_mounted_table_number)
                  .has_value());

  // One column allows only index 0, so a key column of 1 is refused when the model is built.
  auto stray = new_lazy_relational_model({schema("S", {"a"}, 1)}, never, max_mounted_table_number);
  ASSERT_FALSE(stray.has_value());
  EXPECT_EQ(stray.error(), "table 'S': column index 1 is past its 1 columns");
}

// A candidate is kept when it is non-empty and not yet used; otherwise the column gets c and its
// 1-based place. The second id becomes c2, so the later candidate c2 is taken and turns into c6,
// which in turn pushes the candidate c6 to c8.
TEST(RelationalIds, HeaderRuleNamesEveryColumn) {
  const std::vector<std::optional<std::string>> candidates = {
      "id", "id", std::nullopt, "", "2024", "c2", std::nullopt, "c6", "c1"};
  EXPECT_EQ(relational_column_names(candidates),
            (std::vector<std::string>{"id", "c2", "c3", "c4", "2024", "c6", "c7", "c8", "c1"}));
  // A made name is not checked against the others.
  const std::vector<std::optional<std::string>> made = {"c2", ""};
  EXPECT_EQ(relational_column_names(made), (std::vector<std::string>{"c2", "c2"}));
}

}  // namespace
}  // namespace nilvo
