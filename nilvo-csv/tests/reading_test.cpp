// Reading delimited text: the delimiter decision, the refusal of a header
// written with another delimiter, the reader's records and its one error, and
// the option words.

#include "nilvo-csv/src/table/csv_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Empty text gives both lists empty, and a lone header gives headers with no rows. The delimiter
// is compared only through expect_table; the read_csv_table cases leave it at its default and do
// not check it.
struct Expected {
  std::vector<std::string> headers;
  Rows rows;
  char delimiter = ',';
};

// The word goes through the option parser, so a case table holds what a caller's word would give.
// This function returns a value, so it cannot use ASSERT: a refused word is recorded as a failure
// and the default options let the table finish building.
CsvOptions with_delimiter(std::string_view word) {
  auto options = apply_delimiter_option(CsvOptions{}, word);
  EXPECT_TRUE(options.has_value()) << word;
  return options.value_or(CsvOptions{});
}

void expect_table(const CsvAdapter& t, const Expected& e) {
  EXPECT_EQ(t.headers(), e.headers);
  EXPECT_EQ(t.rows(), e.rows);
  // The cast compares byte with byte. Where plain char is signed, a delimiter above 127 would
  // otherwise turn negative and never match.
  EXPECT_EQ(t.delimiter(), static_cast<std::uint8_t>(e.delimiter));
}

struct SniffCase {
  std::string_view name;
  std::string_view text;
  // The delimiter used when neither the options nor a hint line names another one.
  char default_delimiter;
  CsvOptions options;
  std::optional<Expected> table;  // none: the reading fails with `error`
  std::string error = {};
};

// The cases fix the precedence: an explicit option beats a "sep=" hint line, and the hint beats
// the default. Whichever wins is then checked against the header. The refusal needs a header
// without that delimiter and another candidate on every line that is not blank; otherwise the text
// goes on to the reader, which may still fail on uneven rows.
TEST(SniffDelimiter, DecidesTheDelimiterOrRefusesTheHeader) {
  const std::string bom = "\xEF\xBB\xBF";
  // The joined text needs a name of its own: SniffCase::text is only a view, and a temporary
  // string built inside the table would be gone before the loop reads it.
  const std::string bom_hint = bom + "sep=:\n1\n";
  const SniffCase cases[] = {
      {"csv header written with semicolons", "a;b\n1;2", ',', {}, std::nullopt,
       "the header has no ',' but ';' throughout; say the delimiter with ?delimiter=semicolon"},
      {"explicit word", "a;b\n1;2", ',', with_delimiter("semicolon"), Expected{{"a", "b"}, {{"1", "2"}}, ';'}},
      {"explicit character", "a;b\n1;2", ',', with_delimiter(";"), Expected{{"a", "b"}, {{"1", "2"}}, ';'}},
      {"tsv header written with commas", "a,b\n1,2", '\t', {}, std::nullopt,
       "the header has no '\\t' but ',' throughout; say the delimiter with ?delimiter=comma"},
      {"explicit delimiter is checked too", "a,b\n1,2\n", ',', with_delimiter("semicolon"), std::nullopt,
       "the header has no ';' but ',' throughout; say the delimiter with ?delimiter=comma"},
      {"a line without the candidate stops it", "a;b\n1,2\n", ',', {}, std::nullopt,
       "CSV error: record 1 (line: 2, byte: 4): found record with 2 fields, but the previous record has 1 fields"},
      {"blank lines are passed over", "a;b\n  \t\n1;2\n", ',', {}, std::nullopt,
       "the header has no ',' but ';' throughout; say the delimiter with ?delimiter=semicolon"},
      {"hint before LF", "sep=;\na;b\n1;2", ',', {}, Expected{{"a", "b"}, {{"1", "2"}}, ';'}},
      {"hint before CR LF", "sep=;\r\na;b\r\n1;2\r\n", ',', {}, Expected{{"a", "b"}, {{"1", "2"}}, ';'}},
      {"hint alone is data", "sep=:", ',', {}, Expected{{"sep=:"}, {}, ','}},
      // As data, "sep=;" is a header with a semicolon on every line.
      {"semicolon hint alone is data the check reads", "sep=;", ',', {}, std::nullopt,
       "the header has no ',' but ';' throughout; say the delimiter with ?delimiter=semicolon"},
      {"explicit comma over the hint, hint line skipped", "sep=|\na,b\n1,2\n", ',', with_delimiter("comma"),
       Expected{{"a", "b"}, {{"1", "2"}}, ','}},
      {"upper case is no hint", "SEP=:\n1\n", ',', {}, Expected{{"SEP=:"}, {{"1"}}, ','}},
      {"space before the character is no hint", "sep= :\n1\n", ',', {}, Expected{{"sep= :"}, {{"1"}}, ','}},
      {"non-ASCII is no hint", "sep=\xC3\xA9\n1\n", ',', {}, Expected{{"sep=\xC3\xA9"}, {{"1"}}, ','}},
      {"hint", "sep=:\n1\n", ',', {}, Expected{{"1"}, {}, ':'}},
      {"byte-order mark hides the hint", bom_hint, ',', {}, Expected{{"sep=:"}, {{"1"}}, ','}},
      {"header with the decided delimiter is never questioned", "\"a,b\";c\nx;y\n", ',', {},
       Expected{{"a,b;c"}, {{"x;y"}}, ','}},
      {"empty text", "", ',', {}, Expected{{}, {}, ','}},
      {"only a hint line", "sep=;\n", ',', {}, Expected{{}, {}, ';'}},
      {"lone header", "a,b,c", ',', {}, Expected{{"a", "b", "c"}, {}, ','}},
      {"empty first line skips the check", "\na;b\n1;2\n", ',', {}, Expected{{"a;b"}, {{"1;2"}}, ','}},
      {"header names trimmed, cells not", " a ,\tb \n 1 , 2 \n", ',', {},
       Expected{{"a", "b"}, {{" 1 ", " 2 "}}, ','}},
      {"lone header without candidate, then a wider row", "x\n1,2", ',', {}, std::nullopt,
       "CSV error: record 1 (line: 2, byte: 2): found record with 2 fields, but the previous record has 1 fields"},
      // Hints that are also quote or record-end bytes: the delimiter test comes first.
      {"hint CR, header stripped of its CR lacks it", "sep=\r\na,b\r\n1,2\r\n", ',', {}, std::nullopt,
       "the header has no '\\r' but ',' throughout; say the delimiter with ?delimiter=comma"},
      {"hint CR splits fields, LF ends records", "sep=\r\na\rb\n1\r2\n", ',', {},
       Expected{{"a", "b"}, {{"1", "2"}}, '\r'}},
      {"hint quote never opens quoting", "sep=\"\n\"x\"\n1\"2\"3\n", ',', {},
       Expected{{"", "x", ""}, {{"1", "2", "3"}}, '"'}},
  };
  for (const SniffCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = sniff_delimiter(c.text, static_cast<std::uint8_t>(c.default_delimiter), c.options);
    if (!c.table) {
      // ASSERT leaves the whole test, not just this case, because error() must not be asked of a
      // reading that succeeded. The cases after a wrong outcome are then not run.
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().message();
    expect_table(*got, *c.table);
  }
}

// The refusal also carries its parts as data: field 0 is the delimiter that was decided, field 1
// the one found throughout, and field 2 the word to give as the option. The characters are code
// points, hence the U literals.
TEST(SniffDelimiter, MismatchCarriesItsFields) {
  auto got = sniff_delimiter("a\tb\n1\t2\n", ',', CsvOptions{});
  ASSERT_FALSE(got.has_value());
  const CsvError& e = got.error();
  EXPECT_EQ(e.variant(), CsvError::Variant::Delimiter);
  EXPECT_EQ(e.field(0).character, U',');
  EXPECT_EQ(e.field(1).character, U'\t');
  EXPECT_EQ(e.field(2).text, "tab");

  // The header "x" has no comma, but it has no other candidate either, so there is no mismatch to
  // report. The row "1,2" then has two fields against one, and the same function fails with the
  // reader's variant instead.
  auto bad_count = sniff_delimiter("x\n1,2", ',', CsvOptions{});
  ASSERT_FALSE(bad_count.has_value());
  EXPECT_EQ(bad_count.error().variant(), CsvError::Variant::Csv);
}

TEST(SniffDelimiter, DecimalOptionTravelsToTheTable) {
  CsvOptions options;
  options.decimal_comma = true;
  // The header "a" lacks the semicolon, yet the comma is only in the second line and so not
  // throughout: the reading is not refused. "1,5" stays one cell, which the decimal comma option
  // needs.
  auto got = sniff_delimiter("a\n1,5\n", ';', options);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->decimal_comma());
  EXPECT_EQ(got->delimiter(), ';');
}

// parse_delimited follows a hint line as sniff_delimiter does, but a header that does not fit is
// no error of its own: the text is read with the delimiter that was passed in.
TEST(ParseDelimited, FormatWordReadsWithoutRefusing) {
  // The header written with semicolons reads with the comma: one column.
  auto semicolons = parse_delimited("a;b\n1;2", ',');
  ASSERT_TRUE(semicolons.has_value());
  expect_table(*semicolons, {{"a;b"}, {{"1;2"}}, ','});

  // Without a line end after it, "sep=;" is no hint but a header of one column. sniff_delimiter
  // refuses this same text.
  auto hint_alone = parse_delimited("sep=;", ',');
  ASSERT_TRUE(hint_alone.has_value());
  expect_table(*hint_alone, {{"sep=;"}, {}, ','});

  auto hinted = parse_delimited("sep=;\na;b\n1;2\n", ',');
  ASSERT_TRUE(hinted.has_value());
  expect_table(*hinted, {{"a", "b"}, {{"1", "2"}}, ';'});

  // A mismatch after a hint line: the whole text again, the hint line as header.
  auto reread = parse_delimited("sep=;\na,b\n1,2\n", ',');
  ASSERT_FALSE(reread.has_value());
  EXPECT_EQ(reread.error(), (CsvReadError{.record = 1, .line = 2, .byte = 6, .fields = 2, .header_fields = 1}));

  auto tsv = parse_delimited("a,b\n1,2\n", '\t');
  ASSERT_TRUE(tsv.has_value());
  expect_table(*tsv, {{"a,b"}, {{"1,2"}}, '\t'});
}

TEST(ParseCsvDocument, SharedTreeOrTheReaderMessage) {
  auto doc = parse_csv_document("a,b\n1,2\n", ',');
  ASSERT_TRUE(doc.has_value());
  // The result holds a pointer, so success and a non-null tree are two separate checks, and both
  // must hold before the rows are reached.
  ASSERT_NE(*doc, nullptr);
  EXPECT_EQ((*doc)->rows().size(), 1u);

  // The text fails as it does in parse_delimited above, but here the reader's error arrives
  // wrapped as a CsvError, with its message unchanged.
  auto failed = parse_csv_document("sep=;\na,b\n1,2\n", ',');
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().variant(), CsvError::Variant::Csv);
  EXPECT_EQ(failed.error().message(),
            "CSV error: record 1 (line: 2, byte: 6): found record with 2 fields, but the previous record has 1 fields");
}

// Each case sets exactly one of table and error. The loop looks at error first and otherwise
// dereferences table, so a case with neither would be undefined behaviour.
struct ReadCase {
  std::string_view name;
  std::string_view text;
  std::optional<Expected> table;
  std::optional<CsvReadError> error = std::nullopt;
};

TEST(ReadCsvTable, RecordsQuotingAndPositions) {
  // Rows whose cells pass 64 KiB, before and after short ones, in a middle and a last column.
  const std::string wide(70000, 'w');
  // The long cells have 70000 and 140000 bytes, past 65536 once and twice. Cut to 16 bits, these
  // lengths would read as 4464 and 8928.
  const std::string wider(140000, 'v');
  const std::string mixed = "a,b,c\n1,x,2\n3," + wide + ",4\n,,\n5,6," + wider + "\n7,8,9";
  // The empty line must not become a row, and the long last row has no line end, so the end of the
  // text has to close it.
  const std::string one_column = "a\n1\n\n" + wide;
  // Rows whose ends fit 8 bits, then one a byte past them, then short rows again.
  const std::string fits(254, 'f');
  // The ends count cell bytes without delimiters: 254 and 1 make 255, the largest value of 8 bits,
  // while 255 and 1 make 256, the first one beyond.
  const std::string past(255, 'p');
  const std::string byte_edge = "a,b\n" + fits + ",1\n" + past + ",2\nx,3\n";
  const ReadCase cases[] = {
      {"rows across the 8-bit end", byte_edge,
       Expected{{"a", "b"}, {{fits, "1"}, {past, "2"}, {"x", "3"}}}},
      {"rows past 64 KiB among short ones", mixed,
       Expected{{"a", "b", "c"}, {{"1", "x", "2"}, {"3", wide, "4"}, {"", "", ""}, {"5", "6", wider}, {"7", "8", "9"}}}},
      {"one column, a long last row", one_column, Expected{{"a"}, {{"1"}, {wide}}}},
      {"quotes hold delimiters, line ends and doubled quotes", "a,b\n\"x,\"\"y\"\"\r\nz\",2\n",
       Expected{{"a", "b"}, {{"x,\"y\"\r\nz", "2"}}}},
      {"text after a closing quote joins the field", "a\n\"x\"y\"\n", Expected{{"a"}, {{"xy\""}}}},
      {"a quote inside a field is text", "a\nx\"y\n", Expected{{"a"}, {{"x\"y"}}}},
      {"an unclosed quote runs to the end", "a\n\"x,y\nz", Expected{{"a"}, {{"x,y\nz"}}}},
      {"CR, LF, CR LF and empty lines", "a,b\r1,2\n\n3,4\r\n\r\n\r5,6", Expected{{"a", "b"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}}}},
      {"a trailing delimiter is an empty field", "a,b\n1,\n", Expected{{"a", "b"}, {{"1", ""}}}},
      {"a quoted empty field is no empty line", "a\n\"\"\n", Expected{{"a"}, {{""}}}},
      {"byte-order mark skipped", "\xEF\xBB\xBF" "a\n1\n", Expected{{"a"}, {{"1"}}}},
      {"a line of spaces is a record", "a;b\n   \n1;2", std::nullopt, CsvReadError{1, 2, 4, 1, 2}},
      {"byte-order mark counted in offsets", "\xEF\xBB\xBF" "a,b\n1,2\n3\n", std::nullopt, CsvReadError{2, 3, 11, 1, 2}},
      {"line ends inside quotes count", "a\n\"x\ny\"\n1,2", std::nullopt, CsvReadError{2, 4, 8, 2, 1}},
      {"skipped empty lines count", "a\n\r\n\n1,2", std::nullopt, CsvReadError{1, 4, 5, 2, 1}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The delimiter is taken from the text itself, so a new case that starts with "a;b" is read
    // with semicolons whether or not it means to be.
    const char delimiter = c.text.starts_with("a;b") ? ';' : ',';
    auto got = read_csv_table(c.text, static_cast<std::uint8_t>(delimiter), false);
    if (c.error) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->headers(), c.table->headers);
    EXPECT_EQ(got->rows(), c.table->rows);
  }
}

TEST(ReadCsvTable, HeaderNamesTrimmedOrAsWritten) {
  // The second name starts with a no-break space, so trimming has to go beyond ASCII blanks.
  const std::string_view text = " id ,\u00A0name\n 1 , x \n";
  auto trimmed = read_csv_table(text, ',', false);
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(trimmed->headers(), (std::vector<std::string>{"id", "name"}));
  EXPECT_EQ(trimmed->column_of("id"), std::optional<std::size_t>(0));
  auto exact = read_csv_table(text, ',', false, CsvHeaderNames::as_written);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->headers(), (std::vector<std::string>{" id ", "\u00A0name"}));
  // Lookup compares the names as kept, and " id " is not "id". The check is for an absent value:
  // an optional holding column 0 would count as true.
  EXPECT_FALSE(exact->column_of("id"));
  // Cells are never trimmed.
  EXPECT_EQ(exact->rows(), (std::vector<std::vector<std::string>>{{" 1 ", " x "}}));
}

TEST(ReadCsvTable, ErrorFormsForTheCatalogue) {
  const CsvReadError e{.record = 3, .line = 7, .byte = 40, .fields = 1, .header_fields = 4};
  EXPECT_EQ(e.message(),
            "CSV error: record 3 (line: 7, byte: 40): found record with 1 fields, but the previous record has 4 fields");
  // Wrapping must leave the message as it is, so users read the same words from either type; only
  // the debug text shows the layer around it.
  const CsvError wrapped = CsvError::csv(e.client_error());
  EXPECT_EQ(wrapped.message(), e.message());
  EXPECT_EQ(wrapped.debug_text(), "Csv(" + e.debug_text() + ")");
}

TEST(CsvOptionWords, Delimiter) {
  struct Case {
    std::string_view text;
    // An int rather than a byte, so that -1 lies outside the values 0 to 255 a delimiter can have.
    int byte;  // -1: refused
  };
  // A word must match exactly, with no trimming and no case folding, so "TAB" and " tab" are
  // refused. A single byte stands for itself, even a letter or CR, except the quote and LF, which
  // the reader needs for itself. "\xC3\xA9" is one character but two bytes, and is refused.
  const Case cases[] = {
      {"tab", '\t'}, {"pipe", '|'}, {"comma", ','}, {"semicolon", ';'}, {";", ';'}, {" ", ' '},
      {"\r", '\r'},  {"x", 'x'},    {"TAB", -1},    {"", -1},           {"\"", -1}, {"\n", -1},
      {" tab", -1},  {"ab", -1},    {"\xC3\xA9", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto got = parse_delimiter_option(c.text);
    if (c.byte >= 0) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.byte);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().variant(), CsvError::Variant::DelimiterLabel);
    }
  }
  EXPECT_EQ(parse_delimiter_option("TAB").error().message(),
            "unknown delimiter \"TAB\" (a character, or comma, semicolon, tab, pipe)");
  EXPECT_EQ(parse_delimiter_option("").error().message(),
            "unknown delimiter \"\" (a character, or comma, semicolon, tab, pipe)");
  // The refused text is escaped inside its quotes, so a lone quote shows as \" and the message
  // stays readable.
  EXPECT_EQ(parse_delimiter_option("\"").error().message(),
            "unknown delimiter \"\\\"\" (a character, or comma, semicolon, tab, pipe)");
}

// Options are passed in and a new set comes back, so calls can be chained. The decimal comma set
// at the start must survive "pipe" and "tab", and the tab must survive "point".
TEST(CsvOptionWords, EachOptionReplacesOnlyItsOwnField) {
  CsvOptions comma;
  comma.decimal_comma = true;
  auto first = apply_delimiter_option(comma, "pipe");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->delimiter, std::uint8_t{'|'});
  EXPECT_TRUE(first->decimal_comma);
  auto later = apply_delimiter_option(*first, "tab");
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->delimiter, std::uint8_t{'\t'});
  EXPECT_FALSE(apply_delimiter_option(*later, "TAB").has_value());

  auto point = parse_decimal_option(*later, "point");
  ASSERT_TRUE(point.has_value());
  EXPECT_FALSE(point->decimal_comma);
  EXPECT_EQ(point->delimiter, std::uint8_t{'\t'});
}

// Unlike the delimiter words, these are trimmed and matched without regard to case: " Comma " and
// " POINT" are taken. A space inside the word, as in "co mma", is still refused.
TEST(CsvOptionWords, Decimal) {
  struct Case {
    std::string_view text;
    std::optional<bool> comma;  // none: refused
  };
  const Case cases[] = {{" Comma ", true}, {",", true},  {"comma", true},         {"point", false},
                        {".", false},      {" POINT", false}, {"dot", std::nullopt}, {"", std::nullopt},
                        {"co mma", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    CsvOptions start;
    // The start is the opposite of the expected answer, so a parser that accepted the word but
    // left the field alone would fail. For "comma" it starts as false, for "point" as true.
    start.decimal_comma = !c.comma.value_or(false);
    auto got = parse_decimal_option(start, c.text);
    if (c.comma) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->decimal_comma, *c.comma);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().variant(), CsvError::Variant::DecimalLabel);
    }
  }
  EXPECT_EQ(parse_decimal_option(CsvOptions{}, "dot").error().message(),
            "unknown decimal convention \"dot\" (point or comma)");
}

}  // namespace
}  // namespace nilvo
