#include "nilvo-open/src/entry/route_table.hpp"

#include "nilvo-compose/src/compose/compose.hpp"
#include "nilvo-lines/src/lines/lines.hpp"
#include "nilvo-objstore/src/tree/tree.hpp"

#include "nilvo-open/tests/open_failure.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace nilvo {
namespace {

using testing::failure_of;

class PrefixRoutes : public testing::ScratchDirectoryTest {};

// Each row takes its prefixes in the fixed order and fails under its label.
TEST_F(PrefixRoutes, RowsMatchInOrderAndFailUnderTheirLabels) {
  // The AGE row: a refused port is libpq's failure, no password in it.
  const std::string age = failure_of("age://u:pw@127.0.0.1:1/db/g");
  EXPECT_TRUE(age.starts_with("connecting to AGE: age: connection to server at \"127.0.0.1\", port 1 failed: ")) << age;
  EXPECT_EQ(age.find("pw"), std::string::npos) << age;
  // The Redis rows open now: a refused port is the client's failure, no password in it.
  const std::string redis = failure_of("redis://u:pw@127.0.0.1:1/0");
  EXPECT_TRUE(redis.starts_with("connecting to Redis: redis: connecting to 127.0.0.1:1: ")) << redis;
  EXPECT_EQ(redis.find("pw"), std::string::npos) << redis;
  // The vault rows open now: a directory without a store is no vault, the empty rest too.
  EXPECT_EQ(failure_of("pobrunsil:v"), "opening pobrunsil vault: pobrunsil: not found: no vault at v (missing cella/)");
  EXPECT_EQ(failure_of("pb:v"), failure_of("pobrunsil:v"));
  EXPECT_TRUE(failure_of("pb:").starts_with("opening pobrunsil vault: pobrunsil: not found: no vault at  (missing cella/)"));
  // The Memgraph rows open: a refused port is the Bolt client's failure, no password in it.
  const std::string memgraph = failure_of("memgraph://u:pw@127.0.0.1:1");
  EXPECT_TRUE(memgraph.starts_with("connecting to Memgraph: memgraph: connection error: ")) << memgraph;
  EXPECT_EQ(memgraph.find("pw"), std::string::npos) << memgraph;
  // The mailbox row opens now: a missing path is read as an mbox file.
  EXPECT_EQ(failure_of("mail:no-such-box"), "opening mailbox: maildir: No such file or directory");
  // The LDAP rows open too: a bad target is the source's usage message, redacted.
  EXPECT_EQ(failure_of("ldaps://u:pw@h/"),
            "connecting to LDAP: ldap target: ldaps://u:***@h/ (expected ldap://[USER:PASS@]HOST[:PORT]/BASE_DN)");
  // And the IMAP rows: a bad target is the source's usage message, redacted.
  EXPECT_EQ(failure_of("imap://"), "connecting to IMAP: imap target: imap:// (expected imap[s]://HOST[:PORT][/FOLDER])");
  EXPECT_EQ(failure_of("imaps://u:pw@h/INBOX"),
            "connecting to IMAP: imap target: imaps://u:***@h/INBOX (expected imap[s]://HOST[:PORT][/FOLDER])");
  // So does the git row: git itself refuses a directory that is no repository.
  EXPECT_EQ(failure_of("git:no-such-repo"),
            "opening git repository: git: fatal: cannot change to 'no-such-repo': No such file or directory");
  // So does the SPARQL row: a refused port fails the class listing, the password masked.
  EXPECT_EQ(failure_of("sparql:"),
            "connecting to the SPARQL endpoint: sparql target: sparql: (expected sparql:URL[#limit=N&key=PRED&lang=L])");
  const std::string sparql = failure_of("sparql:http://u:pw@127.0.0.1:1/q");
  EXPECT_TRUE(sparql.starts_with("connecting to the SPARQL endpoint: sparql: http://u:***@127.0.0.1:1/q: ")) << sparql;

  // And both ArangoDB rows: a bad target is the source's usage message, redacted.
  EXPECT_EQ(failure_of("arango://u:pa/ss@h"),
            "connecting to ArangoDB: arangodb target: arango://u:***@h (expected arango://[USER:PASS@]HOST[:8529]/DB)");
  const std::string arango = failure_of("arango+s://u:pw@127.0.0.1:1/db");
  EXPECT_TRUE(arango.starts_with("connecting to ArangoDB: arangodb: https://127.0.0.1:1/_db/db/_api/collection: "))
      << arango;
  EXPECT_EQ(arango.find("pw"), std::string::npos) << arango;

  // The Neptune row: a bad target is the source's usage message.
  EXPECT_EQ(failure_of("neptune://"),
            "connecting to Neptune: neptune target: neptune:// (expected neptune://HOST[:8182][?region=\xe2\x80\xa6&key=PROP])");

  // Both Neo4j rows: a refused port is the client's failure, the password masked.
  const std::string neo4j = failure_of("neo4j://u:pw@127.0.0.1:1");
  EXPECT_TRUE(neo4j.starts_with("connecting to Neo4j: neo4j: http://127.0.0.1:1/db/neo4j/tx/commit: ")) << neo4j;
  EXPECT_EQ(neo4j.find("pw"), std::string::npos) << neo4j;
  EXPECT_EQ(failure_of("neo4j+s://u:pw@h:abc"),
            "connecting to Neo4j: neo4j target: neo4j+s://u:***@h:abc (expected neo4j://[USER:PASS@]HOST[:7474][/DBNAME][?key=PROP])");

  // Both FalkorDB rows: a bad target is the source's usage message, redacted.
  EXPECT_EQ(failure_of("falkors://u:pw@h"),
            "connecting to FalkorDB: falkordb target: falkors://u:***@h (expected falkor://[USER:PASS@]HOST[:PORT]/GRAPH[?key=PROP])");
  // The Firestore row reads its target before any token.
  EXPECT_EQ(failure_of("firestore://p?account=a"),
            "connecting to Firestore: firestore target: firestore://p?account=a "
            "(expected firestore://PROJECT/DATABASE[?account=EMAIL])");
  EXPECT_EQ(failure_of("firebase://?auth=s3cret"),
            "connecting to Firebase: firebase target: firebase://?\u2026 (expected firebase://HOST/BASE/PATH[?QUERY])");
  EXPECT_EQ(failure_of("cosmos://acct"),
            "connecting to Cosmos DB: cosmos target: cosmos://acct (expected cosmos://ACCOUNT/DATABASE[?endpoint=URL])");
  EXPECT_EQ(failure_of("datastore:///db"),
            "connecting to Datastore: datastore target: datastore:///db "
            "(expected datastore://PROJECT[/DATABASE][?account=EMAIL])");
  // The Cloud Logging row refuses an unbounded window before any tool runs.
  EXPECT_EQ(failure_of("gcl:p"),
            "reading Cloud Logging: gcplogs target: gcl:p: unbounded — a busy project holds more logs than you want to "
            "snapshot (expected gcl:PROJECT?since=1h&filter=…&limit=N; a mount must be bounded — give it since= and/or "
            "limit=)");
  EXPECT_EQ(failure_of("datadog:?limit=x"),
            "reading Datadog Logs: ddlogs target: limit=x: not a number (expected ddl:?since=1h&query=…&limit=N; a "
            "mount must be bounded — give it since= and/or limit=)");
  EXPECT_EQ(failure_of("cloudwatch:g"),
            "reading CloudWatch Logs: cwlogs target: cloudwatch:g: unbounded — a busy group holds more events than you "
            "want to snapshot (expected cwl:[GROUP]?since=1h&filter=…&limit=N; a mount must be bounded — give it "
            "since= and/or limit=)");
  EXPECT_EQ(failure_of("cflogs:z"),
            "reading Cloudflare logs: cflogs target: cflogs:z: no since= — the edge keeps a rolling window, name the "
            "slice you want (expected cfl:ZONE_ID?since=1h&limit=N; Logpull wants a time range — since= is "
            "mandatory)");
  EXPECT_EQ(failure_of("azlogs:w"),
            "reading Azure Monitor Logs: azlogs target: azlogs:w: no table= — Log Analytics queries name a table "
            "(AppRequests, AppTraces, AzureDiagnostics, …) (expected azl:WORKSPACE?table=AppRequests&since=1h&limit=N; "
            "a mount must name its table(s) and be bounded — give it since= and/or limit=)");

  // The GitHub row runs the client the environment names, under the row's label.
  ::setenv("NILVO_GH", "/nonexistent/gh", 1);
  const std::string github = failure_of("github:");
  ::unsetenv("NILVO_GH");
  EXPECT_EQ(github, "connecting to GitHub: gh: running /nonexistent/gh: No such file or directory (is `gh auth login` done?)");
  ::setenv("NILVO_GLAB", "/nonexistent/glab", 1);
  const std::string gitlab = failure_of("gitlab:");
  ::unsetenv("NILVO_GLAB");
  EXPECT_EQ(gitlab,
            "connecting to GitLab: glab: running /nonexistent/glab: No such file or directory (is `glab auth login` done?)");

  // Case-sensitive, a bare prefix of the marked rows goes on, and a target
  // that is not UTF-8 is a file path whatever it begins with.
  for (const std::string& target : std::initializer_list<std::string>{"Redis://h", "GIT:repo", "text:", "corpus:", "lit:", "web:", "tasvu:",
                                   "code:", "json2:", std::string("redis://h\xff", 10)})
    EXPECT_TRUE(failure_of(target).starts_with("reading " + target.substr(0, 4))) << target << ": "
                                                                                   << failure_of(target);
}

// The rest of the target is the command, run as given; a failure to start or
// to shake hands carries the row's label.
TEST_F(PrefixRoutes, TheServeRowStartsTheCommand) {
  const std::string server = std::string(NILVO_SOURCE_DIR) + "/nilvo-serve/tests/served/server.py";
  auto served = open_entry("serve:python3 '" + server + "'", OpenOptions{});
  ASSERT_TRUE(served.has_value()) << served.error().chain_text();
  EXPECT_EQ(served->kind, "serve");
  EXPECT_EQ(served->adapter->children(0), (std::vector<NodeId>{1, 2}));
  EXPECT_EQ(served->locator(2), "/b");
  for (std::string_view target : {"serve:", "serve:exit 1"}) {
    const std::string failed = failure_of(target);
    // Whichever comes first: the hello meets the closed pipe, or its reply the end of the stream.
    EXPECT_TRUE(failed == "spawning served adapter: serve: server closed the stream" ||
                failed.starts_with("spawning served adapter: serve: Broken pipe"))
        << failed;
  }
}

// A directory comes before every prefix; a file of the same name does not.
TEST_F(PrefixRoutes, AnExistingFileOfAPrefixedNameTakesTheRoute) {
  std::filesystem::create_directory("web:x");
  EXPECT_EQ(open_entry("web:x", OpenOptions{})->kind, "fs");
  write("web:y", "");
  EXPECT_EQ(failure_of("web:y"), "web: takes a directory of pages, an archive of them, or a site.db store, not y");
}

OpenResult<OpenedSource> boom(const RouteCall&) { return open_message("boom"); }

std::string handed_text;
std::optional<std::string> handed_refs;
OpenResult<OpenedSource> recorded(const RouteCall& call) {
  handed_text = std::string(call.handed);
  handed_refs = call.refs ? std::optional<std::string>(*call.refs) : std::nullopt;
  return box_adapter(std::make_shared<const LinesAdapter>(lines_from_text("a\n")));
}

// The row's own run with `open` installed in place of its function.
OpenResult<OpenedSource> run_row(std::string_view target, RouteOpen open, const OpenOptions& options = {},
                                 TargetOptions into = {}) {
  auto match = match_prefix_route(target);
  EXPECT_TRUE(match.has_value()) << target;
  PrefixRoute row = *match->row;
  row.open = open;
  return open_through_route(row, target, match->rest, options, into);
}

TEST_F(PrefixRoutes, AFailingSourceCarriesItsRowsLabel) {
  const std::pair<std::string, std::string> cases[] = {
      {"kafka:h:9092", "connecting to Kafka: boom"},
      {"gcl:p", "reading Cloud Logging: boom"},
      {"git:repo", "opening git repository: boom"},
      {"gs://b", "connecting to bucket: boom"},
      {"firebase://h/b", "boom"},  // labels its refs parse and its open itself
      {"serve:cmd", "spawning served adapter: boom"},
      {"host=h", "boom"},  // labels its own connection, so its compose refusal stays unlabelled
      {"rediss://h", "connecting to Redis: boom"},
      {"tasvu:a.md", "boom"},
      {"web:x", "boom"},
      {"lit:x", "boom"},
      {"corpus:x", "boom"},
  };
  for (const auto& [target, text] : cases) EXPECT_EQ(run_row(target, boom).error().chain_text(), text) << target;

  // The encoding step comes before the source and its error is not labelled.
  TargetOptions bad;
  bad.encoding = "nope";
  const std::string unlabelled = run_row("git:repo", boom, {}, bad).error().chain_text();
  EXPECT_FALSE(unlabelled.starts_with("opening git repository")) << unlabelled;
  EXPECT_NE(unlabelled.find("nope"), std::string::npos) << unlabelled;
}

TEST_F(PrefixRoutes, RowsHandOnTheWholeTargetOrTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"rediss://u:pw@h", "rediss://u:pw@h"}, {"host=h dbname=d", "host=h dbname=d"}, {"git:repo", "repo"},
      {"pb:", ""},                            {"serve:", ""},                          {"kafka:x", "kafka:x"},
      {"mail:box", "box"},                    {"imap://h", "imap://h"},
  };
  for (const auto& [target, handed] : cases) {
    ASSERT_TRUE(run_row(target, recorded).has_value()) << target;
    EXPECT_EQ(handed_text, handed) << target;
  }
}

TEST_F(PrefixRoutes, TheFirebaseRowReadsItsRefsFileFirst) {
  write("refs.json", "{\"a\": 1}");
  write("bad.json", "\xff");
  OpenOptions options;
  options.refs_path = "refs.json";
  ASSERT_TRUE(run_row("firebase://h/b", recorded, options).has_value());
  EXPECT_EQ(handed_refs, "{\"a\": 1}");
  ASSERT_TRUE(run_row("firebase://h/b", recorded).has_value());
  EXPECT_EQ(handed_refs, std::nullopt);
  options.refs_path = "missing.json";
  EXPECT_TRUE(run_row("firebase://h/b", boom, options).error().chain_text().starts_with("reading refs file missing.json: "));
  options.refs_path = "bad.json";
  EXPECT_TRUE(run_row("firebase://h/b", boom, options).error().chain_text().starts_with("reading refs file bad.json: "));
}

// A store made without a request: composing it asks nothing of the service.
OpenResult<OpenedSource> unlisted_store(const RouteCall&) {
  return box_adapter(std::make_shared<const ObjstoreAdapter>(*parse_objstore_target("s3://b")));
}

// A bucket is bare only under no_graft, else under the composing source, which
// takes the target's label and CSV settings.
TEST_F(PrefixRoutes, TheObjectStoreRowGraftsUnlessNoGraft) {
  OpenOptions bare;
  bare.no_graft = true;
  auto plain = run_row("s3://b", unlisted_store, bare);
  ASSERT_TRUE(plain.has_value());
  EXPECT_NE(dynamic_cast<const ObjstoreAdapter*>(plain->adapter.get()), nullptr);
  TargetOptions csv;
  csv.has_delimiter = 1;
  csv.delimiter = ';';
  auto grafted = run_row("s3://b", unlisted_store, {}, csv);
  ASSERT_TRUE(grafted.has_value()) << grafted.error().chain_text();
  EXPECT_EQ(grafted->kind, "objstore");
  const auto* composed = dynamic_cast<const ComposeAdapter<ObjstoreAdapter>*>(grafted->adapter.get());
  ASSERT_NE(composed, nullptr);
  EXPECT_EQ(composed->graft_options().csv_delimiter, std::optional<std::uint8_t>(';'));
  EXPECT_FALSE(composed->decode_options().label.has_value());
  TargetOptions bad;
  bad.encoding = "nope";
  EXPECT_NE(run_row("az://a/c", unlisted_store, {}, bad).error().chain_text().find("nope"), std::string::npos);
  EXPECT_TRUE(run_row("az://a/c", unlisted_store, bare, bad).has_value()) << "a bare bucket decodes nothing";
}

// The row opens through the object store itself; a bad target is refused
// before any request, its option text left out.
TEST_F(PrefixRoutes, TheObjectStoreRowOpensTheStore) {
  OpenOptions bare;
  bare.no_graft = true;
  EXPECT_EQ(failure_of("az://acct?sas=sv%3D1", bare),
            "connecting to bucket: objstore target: az://acct (expected gs://BUCKET[/PREFIX], s3://BUCKET[/PREFIX], "
            "or az://ACCOUNT/CONTAINER[/PREFIX])");
  EXPECT_TRUE(failure_of("s3://b?anon=&endpoint=http://127.0.0.1:1", bare)
                  .starts_with("connecting to bucket: objstore: probing the bucket: GET http://127.0.0.1:1/b/ failed: "));
}

// The row opens through the Sheets source; a bad target is refused before any
// request, its key hidden.
TEST_F(PrefixRoutes, TheGsheetRowOpensTheSpreadsheet) {
  const std::string expected = " (expected gsheet://SPREADSHEET_ID[?key=APIKEY])";
  EXPECT_EQ(failure_of("gsheet://", {}), "connecting to Google Sheets: gsheet target: gsheet://" + expected);
  EXPECT_EQ(failure_of("gsheet://?key=abc", {}),
            "connecting to Google Sheets: gsheet target: gsheet://?key=REDACTED" + expected);
  EXPECT_EQ(failure_of("gsheet://a/b?key=abc&x=1", {}),
            "connecting to Google Sheets: gsheet target: gsheet://a/b?key=REDACTED&x=1" + expected);
}

TEST_F(PrefixRoutes, TheCodeRoute) {
  OpenOptions no_graft;
  no_graft.no_graft = true;
  EXPECT_EQ(failure_of("code:src", no_graft),
            "--no-graft refuses the code: prefix: the prefix's whole meaning is the grafted code-level view");
  EXPECT_TRUE(failure_of("code:src").starts_with("parsing src through the code model: code: No such file"))
      << failure_of("code:src");
  EXPECT_EQ(failure_of("code:src?x=1"), "unknown option \"x=1\" on src \u2014 this reader takes encoding=, references=");
  EXPECT_FALSE(std::filesystem::exists("src"));
}

}  // namespace
}  // namespace nilvo
