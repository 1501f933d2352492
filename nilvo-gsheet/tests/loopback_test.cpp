// The source against the fake Sheets service (server/sheets_server.py): the
// requests it sends, the failures it reports, and queries run over what it
// mounted.

#include "nilvo-gsheet/src/adapter/adapter.hpp"
#include "nilvo-gsheet/src/fetch/fetch.hpp"
#include "nilvo-gsheet/tests/server/sheets_server.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/source/http/http.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using testing::sheets_server;

// One request the service saw.
struct Seen {
  std::string path;
  std::string query;
  std::optional<std::string> authorization;
  std::int64_t client_port = 0;
};

// Fetches the service's log through the shared client, so the log request travels the way the
// source's own requests do. A failed fetch is recorded and gives an empty list, which the callers'
// size checks then reject.
std::vector<Seen> seen_requests() {
  auto body = shared_web_client().get(sheets_server().base() + "/__log", {}, 1 << 20);
  EXPECT_TRUE(body);
  std::vector<Seen> seen;
  if (!body) return seen;
  auto log = read_json_document_reporting(*body);
  EXPECT_TRUE(log);
  for (const Document& entry : log->as_array()) {
    Seen one;
    one.path = std::string(document_at_pointer(entry, "/path")->as_string());
    one.query = std::string(document_at_pointer(entry, "/query")->as_string());
    const Document* authorization = document_at_pointer(entry, "/authorization");
    // Only a string fills the field; any other kind leaves it empty, so a request logged without
    // the header can't compare equal to a bearer string.
    if (authorization->is(DocumentKind::String)) one.authorization = std::string(authorization->as_string());
    one.client_port = document_at_pointer(entry, "/client_port")->as_int();
    seen.push_back(std::move(one));
  }
  return seen;
}

// The fake spreadsheet of the end-to-end cases, beside sheets with titles
// that need encoding.
const std::string people = R"({"spreadsheets": {"ID": {"titles": ["Sheet1"],
    "values": {"Sheet1": [["id", "name"], [1, "ann"], [2, "bob"]]}}}})";

// Points the source at the fake service and clears both credential variables, so a test sees only
// the credentials it sets itself. The API base is process-wide state, which is why the replaced
// value is kept and put back.
class GsheetLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so without the service no case
    // runs against the real address.
    ASSERT_GT(sheets_server().port(), 0) << "the fake service needs .venv (made by scripts/test)";
    previous_ = replace_gsheet_api_base(sheets_server().base());
    ::unsetenv("NILVO_GSHEET_KEY");
    ::unsetenv("NILVO_GCP_TOKEN");
  }
  void TearDown() override {
    replace_gsheet_api_base(previous_);
    ::unsetenv("NILVO_GSHEET_KEY");
    ::unsetenv("NILVO_GCP_TOKEN");
  }
  // ASSERT_TRUE returns from this helper only; the calling test goes on with the failure recorded.
  void scenario(const std::string& text) { ASSERT_TRUE(sheets_server().set_up(text)); }
  // Returns null after recording the error's message, so a caller must assert the pointer before
  // using it.
  std::shared_ptr<const GsheetAdapter> open(const std::string& target) {
    auto opened = open_gsheet_source(target);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  // An open that unexpectedly succeeds gives "(opened)", which no expected message equals, so the
  // comparison fails and shows what happened.
  std::string failure(const std::string& target) {
    auto opened = open_gsheet_source(target);
    return opened ? "(opened)" : opened.error().message();
  }

 private:
  std::string previous_;
};

// Opening four sheets takes five requests: the metadata first, then one values request per title
// in the order of the titles. The option "other=1" must not be passed on.
TEST_F(GsheetLoopback, RequestsCarryTheKeyInTheQueryAndTheTokenInTheHeader) {
  scenario(R"({"key": "K", "token": "T", "spreadsheets": {"ID": {"titles": ["Q1 2024", "é", "a/b", "x&y"]}}})");
  ::setenv("NILVO_GCP_TOKEN", "T", 1);
  auto sheets = open("gsheet://ID?key=K&other=1");
  ASSERT_TRUE(sheets);
  const std::vector<Seen> seen = seen_requests();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].path, "/v4/spreadsheets/ID");
  EXPECT_EQ(seen[0].query, "fields=sheets.properties.title&key=K");
  // A title has to stay one path segment: the slash becomes %2F, the ampersand %26, the space %20,
  // and é its two UTF-8 bytes, %C3%A9.
  const char* paths[] = {"/values/Q1%202024", "/values/%C3%A9", "/values/a%2Fb", "/values/x%26y"};
  std::set<std::int64_t> ports;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Request 0 is the metadata, so the values request at i belongs to title i - 1.
    if (i > 0) {
      EXPECT_EQ(seen[i].path, std::string("/v4/spreadsheets/ID") + paths[i - 1]);
      EXPECT_EQ(seen[i].query, "valueRenderOption=UNFORMATTED_VALUE&key=K");
    }
    EXPECT_EQ(seen[i].authorization, "Bearer T");
    ports.insert(seen[i].client_port);
  }
  // One kept-alive connection for the whole open (and the log request).
  EXPECT_EQ(ports.size(), 1u);
  EXPECT_EQ(sheets->children(0).size(), 4u);
  // The mounted name is the title as the service gave it; the encoding is for the URL alone.
  EXPECT_EQ(sheets->name(sheets->children(0)[2]), "a/b");

  // A wrong key is the service's refusal, the key hidden.
  EXPECT_EQ(failure("gsheet://ID?key=wrong"),
            "gsheet: " + sheets_server().base() + "/v4/spreadsheets/ID?fields=sheets.properties.title&key=REDACTED"
            ": status code 403");
}

// The key's three states differ on the wire: absent sends no "key=" at all, empty sends a bare
// one, and both still send the token. An empty variable counts as absent, while an empty key in
// the target counts as given.
TEST_F(GsheetLoopback, WithoutAKeyOnlyTheBearerHeaderGoesOut) {
  scenario(R"({"token": "T", "spreadsheets": {"ID": {"titles": []}}})");
  ::setenv("NILVO_GSHEET_KEY", "", 1);
  ::setenv("NILVO_GCP_TOKEN", "T", 1);
  auto sheets = open("gsheet://ID");
  ASSERT_TRUE(sheets);
  // A spreadsheet without titles still opens, as a root with no children, after the metadata
  // request alone.
  EXPECT_TRUE(sheets->children(0).empty());
  const std::vector<Seen> seen = seen_requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, "fields=sheets.properties.title");
  EXPECT_EQ(seen[0].authorization, "Bearer T");

  // An empty key is sent as "key=" and nothing is redacted; the token never shows.
  scenario(R"({"key": "K", "spreadsheets": {"ID": {"titles": []}}})");
  ::setenv("NILVO_GSHEET_KEY", "K", 1);
  // The variable holds the key the service wants, so the 403 shows that the target's empty key won
  // over it.
  EXPECT_EQ(failure("gsheet://ID?key="),
            "gsheet: " + sheets_server().base() + "/v4/spreadsheets/ID?fields=sheets.properties.title&key="
            ": status code 403");
}

// Each way an open can fail, with its whole message: a refused status, a body that isn't JSON, and
// an error object inside a successful reply, for the metadata as well as for a sheet's values.
TEST_F(GsheetLoopback, FailuresEndTheOpen) {
  const std::string url = sheets_server().base() + "/v4/spreadsheets/ID";
  // Offsets count bytes of the body: "<html>" fails on its first byte, and the cut-off text is
  // nine bytes long, so it fails at its end, 9. The key is "sk", so the service's own words
  // "denied for sk" are redacted too. With fail_request 4, metadata is request 1 and a, b and c
  // are 2, 3 and 4.
  const struct {
    const char* scenario;
    std::string message;
  } cases[] = {
      {R"({"spreadsheets": {"ID": {"replies": {"__meta": {"status": 403}}}}})",
       "gsheet: " + url + "?fields=sheets.properties.title&key=REDACTED: status code 403"},
      {R"({"spreadsheets": {"ID": {"replies": {"__meta": {"raw": "<html>"}}}}})",
       "gsheet: decoding response: Failed to read JSON: Invalid value. at offset 0"},
      {R"({"spreadsheets": {"ID": {"replies": {"__meta": {"raw": "{\"a\": [1,"}}}}})",
       "gsheet: decoding response: Failed to read JSON: Invalid value. at offset 9"},
      {R"({"spreadsheets": {"ID": {"replies": {"__meta": {"doc": {"error": {"message": "denied for sk"}}}}}}})",
       "gsheet: denied for REDACTED"},
      // The third sheet's values fail: nothing of the first two is kept.
      {R"({"fail_request": 4, "spreadsheets": {"ID": {"titles": ["a", "b", "c"]}}})",
       "gsheet: " + url + "/values/c?valueRenderOption=UNFORMATTED_VALUE&key=REDACTED: status code 500"},
      {R"({"spreadsheets": {"ID": {"titles": ["a"], "replies": {"a": {"doc": {"error": {"message": "quota"}}}}}}})",
       "gsheet: quota"},
  };
  for (const auto& c : cases) {
    scenario(c.scenario);
    EXPECT_EQ(failure("gsheet://ID?key=sk"), c.message) << c.scenario;
  }
  // A number at /error/message is data.
  scenario(R"({"spreadsheets": {"ID": {"meta": {"error": {"message": 3},
             "sheets": [{"properties": {"title": "a"}}]}}}})");
  // Only a string message makes a reply an error; here it is 3, so the sheet list beside it is
  // used.
  auto sheets = open("gsheet://ID?key=sk");
  ASSERT_TRUE(sheets);
  EXPECT_EQ(sheets->children(0).size(), 1u);

  // Nothing listens: a transport failure, the key hidden.
  replace_gsheet_api_base("http://127.0.0.1:1");
  const std::string refused = failure("gsheet://ID?key=sk");
  // Only the start is compared, because the text after the colon comes from the transport and can
  // differ between systems.
  EXPECT_TRUE(refused.starts_with("gsheet: http://127.0.0.1:1/v4/spreadsheets/ID?fields=sheets.properties.title"
                                  "&key=REDACTED: "))
      << refused;
}

// Takes a query through lexer, parser and engine and gives one line per result: the path for a
// node, the display text for a value. A query that doesn't lex or parse records a failure and
// gives no lines.
std::vector<std::string> run(const GsheetAdapter& sheets, const std::string& text) {
  auto lexed = lex_query(text);
  EXPECT_TRUE(lexed) << text;
  if (!lexed) return {};
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  EXPECT_TRUE(query) << text;
  if (!query) return {};
  const ResultRows rows = run_query(*query, sheets, module_call_settings());
  std::vector<std::string> out;
  if (const auto* nodes = std::get_if<NodeRows>(&rows)) {
    for (NodeId node : nodes->nodes) out.push_back(gsheet_node_path(sheets.model(), node));
  } else {
    for (const Value& value : std::get<ValueRows>(rows).values) out.push_back(display_text(value));
  }
  return out;
}

// The header row is no node of its own, so ann's row is /Sheet1/2 and bob's /Sheet1/3. A step such
// as /Sheet1/2/id yields the cell node and prints as a path, while a trailing "name::" yields the
// cell's value.
TEST_F(GsheetLoopback, QueriesWalkTheMountedSheets) {
  scenario(people);
  auto sheets = open("gsheet://ID");
  ASSERT_TRUE(sheets);
  using Lines = std::vector<std::string>;
  EXPECT_EQ(run(*sheets, "/*"), Lines{"/Sheet1"});
  EXPECT_EQ(run(*sheets, "/Sheet1/*"), (Lines{"/Sheet1/2", "/Sheet1/3"}));
  EXPECT_EQ(run(*sheets, "/Sheet1/3/name::"), Lines{"bob"});
  // The filter compares with the number 1, which matches because the id cell was mounted as an
  // integer.
  EXPECT_EQ(run(*sheets, "/Sheet1/*[::id = 1]::name"), Lines{"ann"});
  EXPECT_EQ(run(*sheets, "/Sheet1/2/id"), Lines{"/Sheet1/2/id"});
}

// Asks the adapter directly, without the query engine, descending from node 0, the root, to a
// table, a row and a cell.
TEST_F(GsheetLoopback, TheSourceAnswersAsAnEagerModel) {
  scenario(people);
  auto sheets = open("gsheet://ID");
  ASSERT_TRUE(sheets);
  EXPECT_FALSE(sheets->walks_for_references());
  const NodeId table = sheets->children(0).at(0);
  const NodeId row = sheets->children(table).at(0);
  // Cells follow the header's order, so index 1 is "name".
  const NodeId cell = sheets->children(row).at(1);
  EXPECT_EQ(gsheet_node_path(sheets->model(), cell), "/Sheet1/2/name");
  EXPECT_EQ(sheets->default_value(cell)->as_text(), "ann");
  EXPECT_EQ(sheets->property(row, "id")->as_int(), 1);
  EXPECT_EQ(sheets->field_names(row), (std::vector<std::string>{"id", "name"}));
  // The root's fields are the sheet titles, as a row's fields are its column names.
  EXPECT_EQ(sheets->field_names(0), std::vector<std::string>{"Sheet1"});
  EXPECT_TRUE(sheets->links(row).empty());
  EXPECT_TRUE(sheets->backlinks(row).empty());
  EXPECT_EQ(sheets->match_by_value("/Sheet1", "id", std::nullopt, row), std::nullopt);
  // A default step carries no restriction, so both data rows are counted.
  ChildStep any;
  EXPECT_EQ(sheets->child_count(table, any), 2u);
}

}  // namespace
}  // namespace nilvo
