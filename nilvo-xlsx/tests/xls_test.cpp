/*
 * Tests how legacy workbooks open, from bytes made on the spot: a test strings BIFF8 records into
 * a stream, wraps it in a compound file, writes it under a chosen name and opens it through the
 * `OpenedWorkbooks` fixture. What comes back is compared as text: rows for values, messages for
 * files that fail, notices for sheets left out. `three_sheets` serves both the plain opening and,
 * once damaged, two of the failures.
 */
#include "nilvo-xlsx/tests/workbook_checks.hpp"
#include "nilvo-xlsx/tests/xls_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace testing;

class LegacyWorkbooks : public OpenedWorkbooks {
 protected:
  // The xlsx tests' three sheets: Data from B5, a hidden Lookup, an empty Notes.
  std::string three_sheets() {
    // Rows and columns count from zero, so (4, 1) is B5. 45292 carries cell format 1, a date,
    // while 45293 below it carries format 0; `extra` sits in column D, where the header row has no
    // cell.
    const std::string data = cell_labelsst(4, 1, 0) + cell_labelsst(4, 2, 1) + cell_labelsst(5, 1, 2) + cell_number(5, 2, 45292, 1) +
                             cell_labelsst(6, 1, 3) + cell_rk(6, 2, rk_int(45293)) + cell_label(6, 3, u"extra") + cell_labelsst(7, 1, 4);
    return workbook_stream({{"Data", data}, {"Lookup", cell_labelsst(0, 0, 5), 1}, {"Notes", ""}},
                           sst({u"name", u"when", u"ann", u"bob", u"cy", u"key"}));
  }
};

TEST_F(LegacyWorkbooks, SheetsNamesKeysAndValuesAsInXlsx) {
  const std::string bytes = xls_file(three_sheets());
  for (const char* name : {"book.xls", "book.xla", "BOOK.XLS", "book"}) {
    SCOPED_TRACE(name);
    const auto book = open(write(name, bytes));
    ASSERT_TRUE(book);
    expect_three_sheets(*book);
  }
}

TEST_F(LegacyWorkbooks, CellKindsFromEveryCellRecord) {
  // Shared strings: Latin-1 stored a byte each, UTF-16, a rich string with
  // runs and an extension, one whose characters cross into a CONTINUE record
  // (and widen there), and one that starts in it.
  std::string body = u32(5) + u32(5) + xl_string(u"Grüße") + xl_string(u"日本語", true);
  // Flag 0x0C announces both a run count, 1, and an extension size, 6. Behind the four characters
  // lie 4 bytes of runs and 6 of extension, 10 bytes to step over before the next string.
  body += u16(4) + u8(0x0C) + u16(1) + u32(6) + "rich" + u32(0x00010000) + std::string(6, 'x');
  // Five characters are promised and three given; the CONTINUE record opens with its own flag
  // byte, 1, so the other two are read as UTF-16.
  body += u16(5) + u8(0) + "abc";
  const std::string strings = biff_record(0x00FC, body) + biff_record(0x003C, u8(1) + chars(u"дё", true) + xl_string(u"tail"));
  std::string header;
  for (int col = 0; col < 17; ++col) header += cell_label(0, col, std::u16string(1, static_cast<char16_t>(u'A' + col)));
  // A formula's string result holds no text: `made` is in the 0x0207 record right after it, so the
  // two must stay together. 45292.75 adds 0.75 * 86400 = 64800 seconds to the midnight of 45292.
  const std::string values =
      cell_rk(1, 0, rk_int(3)) + cell_rk(1, 1, rk_cents(350)) + cell_mulrk(1, 2, {rk_int(7), rk_cents(1234)}) + cell_number(1, 4, 9e15) +
      cell_number(1, 5, 45292, 1) + cell_number(1, 6, 45292.75, 2) + cell_number(1, 7, 45292, 3) + cell_boolerr(1, 8, 1, false) +
      cell_formula(1, 9, f64(2.5)) + cell_formula(1, 10, cached_result(0)) + biff_record(0x0207, xl_string(u"made")) +
      cell_formula(1, 11, cached_result(1, 1)) + cell_formula(1, 12, cached_result(2, 0x07)) + cell_labelsst(1, 13, 0) + cell_labelsst(1, 14, 1) +
      cell_labelsst(1, 15, 2) + cell_labelsst(1, 16, 3);
  std::string errors;
  // #NULL! has the code 0, so an error cell is told by its flag and not by a nonzero value.
  const std::uint8_t codes[] = {0x07, 0x2A, 0x1D, 0x00, 0x24, 0x17, 0x0F};
  for (int i = 0; i < 7; ++i) errors += cell_boolerr(2, i, codes[i], true);
  const std::string more = cell_labelsst(3, 0, 4) + cell_rk(3, 1, rk_int(-5)) + cell_formula(3, 2, cached_result(3));
  const auto book = open(write("cells.xls", xls_file(workbook_stream({{"S", header + values + errors + more}}, strings))));
  ASSERT_TRUE(book);
  EXPECT_EQ(row_text(*book, row_node_id(0, 0)),
            "A=int:3 | B=float:3.5 | C=int:7 | D=float:12.34 | E=float:9000000000000000 | F=instant:1704067200.0 | "
            "G=instant:1704132000.0 | H=int:45292 | I=bool:true | J=float:2.5 | K=text:made | L=bool:true | "
            "M=text:#DIV/0! | N=text:Grüße | O=text:日本語 | P=text:rich | Q=text:abcдё");
  EXPECT_EQ(row_text(*book, row_node_id(0, 1)),
            "A=text:#DIV/0! | B=text:#N/A | C=text:#NAME? | D=text:#NULL! | E=text:#NUM! | F=text:#REF! | "
            "G=text:#VALUE! | H=- | I=- | J=- | K=- | L=- | M=- | N=- | O=- | P=- | Q=-");
  EXPECT_TRUE(row_text(*book, row_node_id(0, 2)).starts_with("A=text:tail | B=int:-5 | C=text: | D=-"))
      << row_text(*book, row_node_id(0, 2));

  // Serials of the 1904 system lie 1462 days lower: 43830 + 1462 = 45292, hence the same instant
  // as in the first sheet.
  const std::string serial = cell_label(0, 0, u"d") + cell_number(1, 0, 43830, 1);
  const auto book1904 = open(write("1904.xls", xls_file(workbook_stream({{"S", serial}}, sst({}), true))));
  ASSERT_TRUE(book1904);
  EXPECT_EQ(row_text(*book1904, row_node_id(0, 0)), "d=instant:1704067200.0");
}

TEST_F(LegacyWorkbooks, FailuresToOpenNameTheirCause) {
  const std::string old_stream = biff_bof(5, 0x0500) + biff_record(0x000A, "");
  // Past the cutoff, so the stream has a FAT chain to break.
  const std::string big = three_sheets() + biff_record(0x00FF, std::string(5000, '\0'));
  CompoundLayout looping = compound_file({{"Workbook", big}});
  // The stream's sectors are taken to lie in a row, 512 bytes each and rounded up: 5000 bytes
  // would fill 10, the last being the first plus 9.
  const std::uint32_t last = looping.starts[0] + static_cast<std::uint32_t>((big.size() + 511) / 512) - 1;
  // A FAT entry is 4 bytes and names the next sector, so the last one now leads back to the first.
  put_u32(looping.bytes, looping.fat_offset + 4 * last, looping.starts[0]);
  EXPECT_EQ(failure(write("enc.xls", xls_file(workbook_stream({}, sst({}), false, biff_record(0x002F, u16(1) + std::string(52, '\0')))))),
            "xlsx: Xls error: the workbook is encrypted; no password is tried");
  EXPECT_EQ(failure(write("old.xls", xls_file(old_stream))), "xlsx: Xls error: the workbook is older than BIFF8 and is not read");
  // The version message shows that a stream called `Book` is found and read; under `Other` the
  // same bytes are never reached.
  EXPECT_EQ(failure(write("book5.xls", xls_file(old_stream, "Book"))),
            "xlsx: Xls error: the workbook is older than BIFF8 and is not read");
  EXPECT_EQ(failure(write("other.xls", xls_file(old_stream, "Other"))),
            "xlsx: Xls error: the compound file holds no 'Workbook' stream");
  EXPECT_EQ(failure(write("loop.xls", looping.bytes)), "xlsx: Xls error: stream 'Workbook' chain loops");
  EXPECT_EQ(failure(write("a.xls", "x")), "xlsx: Xls error: not a compound file");
  EXPECT_EQ(failure(write("X.XLS", "just text")), "xlsx: Cannot detect file format");
  // The BOF record takes bytes 0 to 19 and the 1904 flag 20 to 25, so 30 bytes keep just the
  // header of the record at 26.
  EXPECT_EQ(failure(write("cut.xls", xls_file(three_sheets().substr(0, 30)))),
            "xlsx: Xls error: the record at offset 26 runs past the stream");
}

TEST_F(LegacyWorkbooks, AnUnreadableSheetIsLeftOutWithItsNotice) {
  // `Ends` has to stay last: its header claims 100 bytes and only the 4 of the EOF record follow,
  // whereas a further sheet could supply them.
  const std::string sheets = workbook_stream(
      {{"Good", cell_label(0, 0, u"a")},
       {"Cut", biff_record(0x0203, u32(0))},
       {"Strings", cell_labelsst(0, 0, 9)},
       {"Wide", cell_number(0, 0, 1) + cell_number(0, 5000, 2)},
       {"Ends", cell_label(0, 0, u"a") + u16(0x0203) + u16(100)}},
      sst({}));
  const auto book = open(write("bad.xls", xls_file(sheets)));
  ASSERT_TRUE(book);
  std::vector<std::string> tables;
  // The notices are gathered while the tables are listed, after the workbook itself has opened;
  // they are expected by sheet name, so `Ends` comes second.
  const auto notices = notices_of([&] { tables = names_of(*book, 0); });
  EXPECT_EQ(tables, std::vector<std::string>{"Good"});
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_TRUE(notices[0].starts_with("xlsx: sheet 'Cut' left out: record 0x0203 at offset ")) << notices[0];
  EXPECT_TRUE(notices[0].ends_with(" is cut short")) << notices[0];
  EXPECT_TRUE(notices[1].starts_with("xlsx: sheet 'Ends' left out: the record at offset ")) << notices[1];
  EXPECT_TRUE(notices[1].ends_with(" runs past the stream")) << notices[1];
  EXPECT_EQ(notices[2], "xlsx: sheet 'Strings' left out: cell in row 1: no shared string '9'");
  EXPECT_EQ(notices[3], "xlsx: sheet 'Wide' left out: its cells span 5001 columns, more than 4095");
}

}  // namespace
}  // namespace nilvo
