// The Azure Log Analytics source: targets and their checks, the KQL text,
// the token from the environment or a stand-in of the command-line tool,
// the requests and replies against a loopback fake of the query API, rows
// as entries and the tree.

#include "nilvo-azlogs/src/adapter/adapter.hpp"
#include "nilvo-azlogs/src/source/source.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-logs/tests/support/command_server.hpp"
#include "nilvo-logs/tests/support/shown.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace nilvo {
namespace {

using testing::shown;

// Ends the expected message of every target refused in ChecksInOrder, so the texts listed there
// hold only the part that differs.
const std::string kUsage =
    " (expected azl:WORKSPACE?table=AppRequests&since=1h&limit=N; a mount must name its table(s) and be bounded — "
    "give it since= and/or limit=)";
const std::string kScript = std::string(NILVO_SOURCE_DIR) + "/nilvo-azlogs/tests/tools/az_token.py";

std::string no_table(const std::string& target) {
  return target + ": no table= — Log Analytics queries name a table (AppRequests, AppTraces, AzureDiagnostics, …)";
}

TEST(AzlTargets, ChecksInOrder) {
  // Some targets carry two faults, and the text shows which check wins: "azl:W?limit=x" has no
  // table and a bad limit, and the table is reported. The endpoint case needs its limit=1 to get
  // past the bound check. until= alone leaves a target unbounded, and 18446744073709551616 is
  // 2^64, one more than 64 bits hold.
  const std::pair<std::string, std::string> refused[] = {
      {"azl:W", no_table("azl:W")},
      {"azl:?table=A&limit=1", "azl:?table=A&limit=1"},
      {"azl:", "azl:"},
      {"logs:W?table=A", "logs:W?table=A"},
      {"azl:W?table=,&limit=1", no_table("azl:W?table=,&limit=1")},
      {"azl:W?table=&limit=1", no_table("azl:W?table=&limit=1")},
      {"azl:W?table=A-B&limit=1", no_table("azl:W?table=A-B&limit=1")},
      {"azl:W?table=1A&limit=1", no_table("azl:W?table=1A&limit=1")},
      {"azl:W?limit=x", no_table("azl:W?limit=x")},
      {"azl:W?table=A&since=-1h", "since=-1h: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"azl:W?table=A&since=1H", "since=1H: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"azl:W?table=A&since=", "since=: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"azl:W?table=A&since=18446744073709551616s",
       "since=18446744073709551616s: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"azl:W?table=A&until=2024-05-01T00:00:00Z",
       "azl:W?table=A&until=2024-05-01T00:00:00Z: unbounded — a busy workspace holds more rows than you want to snapshot"},
      {"azl:W?table=A&limit=-1", "limit=-1: not a number"},
      {"azl:W?table=A&limit=7x", "limit=7x: not a number"},
      {"azl:W?table=A&limit=1&endpoint=http://example.org", "endpoint=http://example.org: must be https (http only to a loopback host)"},
  };
  for (const auto& [target, text] : refused) {
    auto parsed = parse_azl_target(target);
    ASSERT_FALSE(parsed.has_value()) << target;
    EXPECT_EQ(parsed.error().message(), "azlogs target: " + text + kUsage) << target;
  }
  // The "//" after the scheme is dropped, the empty name between the commas is skipped, the second
  // table= and the unknown foo= have no effect, and "+7" reads as 7.
  auto tables = parse_azl_target("azlogs://W?table=A,,B&table=C&foo=1&limit=+7");
  ASSERT_TRUE(tables.has_value());
  EXPECT_EQ(tables->workspace, "W");
  EXPECT_EQ(tables->tables, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(azl_query_text(*tables, "A"), "A | sort by TimeGenerated asc | take 7");
  EXPECT_EQ(tables->base, "https://api.loganalytics.io");

  // Options are percent-decoded before they are checked: "%2B05h" becomes "+05h" and then ago(5h).
  // take follows sort, so a limit keeps the earliest rows. limit=0 still counts as a bound and
  // gives "take 0", while a filter of blanks adds no clause.
  const std::pair<const char*, std::string> texts[] = {
      {"azl:W?table=AppRequests&since=%2B05h&until=2024-05-01T00:00:00Z&filter=ResultCode%20%3D%3D%20500&limit=50",
       "AppRequests | where TimeGenerated >= ago(5h) | where TimeGenerated <= datetime(2024-05-01T00:00:00Z) | where "
       "ResultCode == 500 | sort by TimeGenerated asc | take 50"},
      {"azl:W?table=T&since=90m", "T | where TimeGenerated >= ago(90m) | sort by TimeGenerated asc"},
      {"azl:W?table=T&since=2024-05-01&filter=%20%20", "T | where TimeGenerated >= datetime(2024-05-01) | sort by TimeGenerated asc"},
      {"azl:W?table=T&limit=0", "T | sort by TimeGenerated asc | take 0"},
  };
  for (const auto& [target, text] : texts) {
    auto parsed = parse_azl_target(target);
    ASSERT_TRUE(parsed.has_value()) << target;
    EXPECT_EQ(azl_query_text(*parsed, parsed->tables[0]), text) << target;
  }
  // The quotes and the backslash of the query each gain a backslash, so a KQL string literal
  // survives inside the JSON text.
  EXPECT_EQ(azl_request_body("A | where x == \"q\\\""), R"({"query":"A | where x == \"q\\\""})");
  EXPECT_EQ(azl_relative_duration("+05h"), "5h");
  EXPECT_EQ(azl_relative_duration("++5h"), std::nullopt);
  EXPECT_EQ(azl_relative_duration("5\xc3\xa9"), std::nullopt);
}

// Points the token lookup at a script that logs its runs in the scratch directory. The environment
// belongs to the whole process, so SetUp also clears a mode or token that an earlier test may have
// left.
class AzlToken : public testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    ::setenv("NILVO_AZ", kScript.c_str(), 1);
    ::setenv("FAKE_AZ_LOG", (dir_ / "runs.log").c_str(), 1);
    ::unsetenv("FAKE_AZ_MODE");
    ::unsetenv("AZURE_LOG_TOKEN");
  }
  void TearDown() override {
    ::unsetenv("NILVO_AZ");
    ::unsetenv("FAKE_AZ_LOG");
    ScratchDirectoryTest::TearDown();
  }
  // One line of the log stands for one run, and a missing file counts as none. The name here is
  // relative while the script gets the path under dir_, so the count holds only while dir_ is the
  // working directory.
  static int runs() {
    std::ifstream log("runs.log");
    int n = 0;
    for (std::string line; std::getline(log, line);) ++n;
    return n;
  }
};

TEST_F(AzlToken, FromTheVariableElseTheTool) {
  ::setenv("AZURE_LOG_TOKEN", " tok ", 1);
  // White space around the variable is trimmed, and while it holds text the tool is not started. A
  // variable of blanks counts as unset, so the second lookup runs the tool once.
  EXPECT_EQ(obtain_azl_token().value_or("failed"), "tok");
  EXPECT_EQ(runs(), 0);
  ::setenv("AZURE_LOG_TOKEN", "   ", 1);
  EXPECT_EQ(obtain_azl_token().value_or("failed"), "tok-from-az");
  EXPECT_EQ(runs(), 1);
  ::setenv("FAKE_AZ_MODE", "fail", 1);
  EXPECT_EQ(obtain_azl_token().error().message(),
            "azure monitor: az account get-access-token: ERROR: Please run 'az login' to setup account.");
  ::setenv("FAKE_AZ_MODE", "empty", 1);
  // Empty output is a success with an empty token; the "failed" fallback tells it apart from an
  // error.
  EXPECT_EQ(obtain_azl_token().value_or("failed"), "");
  ::setenv("FAKE_AZ_MODE", "big", 1);
  ::setenv("FAKE_AZ_BYTES", "200", 1);
  // The bound is lowered to 100 so that 200 bytes of output exceed it. The expected text names
  // 268435456 all the same, not the bound that was passed.
  EXPECT_EQ(obtain_azl_token(100).error().message(),
            "azure monitor: az account get-access-token: its output exceeds 268435456 bytes");
  ::setenv("NILVO_AZ", "/nonexistent/az", 1);
  EXPECT_EQ(obtain_azl_token().error().message(),
            "azure monitor: no token: $AZURE_LOG_TOKEN unset and running /nonexistent/az failed: No such file or directory");
  // A refused target runs no tool.
  ::setenv("NILVO_AZ", kScript.c_str(), 1);
  // The variable is still blank and NILVO_AZ names the script again, so a token lookup would add a
  // line to the log. An unchanged count shows that the endpoint was refused before that.
  const int before = runs();
  EXPECT_FALSE(open_azl_source("azl:W?table=A&limit=1&endpoint=http://example.org").has_value());
  EXPECT_EQ(runs(), before);
}

// One fake server serves the whole suite through the static server_, so each test depends on SetUp
// to undo the answers an earlier one configured.
class AzlService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<testing::CommandServer>("nilvo-azlogs/tests/server/loganalytics_server.py");
    ASSERT_TRUE(server_->ready());
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    ::setenv("AZURE_LOG_TOKEN", "tok", 1);
    command("reset");
    // Reading the log empties it, so this call discards what was sent before.
    // OneRequestPerTableInOrder relies on the same effect between its two reads.
    requests();
  }
  static std::string command(const std::string& line) { return server_->command(line); }
  // Each request as "PATH|AUTHORIZATION|CONTENT-TYPE|BODY".
  static std::vector<std::string> requests() {
    std::vector<std::string> out;
    auto log = server_->log();
    if (!log) return out;
    for (const Document& r : log->as_array()) {
      std::string line;
      for (const char* key : {"/path", "/authorization", "/content_type", "/body"}) {
        if (!line.empty()) line += "|";
        line += std::string(document_at_pointer(r, key)->as_string());
      }
      out.push_back(line);
    }
    return out;
  }
  static std::string target(const std::string& options, const std::string& workspace = "W") {
    return "azl:" + workspace + "?" + options + "&endpoint=" + server_->endpoint();
  }
  // "opened" stands for success, so one string comparison covers both outcomes. A small body_limit
  // lets a test reach the size check with a short reply.
  static std::string failure_of(const std::string& options, std::uint64_t body_limit = response_text_limit) {
    auto opened = open_azl_source(target(options), body_limit);
    return opened ? "opened" : opened.error().message();
  }
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that has
  // a result. After a failure the caller gets null.
  static std::shared_ptr<const AzlAdapter> open(const std::string& options) {
    auto opened = open_azl_source(target(options));
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  static inline std::unique_ptr<testing::CommandServer> server_;
};

TEST_F(AzlService, OneRequestPerTableInOrder) {
  // The two slashes added to the endpoint must not show up in the request path, which starts with
  // a single "/v1".
  ASSERT_NE(open_azl_source("azl:W?table=AppRequests,AppTraces&since=1h&endpoint=" + server_->endpoint() + "//")
                .value_or(nullptr),
            nullptr);
  EXPECT_EQ(requests(), (std::vector<std::string>{
                            "/v1/workspaces/W/query|Bearer tok|application/json|"
                            R"({"query":"AppRequests | where TimeGenerated >= ago(1h) | sort by TimeGenerated asc"})",
                            "/v1/workspaces/W/query|Bearer tok|application/json|"
                            R"({"query":"AppTraces | where TimeGenerated >= ago(1h) | sort by TimeGenerated asc"})"}));
  // The workspace is one segment, whatever it holds.
  ASSERT_NE(open_azl_source(target("table=AppRequests&limit=1", "a/..%3F")).value_or(nullptr), nullptr);
  // The workspace is not percent-decoded on the way in: "/" is sent as "%2F", and the "%" of "%3F"
  // is itself encoded, giving "%253F".
  EXPECT_TRUE(requests()[0].starts_with("/v1/workspaces/a%2F..%253F/query|")) << requests().size();
}

TEST_F(AzlService, FailuresNameTheTable) {
  // The first table is answered, yet the failure of the second fails the whole open; no partial
  // result is kept.
  command("status AppTraces 403");
  EXPECT_EQ(failure_of("table=AppRequests,AppTraces&limit=5"),
            "azure monitor: AppTraces: " + server_->endpoint() + "/v1/workspaces/W/query: status code 403");
  command("big AppRequests 300");
  EXPECT_EQ(failure_of("table=AppRequests&limit=5", 299),
            "azure monitor: AppRequests: the response body exceeds 268435456 bytes");
  // At a limit of 300 the open fails as well, but only the first 27 characters are compared. They
  // end at the colon after the table name, so the reason is left open.
  EXPECT_EQ(failure_of("table=AppRequests&limit=5", 300).substr(0, 27), "azure monitor: AppRequests:");
  command("badbyte AppRequests 9");
  EXPECT_EQ(failure_of("table=AppRequests&limit=5"), "azure monitor: AppRequests: the response body is not UTF-8 at byte 9");
  // Text after the JSON value is refused. The value fills columns 1 to 13, the space is column 14,
  // and the x stands at column 15, counted from 1.
  command(R"(raw AppRequests {"tables":[]} x)");
  EXPECT_EQ(failure_of("table=AppRequests&limit=5"), "azure monitor: AppRequests: trailing characters at line 1 column 15");
  // Probes both sides of the nesting limit: 129 is refused and 128 is the deepest reply shown to
  // open.
  command("nested AppRequests 129");
  EXPECT_TRUE(failure_of("table=AppRequests&limit=5").starts_with("azure monitor: AppRequests: "));
  command("nested AppRequests 128");
  EXPECT_EQ(failure_of("table=AppRequests&limit=5"), "opened");
  // An empty token is sent; the service's refusal is the first table's failure.
  ::setenv("AZURE_LOG_TOKEN", "", 1);
  ::setenv("NILVO_AZ", kScript.c_str(), 1);
  ::setenv("FAKE_AZ_MODE", "empty", 1);
  EXPECT_EQ(failure_of("table=AppRequests&limit=5"),
            "azure monitor: AppRequests: " + server_->endpoint() + "/v1/workspaces/W/query: status code 401");
  ::unsetenv("FAKE_AZ_MODE");
  ::unsetenv("NILVO_AZ");
}

TEST_F(AzlService, RowsBecomeEntries) {
  // With the nameless column dropped three columns remain, so the first row gives Message "x" and
  // Props "half", and its last two cells are lost. The string among the rows is skipped, the row
  // with two cells still gives an entry, and the second table is not used.
  command(R"(answer T {"tables":[{"name":"t","columns":[{"name":"TimeGenerated","type":"datetime"},{"type":"string"},)"
          R"({"name":"Message"},{"name":"Props","type":"dynamic"}],"rows":[)"
          R"(["2024-05-01T10:00:00.5Z","x","half",null,"surplus"],"not a row",)"
          R"(["2024-05-01T10:00:00Z","y","whole","{\"a\":{\"b\":1}}"],["2024-05-01T10:00:00Z","z"]]},{"name":"ignored"}]})");
  auto logs = open("table=T&limit=9");
  ASSERT_NE(logs, nullptr);
  const auto entries = logs->children(0);
  ASSERT_EQ(entries.size(), 3u);
  std::vector<std::string> texts;
  for (const NodeId id : entries) texts.push_back(shown(logs->default_value(id)));
  // Paired by position once the nameless column is dropped: "Message" takes
  // the second cell; equal times keep the reply's order.
  EXPECT_EQ(texts, (std::vector<std::string>{"Text y", "Text z", "Text x"}));
  EXPECT_EQ(shown(logs->property(entries[2], "timestamp")), "Instant 2024-05-01T10:00:00.5");
  EXPECT_EQ(shown(logs->property(entries[0], "Message")), "Text y");
  // The JSON object sits in the fourth cell, beyond the three columns. Props therefore holds the
  // text "whole", and the entry has no object to show as a child.
  const auto fields = logs->children(entries[0]);
  ASSERT_EQ(fields.size(), 0u);

  command("reset");
  // Without a TimeGenerated column the time of each row stays zero, so the stable sort keeps 3, 1,
  // 2 and the timestamp reads as 1970-01-01.
  command(R"(answer T {"tables":[{"name":"t","columns":[{"name":"N","type":"int"}],"rows":[[3],[1],[2]]}]})");
  auto untimed = open("table=T&since=1h");
  std::vector<std::string> order;
  for (const NodeId id : untimed->children(0)) order.push_back(shown(untimed->property(id, "N")));
  EXPECT_EQ(order, (std::vector<std::string>{"Int 3", "Int 1", "Int 2"}));
  EXPECT_EQ(shown(untimed->property(1, "timestamp")), "Instant 1970-01-01");
  // A reply without tables is an empty result, not a failure.
  command(R"(answer T {"tables":[]})");
  auto empty = open("table=T&since=1h");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->children(0).empty());
}

TEST_F(AzlService, TheTree) {
  auto logs = open("table=AppRequests&since=1h");
  ASSERT_NE(logs, nullptr);
  const auto entries = logs->children(0);
  ASSERT_EQ(entries.size(), 3u);
  std::vector<std::string> texts;
  for (const NodeId id : entries) texts.push_back(shown(logs->default_value(id)));
  EXPECT_EQ(texts, (std::vector<std::string>{"Text GET /x 500", "Text POST /y 201", "Text GET /c 200"}));
  EXPECT_EQ(logs->traits(entries[0]), std::vector<std::string>{"entry"});
  // Only the cell that holds an object becomes a child; scalar cells are reached through
  // property().
  const auto fields = logs->children(entries[0]);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(logs->name(fields[0]), "Properties");
  EXPECT_EQ(logs->children(entries[0]), fields);
  const auto members = logs->children(fields[0]);
  std::vector<std::string> names;
  for (const NodeId id : members) names.push_back(logs->name(id).value_or("-"));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "region", "tags"}));
  // Array elements have no name, so the path ends in an empty segment after "tags/".
  EXPECT_EQ(logs->node_path(logs->children(members[2])[0]), "/entry[1]/Properties/tags/");
  EXPECT_EQ(logs->name(logs->children(members[2])[0]), std::nullopt);
  EXPECT_EQ(shown(logs->default_value(logs->children(members[2])[1])), "Int 2");
  // This member holds an object, so it has no default value of its own, though its scalar member b
  // can be read as a property.
  EXPECT_EQ(shown(logs->default_value(members[0])), "none");
  EXPECT_EQ(shown(logs->property(members[0], "b")), "Int 1");
  // An entry's property: its scalar cells, then a scalar member of an object cell.
  EXPECT_EQ(shown(logs->property(entries[0], "ResultCode")), "Int 500");
  EXPECT_EQ(shown(logs->property(entries[0], "region")), "Text us");
  EXPECT_EQ(shown(logs->property(entries[0], "a")), "none");
  EXPECT_EQ(shown(logs->property(entries[0], "Properties")), "none");
  // Text that does not parse as JSON stays a plain value and yields no child.
  EXPECT_EQ(shown(logs->property(entries[1], "Properties")), "Text not json");
  EXPECT_TRUE(logs->children(entries[1]).empty());
  EXPECT_EQ(shown(logs->metadata(entries[0], "type")), "Text AppRequests");
  EXPECT_EQ(shown(logs->metadata(entries[0], "table")), "Text AppRequests");
  EXPECT_EQ(shown(logs->metadata(entries[0], "workspace")), "Text W");
  EXPECT_EQ(shown(logs->metadata(fields[0], "table")), "none");
  EXPECT_EQ(logs->node_path(fields[0]), "/entry[1]/Properties");
  EXPECT_EQ(logs->node_path(0), "/");
  // No node has the id 1000: the path becomes "/?" and the list of children is empty, without a
  // failure.
  EXPECT_EQ(logs->node_path(1000), "/?");
  EXPECT_TRUE(logs->children(1000).empty());

  // A second table adds a level: the root's children are now the tables, and entry numbers start
  // at 1 within each, where a single table puts its entries directly below the root.
  auto two = open("table=AppRequests,AppTraces&since=1h");
  ASSERT_NE(two, nullptr);
  const auto tables = two->children(0);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(two->traits(tables[0]), std::vector<std::string>{"table"});
  const auto traces = two->children(tables[1]);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(two->node_path(traces[0]), "/AppTraces/entry[1]");
  EXPECT_EQ(shown(two->default_value(traces[0])), "Text started");
  EXPECT_EQ(shown(two->metadata(traces[0], "table")), "Text AppTraces");
  EXPECT_EQ(two->children(tables[1]), traces);
}

}  // namespace
}  // namespace nilvo
