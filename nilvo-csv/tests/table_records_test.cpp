// The cell buffer and its ends read back through the source: every row of a
// set of tables written out (path, properties, field count), cells of rows of every
// length read in any order and from several threads, the readings that refuse a
// table, the child views and the one step the table answers itself.

#include "nilvo-csv/src/table/csv_table.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

// One row on one line: "path n=fields name=value ..." over the header's names,
// each as `property` reads it ("-" when it answers none).
std::string row_line(const CsvAdapter& source, NodeId node) {
  std::string line = csv_node_path(source, node);
  const std::optional<Value> fields = source.metadata(node, "n-fields");
  line += " n=" + (fields ? std::to_string(fields->as_int()) : std::string("?"));
  for (const std::string& header : source.headers()) {
    const std::optional<Value> value = source.property(node, header);
    line += " " + header + "=" + (value ? "<" + value->as_text() + ">" : std::string("-"));
  }
  return line;
}

struct TableCase {
  std::string_view name;
  std::string_view text;
  char delimiter;
  bool decimal_comma;
  std::vector<std::string> rows;  // one line per row, or the reading's message
};

TEST(CsvRecords, TablesReadRowByRow) {
  const TableCase cases[] = {
      {"quoting: delimiters, doubled quotes, quotes inside a plain cell",
       "a,b,c\n\"x,y\",\"he said \"\"hi\"\"\",pl\"ain\n\"\",\"\"\"\",z\n",
       ',',
       false,
       {"/row[1] n=3 a=<x,y> b=<he said \"hi\"> c=<pl\"ain>", "/row[2] n=3 a=- b=<\"> c=<z>"}},
      {"line ends inside quotes are cell text",
       "a,b\r\n\"1\r\n2\",\"3\n\"\r\n\"\r\",4",
       ',',
       false,
       {"/row[1] n=2 a=<1\r\n2> b=<3\n>", "/row[2] n=2 a=<\r> b=<4>"}},
      {"a repeated header name reads its first column; headers are trimmed, cells not",
       " k ,v,k\n 1 , 2 ,3\n",
       ',',
       false,
       {"/row[1] n=3 k=< 1 > v=< 2 > k=< 1 >"}},
      {"empty cells are no property; an empty header name is a name",
       "a,,c\n,x,\n,,\n",
       ',',
       false,
       {"/row[1] n=3 a=- =<x> c=-", "/row[2] n=3 a=- =- c=-"}},
      {"decimal comma: numbers rewritten, other cells as written",
       "x;t\n1,5;a,b\n 2 ;1.234,5\n",
       ';',
       true,
       {"/row[1] n=2 x=<1.5> t=<a,b>", "/row[2] n=2 x=<2> t=<1234.5>"}},
      {"one column, a final record without a line end, empty lines skipped",
       "h\n\n1\r\n\r\n2",
       ',',
       false,
       {"/row[1] n=1 h=<1>", "/row[2] n=1 h=<2>"}},
      {"a ragged row refuses the table",
       "a,b\n1,2\n3\n4,5\n",
       ',',
       false,
       {"CSV error: record 2 (line: 3, byte: 8): found record with 1 fields, but the previous record has 2 fields"}},
      {"a row too long refuses it too",
       "a\n1\n2,3,4\n",
       ',',
       false,
       {"CSV error: record 2 (line: 3, byte: 4): found record with 3 fields, but the previous record has 1 fields"}},
      {"tab-delimited, a quoted tab", "a\tb\n\"x\ty\"\tz\n", '\t', false, {"/row[1] n=2 a=<x\ty> b=<z>"}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_csv_table(c.text, static_cast<std::uint8_t>(c.delimiter), c.decimal_comma);
    std::vector<std::string> lines;
    if (!read) {
      lines.push_back(read.error().message());
    } else {
      EXPECT_EQ(read->row_count(), read->children(0).size());
      for (NodeId row = 1; row <= read->row_count(); ++row) lines.push_back(row_line(*read, row));
    }
    EXPECT_EQ(lines, c.rows);
  }
}

TEST(CsvRecords, RecordTooLongMessage) {
  const CsvReadError e{.record = 4, .line = 9, .byte = 70, .too_long = true};
  EXPECT_EQ(e.message(),
            "CSV error: record 4 (line: 9, byte: 70): found record with more than 4294967295 bytes of cells");
  EXPECT_EQ(e.debug_text(), "RecordTooLong { record: 4, line: 9, byte: 70 }");
}

TEST(CsvRecords, ChildViewsAndTheRowStep) {
  for (std::string_view text : {"a\n", "a\n1\n", "a,b\n1,2\n3,4\n5,6\n"}) {
    SCOPED_TRACE(std::string(text));
    auto read = read_csv_table(text, ',', false);
    ASSERT_TRUE(read.has_value());
    const CsvAdapter& source = *read;
    EXPECT_TRUE(source.is_tree());
    std::vector<NodeId> scratch{77};
    for (NodeId node = 0; node <= source.row_count() + 1; ++node) {
      const std::span<const NodeId> view = source.children_view(node, scratch);
      EXPECT_EQ(std::vector<NodeId>(view.begin(), view.end()), source.children(node)) << node;
    }
    // "row" from the table, as a child or a descendant step: every row at depth one.
    std::vector<DepthPair> all;
    for (NodeId row : source.children(0)) all.push_back(DepthPair{row, 1});
    for (bool descendant : {false, true}) {
      ChildStep step;
      step.name = "row";
      step.descendant = descendant;
      const Value one = Value::text("1");
      step.predicates.push_back(StepPredicate{StepPredicateKind::property_equals, "a", &one});
      std::optional<StepAnswer> answer = source.step_fast_path(0, step);
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->hits, all);
      // The comparison is the engine's.
      EXPECT_EQ(answer->applied, std::vector<bool>{false});
      // Another name, or any name below a row: nothing.
      step.name = "rows";
      answer = source.step_fast_path(0, step);
      ASSERT_TRUE(answer.has_value());
      EXPECT_TRUE(answer->hits.empty());
      step.name = "row";
      if (source.row_count() > 0) {
        answer = source.step_fast_path(1, step);
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->hits.empty());
      }
      // No literal name, or a node never issued: the engine walks.
      EXPECT_EQ(source.step_fast_path(source.row_count() + 1, step), std::nullopt);
      step.name.reset();
      EXPECT_EQ(source.step_fast_path(0, step), std::nullopt);
    }
    EXPECT_EQ(source.name_is(0, "row"), false);
    EXPECT_EQ(source.name_is(source.row_count() + 1, "row"), false);
    if (source.row_count() > 0) {
      EXPECT_TRUE(source.name_is(1, "row"));
      EXPECT_FALSE(source.name_is(1, "Row"));
    }
  }
}

// Cells whose rows pass each width of the ends (a byte, two, four), in narrow rows
// and wide ones, read by one pass and in stretches (whose cells lie apart, in runs of
// their own): in order, backwards, by column, at random and from threads at once,
// every cell is the one written.
TEST(CsvRecords, CellsOfEveryRowLengthInAnyOrder) {
  static constexpr std::size_t lengths[] = {0, 1, 11, 12, 100, 200, 255, 256, 4096, 65535, 65536, 70001};
  for (const std::size_t width : {std::size_t{3}, std::size_t{70}}) {
    std::mt19937 random(static_cast<unsigned>(width));
    std::string text;
    for (std::size_t c = 0; c < width; ++c) text += (c == 0 ? "c" : ",c") + std::to_string(c);
    text += '\n';
    std::vector<std::vector<std::string>> want;
    for (std::size_t r = 0; r < 150; ++r) {
      std::vector<std::string>& row = want.emplace_back();
      for (std::size_t c = 0; c < width; ++c) {
        // Mostly short cells, as real tables have them, each long length now and then.
        const std::size_t length = random() % 4 == 0 ? lengths[random() % std::size(lengths)] : random() % 12;
        std::string cell(length, static_cast<char>('a' + (r + c) % 26));
        if (length > 2 && random() % 3 == 0) cell[1] = ',';  // quoted, so a cell's text differs from its bytes
        row.push_back(cell);
        if (c != 0) text += ',';
        text += cell.find(',') == std::string::npos ? cell : "\"" + cell + "\"";
      }
      text += r % 2 == 0 ? "\n" : "\r\n";
    }
    auto one_pass = read_csv_table(text, ',', false);
    auto stretched = read_csv_table_in_stretches(text, ',', 23, 4);
    ASSERT_TRUE(one_pass.has_value());
    ASSERT_TRUE(stretched.has_value());
    for (const CsvAdapter* source : {&*one_pass, &*stretched}) {
      const CsvTable& table = source->table();
      ASSERT_EQ(table.row_count(), want.size());
      const auto check = [&](std::size_t r, std::size_t c) {
        ASSERT_EQ(table.cell(r, c), want[r][c]) << "width " << width << ", row " << r << ", column " << c;
      };
      for (std::size_t r = 0; r < want.size(); ++r)
        for (std::size_t c = 0; c < width; ++c) check(r, c);
      for (std::size_t r = want.size(); r-- > 0;)
        for (std::size_t c = width; c-- > 0;) check(r, c);
      for (std::size_t c = 0; c < width; ++c)
        for (std::size_t r = 0; r < want.size(); r += 7) check(r, c);
      for (int i = 0; i < 3000; ++i) check(random() % want.size(), random() % width);
      // Each thread keeps its own last place; none disturbs another's.
      std::vector<std::size_t> wrong(4, 0);
      std::vector<std::thread> threads;
      for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
          std::mt19937 own(static_cast<unsigned>(t));
          for (int i = 0; i < 4000; ++i) {
            const std::size_t r = t % 2 == 0 ? own() % want.size() : static_cast<std::size_t>(i) % want.size();
            const std::size_t c = own() % width;
            if (table.cell(r, c) != want[r][c]) ++wrong[t];
          }
        });
      }
      for (std::thread& thread : threads) thread.join();
      EXPECT_EQ(wrong, std::vector<std::size_t>(4, 0)) << "width " << width;
    }
  }
  // Rows shorter than 256 bytes, as most are: what finds their cells takes little
  // more than a byte a cell, and no offset a row.
  std::string text = "id,name,n,flag,date,city\n";
  for (int r = 0; r < 2000; ++r) text += std::to_string(r) + ",Ann," + std::to_string(r % 97) + ",true,2026-01-02,Lyon\n";
  for (const auto& read : {read_csv_table(text, ',', false), read_csv_table_in_stretches(text, ',', 9, 3)}) {
    ASSERT_TRUE(read.has_value());
    const CsvTable& table = read->table();
    EXPECT_LT(table.narrow_cell_ends.size() + table.cell_ends.size() * 2 + table.wide_cell_ends.size() * 4 +
                  table.marks.size() * sizeof(std::uint64_t),
              table.row_count() * 7);
    EXPECT_EQ(table.cell(1999, 5), "Lyon");
  }
}

class CsvHeldTextTest : public testing::ScratchDirectoryTest {};

// Every row the same, and the same message (its line and byte), when the reader gives
// back the held file's bytes as it passes them; quoted cells hold line feeds.
TEST_F(CsvHeldTextTest, GivingBackTheTextChangesNoRowOrMessage) {
  std::string whole = "id,name,note\n";
  for (int i = 0; i < 120000; ++i)
    whole += std::to_string(i) + ",n" + std::to_string(i) + (i % 3 == 0 ? ",\"two\nlines, \"\"q\"\"\"\n" : ",plain\n");
  ASSERT_GT(whole.size(), std::size_t{2} << 20);
  const std::string cases[] = {whole, whole + "1,2\n", whole + "1,2,3\r\n4,5,6,7\n"};
  for (const std::string& text : cases) {
    write("doc.csv", text);
    auto held = hold_file_text("doc.csv");
    ASSERT_TRUE(held.has_value());
    auto read = sniff_delimiter(held->text(), ',', CsvOptions{}, &*held);
    EXPECT_GT(held->kept(), held->text().data() + (std::size_t{1} << 20));
    auto plain = sniff_delimiter(text, ',', CsvOptions{});
    ASSERT_EQ(read.has_value(), plain.has_value());
    if (!plain) {
      EXPECT_EQ(read.error().message(), plain.error().message());
      continue;
    }
    ASSERT_EQ(read->children(read->root()).size(), plain->children(plain->root()).size());
    for (NodeId row : plain->children(plain->root())) ASSERT_EQ(row_line(*read, row), row_line(*plain, row));
  }
}

}  // namespace
}  // namespace nilvo
