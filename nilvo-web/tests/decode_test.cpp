/*
 * Feeds hand-made rows to the row decoders and checks how each column is read, defaulted or
 * refused. CellRow stands in for a database row, so no database is needed. The page tests start
 * from one valid row and change single cells, which ties each result to that cell. The site tests
 * also cover the reader name returned through a reference and the check on site ids.
 */
#include "nilvo-web/src/db/decode/decode.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace nilvo {
namespace {

using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;

// A row backed by variants, where the variant's index is the column's state. Reading a column as a
// type it does not hold throws from std::get, so a decoder that ignores state() fails the test.
// The view from text() points into the row and ends with it.
class CellRow final : public RowColumns {
 public:
  explicit CellRow(std::vector<Cell> cells) : cells_(std::move(cells)) {}
  ColumnState state(int column) const override {
    switch (cells_.at(static_cast<std::size_t>(column)).index()) {
      case 0: return ColumnState::null;
      case 1: return ColumnState::integer;
      case 2: return ColumnState::real;
      default: return ColumnState::text;
    }
  }
  std::int64_t integer(int column) const override { return std::get<1>(cells_.at(static_cast<std::size_t>(column))); }
  double real(int column) const override { return std::get<2>(cells_.at(static_cast<std::size_t>(column))); }
  std::string_view text(int column) const override { return std::get<3>(cells_.at(static_cast<std::size_t>(column))); }

 private:
  std::vector<Cell> cells_;
};

std::vector<Cell> page_cells() {
  return {std::int64_t{7}, std::int64_t{1}, std::string("pages"), Cell{}, std::string("page"), std::string("A"),
          std::string("A"), Cell{}, Cell{}, std::int64_t{1}, std::int64_t{1}, Cell{}, std::string("[]"),
          std::string("[]"), Cell{}, Cell{}, Cell{}, Cell{}, Cell{}, Cell{}, std::int64_t{0}, std::int64_t{0},
          std::int64_t{0}, 0.5, std::int64_t{0}};
}

// Decodes the valid page row with one cell replaced; column counts from 0 in the order of
// page_cells.
std::expected<PageRecord, std::string> with(std::size_t column, Cell cell) {
  auto cells = page_cells();
  cells[column] = std::move(cell);
  return decode_page_row(CellRow(std::move(cells)));
}

TEST(SiteRowDecoding, PageColumns) {
  EXPECT_EQ(with(4, std::string("Page"))->kind, PageKind::page);
  // An unknown kind falls back to page instead of failing the row.
  EXPECT_EQ(with(4, std::string("x"))->kind, PageKind::page);
  EXPECT_EQ(with(4, std::string("redirect"))->kind, PageKind::redirect);
  // Container names match by exact case, so "Tags" falls back to pages.
  EXPECT_EQ(with(2, std::string("Tags"))->container, PageContainer::pages);
  EXPECT_EQ(with(2, std::string("tags"))->container, PageContainer::tags);
  using Names = std::vector<std::string>;
  EXPECT_EQ(with(12, std::string("[]"))->categories, Names{});
  EXPECT_EQ(with(12, std::string(" [\"a\",\"b\"] \n"))->categories, (Names{"a", "b"}));
  // Text that is not wholly an array of strings gives an empty list: trailing text or a single
  // number discards the valid items too. A null cell is different and fails the whole row.
  EXPECT_EQ(with(12, std::string("not json"))->categories, Names{});
  EXPECT_EQ(with(12, std::string("[\"a\"] x"))->categories, Names{});
  EXPECT_EQ(with(12, std::string("[\"a\", 1]"))->categories, Names{});
  EXPECT_FALSE(with(12, Cell{}));
  EXPECT_FALSE(with(5, Cell{}));

  auto modified = page_cells();
  // Column 15 holds the seconds and column 16 the offset. An offset without seconds gives no time,
  // while zero seconds is a real time.
  modified[16] = std::int64_t{60};
  EXPECT_EQ(decode_page_row(CellRow(modified))->modified, std::nullopt);
  modified[15] = std::int64_t{0};
  modified[16] = Cell{};
  const auto at_zero = decode_page_row(CellRow(modified))->modified;
  ASSERT_TRUE(at_zero);
  EXPECT_EQ(at_zero->as_instant(), (Instant{0, 0, std::nullopt}));
  // The offset is narrowed to 16 bits: 65596 - 65536 = 60.
  modified[16] = std::int64_t{65596};
  EXPECT_EQ(decode_page_row(CellRow(modified))->modified->as_instant().offset, std::int16_t{60});
  modified[16] = std::int64_t{-90};
  EXPECT_EQ(decode_page_row(CellRow(modified))->modified->as_instant().offset, std::int16_t{-90});

  // An integer cell is accepted where a real is expected, but text fails the row.
  EXPECT_EQ(with(23, std::int64_t{1})->pagerank, 1.0);
  EXPECT_FALSE(with(23, std::string("x")));
  // Wide integers keep their low 32 bits: 4294967297 is 2^32 + 1 and becomes 1, and -1 becomes
  // 4294967295.
  EXPECT_EQ(with(1, std::int64_t{4294967297})->site_id, 1u);
  EXPECT_EQ(with(9, std::int64_t{-1})->depth, 4294967295u);
}

TEST(SiteRowDecoding, SiteColumnsAndIds) {
  const auto site = [](Cell host, Cell hierarchy, Cell snapshot, Cell id = std::int64_t{1}) {
    std::string lowering = "before";
    auto decoded = decode_site_row(CellRow({id, host, std::string("https://h/"), snapshot, hierarchy,
                                            std::string("reader 1"), std::int64_t{2}, std::int64_t{3}}),
                                   lowering);
    // The lowering text is checked only after a successful decode; a refused row makes no promise
    // about it here.
    if (decoded) EXPECT_EQ(lowering, "reader 1");
    return decoded;
  };
  // Only the exact lower-case word turns hierarchy on.
  EXPECT_FALSE(site(std::string("h"), std::string("Categories"), Cell{})->hierarchy);
  EXPECT_TRUE(site(std::string("h"), std::string("categories"), Cell{})->hierarchy);
  EXPECT_EQ(site(std::string("h"), std::string("x"), Cell{})->snapshot, std::nullopt);
  EXPECT_FALSE(site(Cell{}, std::string("x"), Cell{}));
  EXPECT_EQ(site(std::string("h"), std::string("x"), Cell{}, std::int64_t{4294967297})->id, 1u);

  std::vector<SiteRecord> sites(2);
  sites[0].id = 1;
  sites[1].id = 2;
  EXPECT_EQ(check_site_ids(sites), std::nullopt);
  sites[1].id = 1;
  EXPECT_EQ(check_site_ids(sites), "sites: two sites with id 1");
  // 2^30 is already out of range, although it fits the 32-bit field.
  sites[1].id = 1u << 30;
  EXPECT_EQ(check_site_ids(sites), "sites: site id 1073741824 is out of range");
}

}  // namespace
}  // namespace nilvo
