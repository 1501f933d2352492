// The row store: whole reads, keyed reads and their budget, lookups by key and
// by column value, and failed reads.

#include "nilvo-relational/src/rows/rows.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-relational/tests/row_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// Keys in store order, which is the order in which rows arrived. Reads nothing, so a test can look
// at the store without changing it.
std::vector<std::string> stored_keys(const RelationalModel& model, std::size_t table) {
  std::vector<std::string> out;
  for (const RowHandle& r : model.tables[table].state.rows) out.push_back(r->key);
  return out;
}

// Keys in table order, each with its store position in front, as in "1:3" for key 3 at position 1.
// Calling this loads the table if it is not loaded yet, so it can change the read counts a test
// checks.
std::vector<std::string> listed_keys(RelationalModel& model, std::size_t table) {
  std::vector<std::string> out;
  for (RowPosition p : *ensure_table_rows(model, table)) out.push_back(std::to_string(p) + ":" + model.tables[table].state.rows[p]->key);
  return out;
}

TEST(RowStore, FirstWholeReadKeepsRepeatedKeys) {
  RowSource source;
  // Two rows share key 5. A first whole read stores both, as their different v cells must stay
  // visible.
  source.add(schema("T", {"id", "v"}, 0), {row({I(5), T("a")}), row({I(5), T("b")}), row({I(6), T("c")})});
  RelationalModel model = source.lazy();
  EXPECT_FALSE(table_fully_loaded(model, 0));
  EXPECT_EQ(listed_keys(model, 0), (std::vector<std::string>{"0:5", "1:5", "2:6"}));
  EXPECT_TRUE(table_fully_loaded(model, 0));
  // The key index has one entry per key text, and the later row wins: 5 leads to position 1, not
  // 0.
  EXPECT_EQ(model.tables[0].state.key_index.at("5"), 1u);
  // Read once: later asks answer from the store.
  ensure_table_rows(model, 0);
  EXPECT_EQ(source.whole_reads(0), 1u);
}

TEST(RowStore, KeyedRowsKeepTheirPlacesWhenTheTableIsReadWhole) {
  RowSource source;
  // The Integer 7 and the text "7" are different cells that give the same key text.
  source.add(schema("T", {"id"}, 0), {row({I(3)}), row({I(5)}), row({I(7)}), row({T("7")})});
  RelationalModel model = source.lazy();
  // The result is a store position. Row 5 is second in the table but gets position 0, because it
  // is the first row stored.
  EXPECT_EQ(row_by_key(model, 0, "5", I(5)), 0u);
  ASSERT_EQ(source.keyed_reads(0), 1u);
  EXPECT_EQ(source.calls.back().by_column, false);
  EXPECT_EQ(source.calls.back().values, (std::vector<std::string>{"5"}));
  // A keyed read that brings a stored key again adds nothing.
  const std::vector<Value> again = {I(5)};
  // This read goes through column 0, not KEY_COLUMN. It may bring row 5 back, but that key is
  // already stored.
  EXPECT_TRUE(keyed_read(model, 0, 0, again));
  EXPECT_EQ(stored_keys(model, 0), (std::vector<std::string>{"5"}));
  // The whole read lists the stored 5 at its old place, and both rows keyed 7.
  EXPECT_EQ(listed_keys(model, 0), (std::vector<std::string>{"1:3", "0:5", "2:7", "3:7"}));
  // The store only appends: 3 and both 7s come after the early 5. Table order is kept apart from
  // it, which is why the listing above begins with position 1.
  EXPECT_EQ(stored_keys(model, 0), (std::vector<std::string>{"5", "3", "7", "7"}));
}

TEST(RowStore, KeyedReadsSkipNullsRepeatsAndWhatWasAsked) {
  RowSource source;
  source.add(schema("T", {"id", "x"}, 0), {row({I(7), T("p")}), row({I(8), T("q")})});
  RelationalModel model = source.lazy();
  // Both Nulls are dropped, and the text "7" and Integer 7 read alike, so two values are left to
  // ask for.
  const std::vector<Value> values = {N(), T("7"), I(7), T("nothing"), N()};
  EXPECT_TRUE(keyed_read(model, 0, KEY_COLUMN, values));
  ASSERT_EQ(source.keyed_reads(0), 1u);
  EXPECT_EQ(source.calls.back().values, (std::vector<std::string>{"7", "nothing"}));
  // The text "7" names the row keyed by Integer 7; nothing is read for it again.
  EXPECT_EQ(find_row_by_key(model, "T", "", T("7")), row_node_id(0, 0));
  // A Null key matches no row, and no read is spent on it.
  EXPECT_EQ(find_row_by_key(model, "T", "", N()), std::nullopt);
  EXPECT_EQ(source.keyed_reads(0), 1u);

  // A column lookup that found nothing answers empty without a second read.
  EXPECT_TRUE(rows_with_value(model, 0, 1, T("x")).empty());
  EXPECT_TRUE(rows_with_value(model, 0, 1, T("x")).empty());
  // One read by key and one by column so far: the miss on "x" is remembered, so asking twice costs
  // one read.
  EXPECT_EQ(source.keyed_reads(0), 2u);
  EXPECT_EQ(source.calls.back().by_column, true);
  EXPECT_EQ(source.calls.back().column, 1u);
  // A third read finds row 8 and stores it at position 1, behind row 7 from the first read.
  EXPECT_EQ(rows_with_value(model, 0, 1, T("q")), (std::vector<RowPosition>{1}));
  EXPECT_TRUE(rows_with_value(model, 0, 1, N()).empty());
  EXPECT_EQ(source.keyed_reads(0), 3u);
  EXPECT_EQ(source.whole_reads(0), 0u);
}

TEST(RowStore, LargeReadsGoInBatchesAndThe65thIsNotIssued) {
  RowSource source;
  std::vector<FetchedRow> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back(row({I(i)}));
  source.add(schema("T", {"id"}, 0), rows);
  RelationalModel model = source.lazy();
  std::vector<Value> values;
  for (int i = 0; i < 900; ++i) values.push_back(I(i));
  EXPECT_TRUE(keyed_read(model, 0, KEY_COLUMN, values));
  // 900 values split into batches of at most 400: 400, 400 and 100.
  ASSERT_EQ(source.keyed_reads(0), 3u);
  EXPECT_EQ(source.calls[0].values.size(), 400u);
  EXPECT_EQ(source.calls[2].values.size(), 100u);
  EXPECT_EQ(model.tables[0].state.rows.size(), 900u);

  // Keys 900 to 960 are 61 single reads. With the 3 batches that makes 64, the last count at which
  // keyed reading is still used.
  for (int i = 900; i < 961; ++i) EXPECT_TRUE(row_by_key(model, 0, std::to_string(i), I(i)).has_value());
  EXPECT_EQ(source.keyed_reads(0), 64u);
  EXPECT_EQ(source.whole_reads(0), 0u);
  // The 65th is not issued: the table is read whole, and answers from then on.
  EXPECT_EQ(row_by_key(model, 0, "999", I(999)), 999u);
  EXPECT_EQ(source.keyed_reads(0), 64u);
  EXPECT_EQ(source.whole_reads(0), 1u);
  EXPECT_TRUE(model.tables[0].state.keyed_off);
  EXPECT_EQ(ensure_table_rows(model, 0)->size(), 1000u);
  // With the table loaded, a column lookup is also answered from the store, as the unchanged
  // counts below show.
  EXPECT_EQ(rows_with_value(model, 0, 0, I(5)), (std::vector<RowPosition>{5}));
  EXPECT_EQ(source.keyed_reads(0), 64u);
  EXPECT_EQ(source.whole_reads(0), 1u);
}

TEST(RowStore, AFailedWholeReadIsRecordedOnceAndKeyedRowsStayReachable) {
  on_fresh_thread([] {
    RowSource source;
    source.add(schema("T", {"id"}, 0), {row({I(1)}), row({I(2)})});
    source.failing_whole.insert(0);
    RelationalModel model = source.lazy();
    // Puts row 2 in the store before the whole read fails, to show later that it survives the
    // failure.
    EXPECT_EQ(row_by_key(model, 0, "2", I(2)), 0u);
    // After the failure the listing is empty, although one row is stored: a partial list would
    // pass for the full table.
    EXPECT_TRUE(ensure_table_rows(model, 0)->empty());
    EXPECT_TRUE(ensure_table_rows(model, 0)->empty());
    // The failed read counts as done, so the second ask does not try again.
    EXPECT_EQ(source.whole_reads(0), 1u);
    EXPECT_EQ(take_source_error(), "loading table 'T': boom");
    // Taking the error clears it, so one failure is reported once.
    EXPECT_EQ(take_source_error(), std::nullopt);
    EXPECT_EQ(find_row_by_key(model, "T", "", I(2)), row_node_id(0, 0));
    // Row 1 exists in the source but was not stored before the failure. Looking for it does not
    // start another whole read.
    EXPECT_EQ(find_row_by_key(model, "T", "", I(1)), std::nullopt);
    EXPECT_EQ(source.whole_reads(0), 1u);
  });
}

TEST(RowStore, AFailedKeyedReadIsSilentAndReadsTheTableWhole) {
  on_fresh_thread([] {
    RowSource source;
    source.add(schema("T", {"id"}, 0), {row({I(1)}), row({I(2)})});
    source.failing_keyed.insert(0);
    RelationalModel model = source.lazy();
    // Position 1 shows where the answer came from: the whole read stored row 1 first and row 2
    // second, whereas a keyed read would have put row 2 at position 0.
    EXPECT_EQ(find_row_by_key(model, "T", "", I(2)), row_node_id(0, 1));
    EXPECT_EQ(source.keyed_reads(0), 1u);
    EXPECT_EQ(source.whole_reads(0), 1u);
    // The refusal is not reported because the whole read that followed gave a correct answer.
    EXPECT_EQ(take_source_error(), std::nullopt);
    const std::vector<Value> more = {I(1)};
    // One refusal ends keyed reading for the table. keyed_read now returns false without calling
    // the reader.
    EXPECT_FALSE(keyed_read(model, 0, KEY_COLUMN, more));
    EXPECT_EQ(source.keyed_reads(0), 1u);
  });
}

TEST(RowStore, LookupsOfWhatDoesNotExistReadNothing) {
  RowSource source;
  source.add(schema("T", {"id"}, 0), {row({I(1)})});
  // R has no key column, so the rows below must take their key value from the rowid.
  source.add(schema("R", {"v"}), {row({T("x")})});
  RelationalModel model = source.lazy();
  EXPECT_EQ(find_row_by_key(model, "T", "missing", I(1)), std::nullopt);
  EXPECT_EQ(find_row_by_key(model, "Nope", "", I(1)), std::nullopt);
  // Unknown tables and columns are found out from the schema alone.
  EXPECT_TRUE(source.calls.empty());

  // Key values: the key column's cell, else the rowid, else Null.
  const RowRecord with_rowid{9, "9", {T("x")}};
  const RowRecord without{std::nullopt, "0", {T("x")}};
  EXPECT_TRUE(values_equal(*row_key_value(model, 1, with_rowid, ""), I(9)));
  // The stored key text is "0", but the key value is Null: with neither key column nor rowid there
  // is nothing to compare with.
  EXPECT_TRUE(row_key_value(model, 1, without, "")->is_null());
  EXPECT_TRUE(values_equal(*row_key_value(model, 1, without, "v"), T("x")));
  // An unknown column gives nullopt, unlike the Null above, which is a value.
  EXPECT_EQ(row_key_value(model, 1, without, "w"), std::nullopt);
  EXPECT_TRUE(source.calls.empty());
}

TEST(RowStore, ModelWithoutKeyedReaderReadsWhole) {
  RowSource source;
  source.add(schema("T", {"id", "c"}, 0), {row({I(1), T("a")}), row({I(2), N()}), row({I(3), T("")})});
  RelationalModel model = source.lazy(false);
  // Without a keyed reader there is nothing to push down to, even though the table is not loaded.
  EXPECT_FALSE(needs_pushdown(model, 0));
  EXPECT_EQ(rows_with_value(model, 0, 1, T("a")), (std::vector<RowPosition>{0}));
  // A Null neither is indexed nor matches the empty text.
  EXPECT_EQ(rows_with_value(model, 0, 1, T("")), (std::vector<RowPosition>{2}));
  EXPECT_TRUE(rows_with_value(model, 0, 1, N()).empty());
  // The first lookup loads the table, and the later ones, including the Null, reuse it.
  EXPECT_EQ(source.whole_reads(0), 1u);
  EXPECT_EQ(source.keyed_reads(0), 0u);
}

TEST(RowStore, StoreStopsAtTheRowLimitAndKeepsWhatFits) {
  on_fresh_thread([] {
    RowSource source;
    source.add(schema("T", {"id"}, 0), {row({I(1)}), row({I(2)}), row({I(3)})});
    RelationalModel model = source.lazy();
    model.row_limit = 2;
    // The rows that fit stay listed, unlike after a failed read, and the overflow is still
    // recorded as an error.
    EXPECT_EQ(listed_keys(model, 0), (std::vector<std::string>{"0:1", "1:2"}));
    EXPECT_EQ(take_source_error(), "loading table 'T': more than 2 rows");
    // The read itself was bounded: one row past the limit tells the overflow.
    EXPECT_EQ(source.last_most, 3u);
  });
}

TEST(RowStore, AWholeReadStopsAtItsByteBudgetAndKeepsWhatFits) {
  on_fresh_thread([] {
    RowSource source;
    const std::string cell(1000, 'x');
    source.add(schema("T", {"id", "t"}, 0), {row({I(1), T(cell)}), row({I(2), T(cell)}), row({I(3), T(cell)})});
    RelationalModel model = source.lazy();
    // Two rows of two cells and a 1000-byte text fit, the third does not.
    const std::uint64_t row = ReadBound::row_bytes + 2 * ReadBound::cell_bytes + ReadBound::text_bytes(1000);
    // A budget of two and a half rows: two claims succeed, and the third is refused with half a
    // row left. From here on the name row means this size and hides the row() helper, so the
    // source is filled before it.
    model.read_byte_limit = 2 * row + row / 2;
    EXPECT_EQ(listed_keys(model, 0), (std::vector<std::string>{"0:1", "1:2"}));
    // The message gives the limit, not the number of bytes actually read.
    EXPECT_EQ(take_source_error(), "loading table 'T': more than " + std::to_string(2 * row + row / 2) + " bytes");
    EXPECT_EQ(source.whole_reads(0), 1u);
  });
}

TEST(RowStore, ShortRowsArePaddedToTheColumns) {
  RowSource source;
  source.add(schema("T", {"id", "a", "b"}, 0), {row({I(1)})});
  RelationalModel model = source.lazy(false);
  ensure_table_rows(model, 0);
  // The source row has one cell but the table three columns. Filling it up on storing lets later
  // code index cells by column without checking the length.
  ASSERT_EQ(model.tables[0].state.rows[0]->cells.size(), 3u);
  // Column 2 was absent from the source row, so this lookup would read past the end of the cells
  // without the padding.
  EXPECT_TRUE(rows_with_value(model, 0, 2, T("x")).empty());
}

}  // namespace
}  // namespace nilvo
