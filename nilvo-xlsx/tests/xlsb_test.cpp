/*
 * Tests how binary workbooks open, with the same checks as for the legacy ones but on zipped
 * BIFF12 parts. Sheets are strings of row and cell records passed to `xlsb_members`, and the
 * resulting package is written, opened and read back as row text. The failures go from the outside
 * in: a file that is no zip, a workbook part of the wrong kind, a workbook part cut off, and then
 * single sheets that are dropped while the rest stays readable.
 */
#include "nilvo-xlsx/tests/workbook_checks.hpp"
#include "nilvo-xlsx/tests/xls_files.hpp"
#include "nilvo-xlsx/tests/xlsb_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace testing;

// A formula's tail after its cached value: flags and an empty formula.
std::string formula_tail() { return u16(0) + u32(0) + u32(0); }

class BinaryWorkbooks : public OpenedWorkbooks {
 protected:
  // Record 7 holds an index into the shared strings, not the text.
  std::string isst(std::uint32_t col, std::uint32_t index) { return brt_cell(7, col, u32(index)); }
  // The xlsx tests' three sheets: Data from B5, a hidden Lookup, an empty Notes.
  Members three_sheets() {
    // Each `brt_row` sets the row for the cells up to the next one, so moving a cell past it moves
    // it to another row.
    const std::string data = brt_row(4) + isst(1, 0) + isst(2, 1) + brt_row(5) + isst(1, 2) +
                             brt_cell(5, 2, f64(45292), 1) + brt_row(6) + isst(1, 3) + brt_cell(2, 2, u32(rk_int(45293))) +
                             brt_cell(6, 3, wide(u"extra")) + brt_row(7) + isst(1, 4);
    return xlsb_members({{"Data", data}, {"Lookup", brt_row(0) + isst(0, 5), true}, {"Notes", ""}},
                        {u"name", u"when", u"ann", u"bob", u"cy", u"key"});
  }
};

TEST_F(BinaryWorkbooks, SheetsNamesKeysAndValuesAsInXlsx) {
  // BOOK.XLSX is tried as xlsx first and found by the binary attempt.
  for (const char* name : {"book.xlsb", "BOOK.XLSX", "book"}) {
    SCOPED_TRACE(name);
    const auto book = open(write_zip(name, three_sheets()));
    ASSERT_TRUE(book);
    expect_three_sheets(*book);
  }
}

TEST_F(BinaryWorkbooks, CellKindsFromEveryCellRecord) {
  std::string header = brt_row(0);
  for (std::uint32_t col = 0; col < 14; ++col) header += brt_cell(6, col, wide(std::u16string(1, u'A' + col)));
  // Types 8 to 11 are formulas with a cached string, number, boolean and error; the string is in
  // the record itself, not in one that follows. Type 1 is a blank cell, which reads as no value
  // (`M=-`).
  const std::string values =
      brt_row(1) + brt_cell(2, 0, u32(rk_int(3))) + brt_cell(2, 1, u32(rk_cents(1234))) + brt_cell(5, 2, f64(9e15)) +
      brt_cell(5, 3, f64(45292.75), 2) + brt_cell(5, 4, f64(45292), 3) + brt_cell(4, 5, u8(1)) +
      brt_cell(3, 6, u8(0x2A)) + brt_cell(8, 7, wide(u"made") + formula_tail()) +
      brt_cell(9, 8, f64(45292) + formula_tail(), 1) + brt_cell(10, 9, u8(0) + formula_tail()) +
      brt_cell(11, 10, u8(0x07) + formula_tail()) + brt_cell(7, 11, u32(0)) + brt_cell(1, 12, "") +
      brt_cell(2, 13, u32(rk_int(-5)));
  const auto book = open(write_zip("cells.xlsb", xlsb_members({{"S", header + values}}, {u"Grüße, 日本"})));
  ASSERT_TRUE(book);
  EXPECT_EQ(row_text(*book, row_node_id(0, 0)),
            "A=int:3 | B=float:12.34 | C=float:9000000000000000 | D=instant:1704132000.0 | E=int:45292 | "
            "F=bool:true | G=text:#N/A | H=text:made | I=instant:1704067200.0 | J=bool:false | K=text:#DIV/0! | "
            "L=text:Grüße, 日本 | M=- | N=int:-5");

  const std::string serial = brt_row(0) + brt_cell(6, 0, wide(u"d")) + brt_row(1) + brt_cell(5, 0, f64(43830), 1);
  const auto book1904 = open(write_zip("1904.xlsb", xlsb_members({{"S", serial}}, {}, true)));
  ASSERT_TRUE(book1904);
  EXPECT_EQ(row_text(*book1904, row_node_id(0, 0)), "d=instant:1704067200.0");
}

TEST_F(BinaryWorkbooks, FailuresAndLeftOutSheets) {
  EXPECT_TRUE(failure(write("a.xlsb", "x")).starts_with("xlsx: Xlsb error: zip: ")) << failure(dir_ / "a.xlsb");
  // The zip opens here, so the complaint is about the XML workbook part inside it.
  EXPECT_EQ(failure(write_zip("x.xlsb", xlsx_members({{"S", ""}}, {}))),
            "xlsx: Xlsb error: the workbook part 'xl/workbook.xml' is not binary");
  Members cut = three_sheets();
  // The part ends in two empty records of 3 bytes each. Of these 6 bytes 2 remain: the type of the
  // first, without its size.
  cut[2].second.resize(cut[2].second.size() - 4);  // into the record before the last
  const std::string cut_failure = failure(write_zip("cut.xlsb", cut));
  EXPECT_TRUE(cut_failure.starts_with("xlsx: Xlsb error: xl/workbook.bin: the record at offset ")) << cut_failure;
  EXPECT_TRUE(cut_failure.ends_with(" runs past the part")) << cut_failure;

  // Stops after a complete cell, without the records that end the sheet data and the sheet. `Open`
  // uses it so; `Cut` adds 12 of a cell's 20 bytes, so that a record breaks off in the middle.
  const std::string whole = brt(129, "") + brt(145, "") + brt_row(0) + brt_cell(6, 0, wide(u"a"));
  const auto book = open(write_zip(
      "bad.xlsb", xlsb_members({{"Good", brt_row(0) + brt_cell(6, 0, wide(u"a"))},
                                {"Cut", "", false, whole + brt_cell(6, 1, wide(u"bcd")).substr(0, 12)},
                                {"Open", "", false, whole},
                                {"Strings", brt_row(0) + isst(0, 9)},
                                {"Short", brt_row(0) + brt(5, u32(0) + u32(0) + u32(0))}},
                               {})));
  ASSERT_TRUE(book);
  std::vector<std::string> tables;
  // Notices are expected by sheet name while part numbers follow position, so `Short`, sheet5,
  // comes before `Strings`, sheet4. Its number cell has 12 bytes where 8 of head and 8 of value
  // are needed.
  const auto notices = notices_of([&] { tables = names_of(*book, 0); });
  EXPECT_EQ(tables, std::vector<std::string>{"Good"});
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_TRUE(notices[0].starts_with("xlsx: sheet 'Cut' left out: xl/worksheets/sheet2.bin: the record at offset "))
      << notices[0];
  EXPECT_EQ(notices[1], "xlsx: sheet 'Open' left out: xl/worksheets/sheet3.bin: the sheet data ends early");
  EXPECT_EQ(notices[2], "xlsx: sheet 'Short' left out: xl/worksheets/sheet5.bin: record 5 is cut short");
  EXPECT_EQ(notices[3], "xlsx: sheet 'Strings' left out: xl/worksheets/sheet4.bin: cell in row 1: no shared string '9'");
}

}  // namespace
}  // namespace nilvo
