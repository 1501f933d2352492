// Targets, credentials and the conversion of replies into tables, without the
// service.

#include "nilvo-gsheet/src/error/error.hpp"
#include "nilvo-gsheet/src/fetch/fetch.hpp"
#include "nilvo-gsheet/src/sheets/sheets.hpp"
#include "nilvo-gsheet/src/target/target.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-relational/src/model/model.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// The ending every refusal message shares, kept apart so the cases below list only the echoed
// target.
const std::string expected_form = " (expected gsheet://SPREADSHEET_ID[?key=APIKEY])";

// Both credential variables cleared for each test, restored after.
class GsheetEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("NILVO_GSHEET_KEY");
    ::unsetenv("NILVO_GCP_TOKEN");
  }
  // Clears the variables again, so that what one test sets can't decide the credentials of the
  // next.
  void TearDown() override { SetUp(); }
};

// A text that doesn't parse records a failure and stands in as a null document, so the caller can
// go on without a check.
Document json(const std::string& text) {
  auto document = read_json_document_reporting(text);
  EXPECT_TRUE(document) << text << ": " << (document ? "" : document.error());
  return document ? std::move(*document) : Document::null();
}

// Gives "(opened)" for an accepted target, so an expected refusal that doesn't come shows up as a
// plain mismatch.
std::string target_failure(const std::string& target) {
  auto access = parse_gsheet_target(target);
  return access ? "(opened)" : access.error().message();
}

using GsheetTarget = GsheetEnvironment;

// The first three cases fail on the scheme, which is matched by case and needs something after it;
// the next three have an empty id, and the rest an id with a character outside the allowed set.
// "monkey=1" stays readable because a piece must begin with "key=" to be redacted as a key, while
// a token option and a password before "@" are shown as "***".
TEST_F(GsheetTarget, RefusedTargetsEchoTheTargetWithEveryKeyRedacted) {
  const struct {
    const char* target;
    const char* shown;
  } cases[] = {
      {"gsheet://", "gsheet://"},
      {"gsheet:/x", "gsheet:/x"},
      {"GSHEET://id", "GSHEET://id"},
      {"gsheet://?key=abc", "gsheet://?key=REDACTED"},
      {"gsheet://?key=abc&x=1&key=def", "gsheet://?key=REDACTED&x=1&key=REDACTED"},
      {"gsheet://?token=t&monkey=1", "gsheet://?token=***&monkey=1"},
      // The id is only what spreadsheet ids are made of.
      {"gsheet://a/b", "gsheet://a/b"},
      {"gsheet://a#b?key=k", "gsheet://a#b?key=REDACTED"},
      {"gsheet://../x", "gsheet://../x"},
      {"gsheet://a%2Fb", "gsheet://a%2Fb"},
      {"gsheet://u:p@id", "gsheet://u:***@id"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(target_failure(c.target), std::string("gsheet target: ") + c.shown + expected_form) << c.target;
  EXPECT_EQ(debug_string(GsheetError::target("gsheet://?key=abc").debug()), R"(Target("gsheet://?key=REDACTED"))");
}

// Goes through the sources in order of precedence: the target's first key, then the variable, then
// none. The token has only its variable.
TEST_F(GsheetTarget, KeyAndTokenComeFromTheTargetThenTheEnvironment) {
  auto first = parse_gsheet_target("gsheet://Ab-9_z?x=1&key=K1&key=K2");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->spreadsheet_id, "Ab-9_z");
  EXPECT_EQ(first->key, "K1");
  EXPECT_EQ(first->token, std::nullopt);

  ::setenv("NILVO_GSHEET_KEY", "ENVKEY", 1);
  ::setenv("NILVO_GCP_TOKEN", "TOK", 1);
  // A bare "key=" is a present, empty key: the variable is not read.
  auto empty = parse_gsheet_target("gsheet://id?key=");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->key, "");
  EXPECT_EQ(empty->token, "TOK");
  // The suffix already has a "?", so the key is joined with "&"; an empty key is still written
  // out.
  EXPECT_EQ(gsheet_request_url(*empty, "?fields=f"), gsheet_api_base() + "/v4/spreadsheets/id?fields=f&key=");
  EXPECT_EQ(redact_gsheet_credentials(*empty, "a TOK b"), "a REDACTED b");

  // "keys=no" doesn't begin with "key=", so the target gives no key and the variable is read.
  auto from_environment = parse_gsheet_target("gsheet://id?keys=no");
  ASSERT_TRUE(from_environment);
  EXPECT_EQ(from_environment->key, "ENVKEY");
  // This suffix has no query yet, so the key opens one with "?".
  EXPECT_EQ(gsheet_request_url(*from_environment, "/values/a"), gsheet_api_base() + "/v4/spreadsheets/id/values/a?key=ENVKEY");

  ::setenv("NILVO_GSHEET_KEY", "", 1);
  ::setenv("NILVO_GCP_TOKEN", "\xff", 1);  // not UTF-8: no token
  auto none = parse_gsheet_target("gsheet://id");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->key, std::nullopt);
  EXPECT_EQ(none->token, std::nullopt);
  // Without a key the URL ends with the suffix unchanged.
  EXPECT_EQ(gsheet_request_url(*none, "?fields=f"), gsheet_api_base() + "/v4/spreadsheets/id?fields=f");
  EXPECT_EQ(gsheet_api_base(), "https://sheets.googleapis.com");
}

// Key and token have to be replaced in a single pass. Done one after the other, the token "T"
// would be found inside the "REDACTED" just written for the key.
TEST(GsheetRedaction, EveryOccurrenceOfTheKeyGoes) {
  GsheetAccess access{"id", "k3y", std::nullopt};
  EXPECT_EQ(redact_gsheet_credentials(access, "u?key=k3y: k3yk3y"), "u?key=REDACTED: REDACTEDREDACTED");
  // A token that "REDACTED" holds is not looked for inside the key's mark.
  access.token = "T";
  EXPECT_EQ(redact_gsheet_credentials(access, "k3y T k3yT"), "REDACTED REDACTED REDACTEDREDACTED");
  access.token = "k3y-and-more";
  // The token begins with the key here, and the longer match must win: replacing "k3y" first would
  // leave "-and-more" of the token readable.
  EXPECT_EQ(redact_gsheet_credentials(access, "k3y-and-more k3y"), "REDACTED REDACTED");
  access.key = "";
  access.token = std::nullopt;
  // An empty key is nothing to search for, so the text comes back as it was.
  EXPECT_EQ(redact_gsheet_credentials(access, "u?key=: x"), "u?key=: x");
}

// Elements without a string title are passed over, be it missing, the number 7, or an element that
// is no object; an empty title is a string and stays. A "sheets" that isn't an array, or a reply
// that isn't an object, gives no titles.
TEST(GsheetReplies, TitlesAreTheStringTitlesInOrder) {
  EXPECT_EQ(gsheet_sheet_titles(json(R"({"sheets": [{"properties": {"title": "Q1 2024"}}, {"properties": {}},
      {"properties": {"title": 7}}, 3, {"properties": {"title": ""}}, {"properties": {"title": "b"}}]})")),
            (std::vector<std::string>{"Q1 2024", "", "b"}));
  EXPECT_TRUE(gsheet_sheet_titles(json(R"({"sheets": {"properties": {"title": "x"}}})")).empty());
  EXPECT_TRUE(gsheet_sheet_titles(json(R"({})")).empty());
  EXPECT_TRUE(gsheet_sheet_titles(json(R"([1])")).empty());
}

// Puts the kind before the value, so that the integer 3 and the text "3" can't pass for each other
// in a comparison.
std::string tagged(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null: return "null";
    case ValueTag::Boolean: return std::string("bool:") + (v.as_bool() ? "true" : "false");
    case ValueTag::Integer: return "int:" + std::to_string(v.as_int());
    case ValueTag::Float: return "float:" + display_text(v);
    case ValueTag::Text: return "text:" + v.as_text();
    default: return "other";
  }
}

// The signed range decides between Integer and Float: -9223372036854775808 is its lowest value and
// stays exact, while 9223372036854775808 is one past its highest and becomes a Float. Text keeps
// its spaces, unlike a header name.
TEST(GsheetReplies, CellsKeepTheirKinds) {
  const auto cells = gsheet_row_values(json(R"([null, true, false, 3, -9223372036854775808, 3.5,
      9223372036854775808, 18446744073709551615, "", "  x ", [1, [2, {}]], {"a": 1, "b": "q\"u"}, "é"])"));
  std::vector<std::string> shown;
  for (const Value& cell : cells) shown.push_back(tagged(cell));
  EXPECT_EQ(shown, (std::vector<std::string>{"null", "bool:true", "bool:false", "int:3", "int:-9223372036854775808",
                                             "float:3.5", "float:9.223372036854776e+18", "float:1.8446744073709552e+19",
                                             "null", "text:  x ", "text:[1,[2,{}]]",
                                             R"(text:{"a":1,"b":"q\"u"})", "text:é"}));
  // A row that isn't an array has no cells.
  EXPECT_TRUE(gsheet_row_values(json("{}")).empty());
}

TEST(GsheetReplies, TheHeaderNamesTheColumns) {
  const Document header = json(R"(["id", " id ", "", null, 2024, true, [" a"], "\"q\""])");
  std::vector<std::optional<std::string>> candidates;
  for (const Document& cell : header.as_array()) candidates.push_back(gsheet_header_candidate(cell));
  // An empty candidate and a missing one are different here, though a table replaces both.
  // Trimming applies to a string cell only, not to one inside an array, and quotes that belong to
  // the string itself are kept.
  EXPECT_EQ(candidates, (std::vector<std::optional<std::string>>{"id", "id", "", std::nullopt, "2024", "true",
                                                                 R"([" a"])", "\"q\""}));
  auto table = gsheet_table("T", json(R"({"values": [["id", " id ", "", null, 2024, true]]})"));
  ASSERT_TRUE(table);
  // A column without a usable name is called "c" and its position from 1. The second cell trims to
  // "id", which the first already has, so it becomes c2; the empty and null ones become c3 and c4.
  EXPECT_EQ(table->columns, (std::vector<std::string>{"id", "c2", "c3", "c4", "2024", "true"}));
  table = gsheet_table("T", json(R"({"values": [["c2", ""]]})"));
  ASSERT_TRUE(table);
  // The fallback depends on position alone, so it can repeat a name the header gave to an earlier
  // column.
  EXPECT_EQ(table->columns, (std::vector<std::string>{"c2", "c2"}));
}

std::vector<std::string> rows_of(const LoadedTable& table) {
  std::vector<std::string> out;
  for (const FetchedRow& row : table.rows) {
    // A row without a key would show as -1, which no sheet row can be.
    std::string text = std::to_string(row.rowid.value_or(-1)) + ":";
    for (const Value& cell : row.cells) text += " " + tagged(cell);
    out.push_back(text);
  }
  return out;
}

// Every row is fitted to the two header columns: the third value of [1, 2, 3] is cut and short
// rows are filled with Null. The entry "x" isn't an array but still takes its place as an empty
// row 5, so the row after it keeps its true number, 6.
TEST(GsheetReplies, RowsAreCutOrPaddedAndKeyedBySheetRow) {
  auto table = gsheet_table("Sheet1", json(R"({"values": [["a", "b"], [1, 2, 3], [], [""], "x", [true]]})"));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->name, "Sheet1");
  EXPECT_EQ(table->key_column, std::nullopt);
  EXPECT_EQ(rows_of(*table), (std::vector<std::string>{"2: int:1 int:2", "3: null null", "4: null null",
                                                       "5: null null", "6: bool:true null"}));

  // No values, values not an array, an empty list: no columns, no rows.
  for (const char* reply : {R"({"range": "A1"})", R"({"values": 3})", R"({"values": []})"}) {
    table = gsheet_table("E", json(reply));
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->columns.empty()) << reply;
    EXPECT_TRUE(table->rows.empty()) << reply;
  }
  // An empty first row: no columns, and rows without cells.
  table = gsheet_table("E", json(R"({"values": [[], [1, 2], [3]]})"));
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->columns.empty());
  // Rows are cut to the header's width, here zero, yet keep their keys.
  EXPECT_EQ(rows_of(*table), (std::vector<std::string>{"2:", "3:"}));
}

// Width and cell count are refused in different places: a sheet that is too wide leaves
// gsheet_table as a table for the model to refuse, while one with too many cells fails in
// gsheet_table itself.
TEST(GsheetReplies, ASheetPastTheBoundsIsRefusedWithTheModelsWording) {
  std::string wide = R"({"values": [[)";
  for (int i = 0; i < 4096; ++i) wide += i == 0 ? "1" : ",1";
  wide += "], [1]]}";
  auto table = gsheet_table("W", json(wide));
  ASSERT_TRUE(table);
  // The data row [1] isn't kept: padding it would cost 4096 cells for a table that can't be
  // mounted.
  EXPECT_TRUE(table->rows.empty());
  std::vector<LoadedTable> tables;
  tables.push_back(std::move(*table));
  // With a limit of 4095, the 4096 columns are one too many, and the columns kept above let the
  // model name the count.
  auto model = new_eager_relational_model(std::move(tables), 4095);
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error(), "table 'W' has 4096 columns; at most 4095 can be mounted");

  // 2^26 cells: 4096 columns would be too wide, so 2048 columns and 32769 rows.
  std::string tall = R"({"values": [[)";
  for (int i = 0; i < 2048; ++i) tall += i == 0 ? "1" : ",1";
  tall += "]";
  // With the header this makes 32769 rows of 2048 columns, 67110912 cells, one row more than the
  // 67108864 allowed. The rows are sent empty, so the count must go by the padded width, not by
  // the cells received.
  for (int r = 0; r < 32768; ++r) tall += ",[]";
  tall += "]}";
  table = gsheet_table("T", json(tall));
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), "table 'T' has 32769 rows of 2048 columns, more than 67108864 cells");
}

}  // namespace
}  // namespace nilvo
