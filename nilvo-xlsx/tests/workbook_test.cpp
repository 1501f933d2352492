/*
 * Builds small xlsx and ods files in memory, writes them to the test's directory, opens them
 * through the adapter and compares the tables, rows and notices that come back. Node ids are made
 * with table_node_id, row_node_id and cell_node_id, which count from zero, while row names start
 * at "2". The xlsx cells refer to shared strings and styles by position, so the sheet XML, the
 * string list and the style list must change together. Failures to open are compared as shown
 * text, and sheets left out are checked through the notices collected around a listing of the
 * root.
 */
#include "nilvo-xlsx/src/adapter/adapter.hpp"

#include "nilvo-xlsx/tests/workbook_checks.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

namespace nilvo {
namespace {

using testing::ods_members;
using testing::columns_of;
using testing::names_of;
using testing::notices_of;
using testing::OpenedWorkbooks;
using testing::row_text;
using testing::xlsx_members;
using testing::XlsxSheet;

// A cell of an xlsx sheet.
std::string c(const std::string& ref, const std::string& value, const std::string& attributes = "") {
  // The value goes into the XML unescaped, and the attributes must bring their own leading space:
  // c("B5", "0", " t=\"s\"") gives a B5 cell whose value 0 is an index into the shared strings.
  return "<c r=\"" + ref + "\"" + attributes + "><v>" + value + "</v></c>";
}

// Fixture with one workbook that two tests share. The cells of three_sheets() hold indexes into
// strings(), so the two must be passed to xlsx_members together.
class Workbooks : public OpenedWorkbooks {
 protected:
  // Data (name, when; rows from sheet row 5), a hidden Lookup and an empty Notes.
  std::vector<XlsxSheet> three_sheets() {
    // The first sheet starts at B5 to show that position in the sheet does not matter. C6 and C7
    // both hold plain serials, but only C6 has the date style, and row 8 stops at B to leave a
    // short row.
    return {
        {"Data",
         "<row r=\"5\">" + c("B5", "0", " t=\"s\"") + c("C5", "1", " t=\"s\"") + "</row>" + "<row r=\"6\">" +
             c("B6", "2", " t=\"s\"") + c("C6", "45292", " s=\"1\"") + "</row>" + "<row r=\"7\">" +
             c("B7", "3", " t=\"s\"") + c("C7", "45293") + c("D7", "extra", " t=\"str\"") + "</row>" +
             "<row r=\"8\">" + c("B8", "4", " t=\"s\"") + "</row>"},
        {"Lookup", "<row r=\"1\">" + c("A1", "5", " t=\"s\"") + "</row>", true},
        {"Notes", ""},
    };
  }
  // The order is the contract: index 0 is the header "name", 2 to 4 are the names in Data's rows,
  // and 5 is Lookup's header. Insert new strings at the end.
  std::vector<std::string> strings() { return {"name", "when", "ann", "bob", "cy", "key"}; }
};

TEST_F(Workbooks, SheetsInOrderRowsKeyedFromTwoWhereverTheyStart) {
  const auto book = open(write_zip("book.xlsx", xlsx_members(three_sheets(), strings())));
  ASSERT_TRUE(book);
  EXPECT_EQ(names_of(*book, 0), (std::vector<std::string>{"Data", "Lookup", "Notes"}));
  const NodeId data = table_node_id(0), lookup = table_node_id(1), notes = table_node_id(2);
  // The rectangle is B5:D8, so the header has a third, empty column.
  EXPECT_EQ(columns_of(*book, data), (std::vector<std::string>{"name", "when", "c3"}));
  // Keys count from the header as row 1, not from the sheet: sheet rows 6, 7 and 8 become "2", "3"
  // and "4".
  EXPECT_EQ(names_of(*book, data), (std::vector<std::string>{"2", "3", "4"}));
  // Serial 45292 is 2024-01-01. Less the 25569 days up to 1970-01-01 that leaves 19723 days, and
  // times 86400 it is 1704067200 seconds.
  EXPECT_EQ(row_text(*book, row_node_id(0, 0)), "name=text:ann | when=instant:1704067200.0 | c3=-");
  // 45293 has no date style here, so it stays an integer, and D7 with t="str" holds its text
  // directly instead of an index.
  EXPECT_EQ(row_text(*book, row_node_id(0, 1)), "name=text:bob | when=int:45293 | c3=text:extra");
  EXPECT_EQ(row_text(*book, row_node_id(0, 2)), "name=text:cy | when=- | c3=-") << "a short row is padded";
  // The id says row 0 but the path says 2, because paths use the row's key.
  EXPECT_EQ(xlsx_node_path(book->model(), row_node_id(0, 0)), "/Data/2");
  EXPECT_EQ(xlsx_node_path(book->model(), cell_node_id(0, 0, 0)), "/Data/2/name");
  EXPECT_EQ(columns_of(*book, lookup), std::vector<std::string>{"key"}) << "a hidden sheet mounts; one row, no rows";
  EXPECT_TRUE(book->children(lookup).empty());
  // Notes has no cells, so there is not even a header row: it must still mount, with no columns
  // and no rows.
  EXPECT_TRUE(columns_of(*book, notes).empty());
  EXPECT_TRUE(book->children(notes).empty());
}

// Row 1 of sheet H puts a different kind of cell in each column and leaves C1 out, to fix how a
// header cell becomes a column name.
TEST_F(Workbooks, HeaderRuleOverTheCellKinds) {
  const std::string header = "<row r=\"1\">" + c("A1", "0", " t=\"s\"") + c("B1", "1", " t=\"s\"") +
                             c("D1", "2024") + c("E1", "1.5") + c("F1", "1", " t=\"b\"") +
                             c("G1", "#N/A", " t=\"e\"") + "</row>";
  // A1 is really called "c2" and B1 is missing, so the name made for column 2 is the same as an
  // existing one.
  const std::string made = "<row r=\"1\">" + c("A1", "c2", " t=\"str\"") + c("C1", "x", " t=\"str\"") + "</row>";
  const auto book =
      open(write_zip("h.xlsx", xlsx_members({{"H", header}, {"M", made}}, {"id", " id "})));
  ASSERT_TRUE(book);
  // The padded " id " in B1 gets the made name c2 rather than a second "id", and the absent C1
  // gets c3. Numbers, the boolean and the error code give their shown text as names.
  EXPECT_EQ(columns_of(*book, table_node_id(0)),
            (std::vector<std::string>{"id", "c2", "c3", "2024", "1.5", "true", "#N/A"}));
  EXPECT_EQ(columns_of(*book, table_node_id(1)), (std::vector<std::string>{"c2", "c2", "x"}))
      << "a made name is not compared with the others";
}

TEST_F(Workbooks, CellRuleThroughTheXlsxReader) {
  // One cell per rule. 3.0 and -0 are whole and become integers, while 9000000000000000 is whole
  // too but is expected to stay a float. The empty inline string in E2 stays an empty text, not a
  // null. F2 joins its two runs with their blanks kept. G2 to I2 have date styles, J2 and K2 hold
  // the same serial as G2 under General and "0.00" and stay numbers, and L2's ISO date stays text.
  const std::string row = "<row r=\"2\">" + c("A2", "3.0") + c("B2", "-0") + c("C2", "3.5") +
                          c("D2", "9000000000000000") + "<c r=\"E2\" t=\"inlineStr\"><is><t></t></is></c>" +
                          "<c r=\"F2\" t=\"inlineStr\"><is><r><t xml:space=\"preserve\">  x</t></r><r><t xml:space=\"preserve\"> </t></r></is></c>" +
                          c("G2", "45292", " s=\"1\"") + c("H2", "45292.75", " s=\"1\"") + c("I2", "0.5", " s=\"2\"") +
                          c("J2", "45292", " s=\"0\"") + c("K2", "45292", " s=\"3\"") +
                          c("L2", "2024-01-01T10:00:00", " t=\"d\"") + "</row>";
  std::string header = "<row r=\"1\">";
  // Heads columns A to L with their own letters, so each value in the expected row text can be
  // traced to its cell.
  for (char col = 'A'; col <= 'L'; ++col) header += c(std::string(1, col) + "1", std::string(1, col), " t=\"str\"");
  header += "</row>";
  std::string errors = "<row r=\"3\">";
  const char* codes[] = {"#DIV/0!", "#N/A", "#NAME?", "#NULL!", "#NUM!", "#REF!", "#VALUE!"};
  // Seven codes fill A3 to G3. H to L have no cell in that row and must show as null.
  for (int i = 0; i < 7; ++i) errors += c(std::string(1, static_cast<char>('A' + i)) + "3", codes[i], " t=\"e\"");
  errors += "</row>";
  const auto book = open(write_zip("cells.xlsx", xlsx_members({{"S", header + row + errors}}, {})));
  ASSERT_TRUE(book);
  // The fraction of a serial is the time of day: 45292.75 adds 0.75 * 86400 = 64800 seconds to G's
  // instant. I2's 0.5 is noon on day 0, (0.5 - 25569) * 86400 = -2209118400, so instants before
  // 1970 are negative.
  EXPECT_EQ(row_text(*book, row_node_id(0, 0)),
            "A=int:3 | B=int:0 | C=float:3.5 | D=float:9000000000000000 | E=text: | F=text:  x  | "
            "G=instant:1704067200.0 | H=instant:1704132000.0 | I=instant:-2209118400.0 | J=int:45292 | "
            "K=int:45292 | L=text:2024-01-01T10:00:00");
  EXPECT_EQ(row_text(*book, row_node_id(0, 1)),
            "A=text:#DIV/0! | B=text:#N/A | C=text:#NAME? | D=text:#NULL! | E=text:#NUM! | F=text:#REF! | "
            "G=text:#VALUE! | H=- | I=- | J=- | K=- | L=-");

  // The 1904 date system counts from a day 1462 days later, so 43830 here is the same day as 45292
  // in the other workbooks.
  const std::string serial = "<row r=\"1\">" + c("A1", "d", " t=\"str\"") + "</row><row r=\"2\">" +
                             c("A2", "43830", " s=\"1\"") + "</row>";
  const auto book1904 = open(write_zip("1904.xlsx", xlsx_members({{"S", serial}}, {}, true)));
  ASSERT_TRUE(book1904);
  EXPECT_EQ(row_text(*book1904, row_node_id(0, 0)), "d=instant:1704067200.0") << "shown as the workbook shows it";
}

// The same small table as each format writes it.
std::string ods_rows() {
  // The ods form of the table that the next test writes as xlsx. The float cell has an
  // office:value and no paragraph, so its number has to come from the attribute.
  return "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>name</text:p></table:table-cell>"
         "<table:table-cell office:value-type=\"string\"><text:p>when</text:p></table:table-cell></table:table-row>"
         "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>ann</text:p></table:table-cell>"
         "<table:table-cell office:value-type=\"float\" office:value=\"45292\"/></table:table-row>";
}

TEST_F(Workbooks, XlsxXlsmAndOdsGiveTheSameTables) {
  const std::string data = "<row r=\"1\">" + c("A1", "0", " t=\"s\"") + c("B1", "1", " t=\"s\"") +
                           "</row><row r=\"2\">" + c("A2", "2", " t=\"s\"") + c("B2", "45292") + "</row>";
  const auto members = xlsx_members({{"Data", data}}, strings());
  // The same bytes under four names: an upper-case extension, or none at all, must not keep a good
  // workbook from opening.
  for (const char* name : {"book.xlsx", "book.xlsm", "BOOK.XLSX", "book"}) {
    SCOPED_TRACE(name);
    const auto book = open(write_zip(name, members));
    ASSERT_TRUE(book);
    EXPECT_EQ(row_text(*book, row_node_id(0, 0)), "name=text:ann | when=int:45292");
  }
  // A separate loop because the content differs. The expected row is the same text as for xlsx,
  // which is the point of the test.
  for (const char* name : {"book.ods", "BOOK.ODS"}) {
    SCOPED_TRACE(name);
    const auto book = open(write_zip(name, ods_members({{"Data", ods_rows()}})));
    ASSERT_TRUE(book);
    EXPECT_EQ(names_of(*book, 0), std::vector<std::string>{"Data"});
    EXPECT_EQ(row_text(*book, row_node_id(0, 0)), "name=text:ann | when=int:45292");
  }
}

TEST_F(Workbooks, OdsCellKinds) {
  // One header cell repeated six times, then a row with one kind of value per column.
  const std::string rows =
      "<table:table-row><table:table-cell table:number-columns-repeated=\"6\" office:value-type=\"string\">"
      "<text:p>h</text:p></table:table-cell></table:table-row>"
      "<table:table-row>"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-01\"/>"
      "<table:table-cell office:value-type=\"time\" office:time-value=\"PT12H30M00S\"/>"
      "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
      "<table:table-cell office:value-type=\"string\"><office:annotation><text:p>note</text:p></office:annotation>"
      "<text:p>a<text:s text:c=\"2\"/>b</text:p><text:p>c</text:p>"
      "</table:table-cell>"
      "<table:table-cell office:value-type=\"string\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p>"
      "</table:table-cell>"
      "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>"
      "</table:table-row>";
  const auto book = open(write_zip("kinds.ods", ods_members({{"K", rows}})));
  ASSERT_TRUE(book);
  // A repeated header cell counts as six cells with the same text, so the first keeps "h" and the
  // others get made names by column position.
  EXPECT_EQ(columns_of(*book, table_node_id(0)), (std::vector<std::string>{"h", "c2", "c3", "c4", "c5", "c6"}));
  // Dates and times come back as the text of their attributes, not as instants. The annotation's
  // "note" must not leak into c4, where text:s with c="2" gives two spaces and the second
  // paragraph starts after a newline. The percentage stays the fraction 0.25.
  EXPECT_EQ(row_text(*book, row_node_id(0, 0)),
            "h=text:2024-01-01 | c2=text:PT12H30M00S | c3=bool:true | c4=text:a  b\nc | c5=text:#DIV/0! | "
            "c6=float:0.25");
}

TEST_F(Workbooks, FailuresToOpenCarryTheReadersDescription) {
  // The same bytes under three names show how the name decides the message: lower-case xlsx and
  // ods report that reader's zip error, while X.XLSX gets the message about detecting the format.
  write("X.XLSX", "not a zip");
  write("x.xlsx", "not a zip");
  write("x.ods", "not a zip");
  EXPECT_EQ(failure(dir_ / "X.XLSX"), "xlsx: Cannot detect file format");
  EXPECT_TRUE(failure(dir_ / "x.xlsx").starts_with("xlsx: Xlsx error: zip: ")) << failure(dir_ / "x.xlsx");
  EXPECT_TRUE(failure(dir_ / "x.ods").starts_with("xlsx: Ods error: zip: ")) << failure(dir_ / "x.ods");
  EXPECT_TRUE(failure(dir_ / "gone.xlsx").starts_with("xlsx: I/O error: "));
  // A named pipe in a workbook's place is refused at once, read whole or as a zip.
  for (const char* name : {"pipe.xls", "pipe.xlsx"}) {
    // Opening a pipe that has no writer normally blocks, so without the check for a regular file
    // this test would hang rather than fail.
    ASSERT_EQ(::mkfifo((dir_ / name).c_str(), 0600), 0);
    EXPECT_EQ(failure(dir_ / name), "xlsx: I/O error: not a regular file");
  }
  // A zip that is neither workbook.
  EXPECT_EQ(failure(write_zip("other.xlsx", {{"a.txt", "x"}})), "xlsx: Xlsx error: no workbook part 'xl/workbook.xml'");
  // The zip itself is sound and has a content.xml, but its mimetype member names another type, and
  // the message quotes it.
  EXPECT_EQ(failure(write_zip("other.ods", {{"mimetype", "application/zip"}, {"content.xml", "<a/>"}})),
            "xlsx: Ods error: not a spreadsheet document ('application/zip')");
  auto broken = xlsx_members({{"S", ""}}, {});
  // Index 2 is xl/workbook.xml in the order xlsx_members adds its parts. The cut-off XML must be
  // reported with the part's name and a line.
  broken[2].second = "<workbook><sheets>";
  EXPECT_TRUE(failure(write_zip("broken.xlsx", broken)).starts_with("xlsx: Xlsx error: xl/workbook.xml: line "));
}

TEST_F(Workbooks, AnUnreadableSheetIsLeftOutAndNotedWhenTheRootIsListed) {
  // Two readable sheets among three that fail in different ways. Bad never closes its cell, Wide
  // reaches XFD, which is column 24 * 676 + 6 * 26 + 4 = 16384, and Strings asks for shared string
  // 7 of an empty list. Declared claims the full sheet in its dimension but holds two cells.
  std::vector<XlsxSheet> sheets = {
      {"Good", "<row r=\"1\">" + c("A1", "a", " t=\"str\"") + "</row><row r=\"2\"><c r=\"A2\"><f>1/0</f><v></v></c></row>"},
      {"Bad", "<row r=\"1\"><c r=\"A1\"><v>1</v></row>"},
      {"Wide", "<row r=\"1\">" + c("A1", "1") + c("XFD1", "2") + "</row>"},
      {"Declared", "", false,
       testing::xml_head() + "<worksheet xmlns=\"" + testing::main_ns +
           "\"><dimension ref=\"A1:XFD1048576\"/><sheetData><row r=\"1\">" + c("A1", "1") + c("B1", "2") +
           "</row></sheetData></worksheet>"},
      {"Strings", "<row r=\"1\">" + c("A1", "7", " t=\"s\"") + "</row>"},
  };
  const auto book = open(write_zip("bad.xlsx", xlsx_members(sheets, {})));
  ASSERT_TRUE(book);
  std::vector<std::string> tables;
  // The body runs on another thread that is joined before the return, so tables is filled by the
  // time it is compared.
  const auto notices = notices_of([&] { tables = names_of(*book, 0); });
  EXPECT_EQ(tables, (std::vector<std::string>{"Good", "Declared"}));
  EXPECT_TRUE(book->children(table_node_id(0)).empty()) << "a formula without its result is an empty cell";
  // Sheets left out take no table id, so id 1 is Declared, the fourth sheet of the workbook.
  EXPECT_EQ(columns_of(*book, table_node_id(1)), (std::vector<std::string>{"1", "2"}))
      << "a declared dimension is not the rectangle";
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_TRUE(notices[0].starts_with("xlsx: sheet 'Bad' left out: xl/worksheets/sheet2.xml: line 2: ")) << notices[0];
  EXPECT_EQ(notices[1], "xlsx: sheet 'Strings' left out: xl/worksheets/sheet5.xml: cell in row 1: no shared string '7'");
  EXPECT_EQ(notices[2], "xlsx: sheet 'Wide' left out: xl/worksheets/sheet3.xml: its cells span 16384 columns, more than "
            "4095");
  EXPECT_TRUE(notices_of([&] { book->children(table_node_id(0)); }).empty()) << "only a listing of the root notes";
}

TEST_F(Workbooks, EntitiesNeverReadFilesNorMultiply) {
  // A real file with known content, so that a reader that followed the external entity would show
  // SECRET in the row text.
  const std::string secret = write("secret.txt", "SECRET");
  auto sheet = [](const std::string& doctype, const std::string& value) {
    return testing::xml_head() + doctype + "<worksheet xmlns=\"" + testing::main_ns +
           "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>h</v></c></row><row r=\"2\"><c r=\"A2\" "
           "t=\"str\"><v>" + value + "</v></c></row></sheetData></worksheet>";
  };
  // Each level is ten references to the one below, so l9 would expand to 10^9 copies of "lol",
  // about 3 GB from under a kilobyte of XML.
  std::string laughs = "<!DOCTYPE w [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i)
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" + std::string() +
              [&] {
                std::string ten;
                for (int k = 0; k < 10; ++k) ten += "&l" + std::to_string(i - 1) + ";";
                return ten;
              }() +
              "\">";
  laughs += "]>";
  // The three sheets differ in the outcome wanted: External keeps its brackets with nothing
  // between them, Laughs is left out, and Inner expands as usual.
  const std::vector<XlsxSheet> sheets = {
      {"External", "", false, sheet("<!DOCTYPE w [<!ENTITY e SYSTEM \"file://" + secret + "\">]>", "[&e;]")},
      {"Laughs", "", false, sheet(laughs, "&l9;")},
      {"Inner", "", false, sheet("<!DOCTYPE w [<!ENTITY a \"amp\">]>", "&a;&lt;")},
  };
  const auto book = open(write_zip("entities.xlsx", xlsx_members(sheets, {})));
  ASSERT_TRUE(book);
  std::vector<std::string> tables;
  const auto notices = notices_of([&] { tables = names_of(*book, 0); });
  EXPECT_EQ(tables, (std::vector<std::string>{"External", "Inner"}));
  EXPECT_EQ(row_text(*book, row_node_id(0, 0)), "h=text:[]") << "the external entity is skipped, never read";
  // Inner has table id 1 because Laughs was left out. Its entity's text "amp" stands as plain
  // characters next to the "<" from &lt;.
  EXPECT_EQ(row_text(*book, row_node_id(1, 0)), "h=text:amp<");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].starts_with("xlsx: sheet 'Laughs' left out: xl/worksheets/sheet2.xml: line ")) << notices[0];
}

TEST_F(Workbooks, OdsRepeatsExpandOnlyUpToTheLastContent) {
  // Empty rows repeated to the bottom of the sheet. Expanded, they would be 1048576 * 16384 cells,
  // so they must add neither rows nor columns to T.
  const std::string tail =
      "<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell "
      "table:number-columns-repeated=\"16384\"/></table:table-row>";
  const std::string wide_empty =
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a</text:p></table:table-cell>"
      "<table:table-cell table:number-columns-repeated=\"16383\"/></table:table-row>";
  const std::string repeated_content =
      "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell office:value-type=\"float\" "
      "office:value=\"1\"/></table:table-row>";
  // Here the repeated cell has a value, so all 100000000 rows count as content and the sheet goes
  // over the cell limit.
  const std::string too_many =
      "<table:table-row table:number-rows-repeated=\"100000000\"><table:table-cell office:value-type=\"float\" "
      "office:value=\"1\"/></table:table-row>";
  const auto book = open(write_zip("r.ods", ods_members({{"T", ods_rows() + tail},
                                                          {"W", wide_empty + repeated_content},
                                                          {"Big", too_many},
                                                          {"After", ods_rows()}})));
  ASSERT_TRUE(book);
  std::vector<std::string> tables;
  const auto notices = notices_of([&] { tables = names_of(*book, 0); });
  // After comes behind the sheet that is left out, which shows that reading goes on past it.
  EXPECT_EQ(tables, (std::vector<std::string>{"T", "W", "After"}));
  EXPECT_EQ(names_of(*book, table_node_id(0)), std::vector<std::string>{"2"});
  EXPECT_EQ(columns_of(*book, table_node_id(1)), std::vector<std::string>{"a"});
  // One element with a repeat of 3 becomes three rows, and W stays one column wide despite its
  // 16383 empty cells.
  EXPECT_EQ(names_of(*book, table_node_id(1)), (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(notices, std::vector<std::string>{"xlsx: sheet 'Big' left out: its cells span 100000000 rows of 1 "
                                              "columns, more than 67108864 cells"});
}

TEST_F(Workbooks, OperationsTheSourceAnswersItself) {
  const auto book = open(write_zip("book.xlsx", xlsx_members(three_sheets(), strings())));
  ASSERT_TRUE(book);
  const NodeId data = table_node_id(0), row = row_node_id(0, 0), cell = cell_node_id(0, 0, 0);
  EXPECT_TRUE(book->walks_for_references());
  // The root, a table, a row and a cell, so the answers are checked at every level the ids can
  // name here.
  for (NodeId node : {NodeId{0}, data, row, cell}) {
    SCOPED_TRACE(node);
    EXPECT_FALSE(book->default_value(node).has_value());
    EXPECT_TRUE(book->links(node).empty());
    EXPECT_TRUE(book->backlinks(node).empty());
  }
  EXPECT_EQ(book->metadata(data, "n-rows")->as_int(), 3);
  // No count is given for a child step, although the number of rows is known from the metadata
  // just above.
  EXPECT_FALSE(book->child_count(data, ChildStep{}).has_value());
  EXPECT_TRUE(book->is_attached(cell));
  // Ids 0 to 2 are the workbook's three tables, so 3 is the first one past the end.
  EXPECT_FALSE(book->is_attached(table_node_id(3)));
  EXPECT_EQ(book->property(row, "name")->as_text(), "ann");
}

}  // namespace
}  // namespace nilvo
