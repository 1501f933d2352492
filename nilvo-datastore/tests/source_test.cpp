// The Datastore source against the loopback fake (server/datastore_server.py):
// the calls it sends, the tree of kinds, entities and properties, key
// references, the failures it records, and queries over what it mounted.

#include "nilvo-datastore/src/adapter/adapter.hpp"
#include "nilvo-datastore/tests/server/datastore_server.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/query_lines.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::datastore_server;
using Lines = std::vector<std::string>;

// One request as the fake service logged it; a field missing from the log entry is an empty text.
struct Seen {
  std::string path;
  std::string body;
  std::string authorization;
  std::string params;
};

// Reads the fake's log, which also empties it. Each call therefore gives only the requests made
// since the last one, and the tests use that to count what a single step sent.
std::vector<Seen> seen_requests() {
  const std::string line = datastore_server().log();
  auto log = read_json_strict(line);
  EXPECT_TRUE(log) << line;
  std::vector<Seen> seen;
  if (!log) return seen;
  auto text = [](const Document& entry, const char* pointer) {
    const Document* found = document_at_pointer(entry, pointer);
    return found != nullptr && found->is(DocumentKind::String) ? std::string(found->as_string()) : std::string();
  };
  for (const Document& entry : log->as_array())
    seen.push_back(Seen{text(entry, "/path"), text(entry, "/body"), text(entry, "/authorization"),
                        text(entry, "/params")});
  return seen;
}

// Takes the log as seen_requests does, so a second call in a row gives an empty list unless
// something was sent between them.
Lines bodies() {
  Lines out;
  for (const Seen& seen : seen_requests()) out.push_back(seen.body);
  return out;
}

// Keeps two cases apart that display alike would blur: "(none)" when the source gives no value and
// "(null)" when it gives a value that is null.
std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  return value->is_null() ? "(null)" : out;
}

const std::string kinds_body = R"({"query":{"kind":[{"name":"__kind__"}]}})";
// The kind is spliced in without escaping, so it must hold nothing that JSON would escape.
std::string kind_body(const std::string& kind) { return R"({"query":{"kind":[{"name":")" + kind + R"("}]}})"; }

// Points the process-wide base address and the token variable at the fake service for one test and
// puts them back after it. The tests share one server, so each begins from the default scenario
// with no source error pending.
class DatastoreSource : public testing::ScratchDirectoryTest {
 protected:
  // The base class goes first here and last in TearDown, so the scratch directory is there for as
  // long as the test's own settings are.
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    ASSERT_GT(datastore_server().port(), 0) << "the fake service needs .venv (made by scripts/test)";
    // The address in force is kept for TearDown, because the setting outlives the test.
    previous_ = replace_datastore_api_base(datastore_server().base());
    ::setenv("NILVO_GCP_TOKEN", "tok", 1);
    // The empty scenario drops the rules an earlier test left in the shared server. The error
    // pending from before is then taken and ignored, so it cannot be charged to this test.
    scenario("{}");
    (void)take_source_error();
  }
  void TearDown() override {
    replace_datastore_api_base(previous_);
    ::unsetenv("NILVO_GCP_TOKEN");
    ::unsetenv("NILVO_GCLOUD");
    // A test that provokes a failure must take the recorded error itself; one left over fails the
    // test here.
    EXPECT_EQ(take_source_error(), std::nullopt);
    ScratchDirectoryTest::TearDown();
  }
  // The assertion returns from this helper only, so a test goes on after a scenario that could not
  // be set, with the failure noted.
  void scenario(const std::string& text) { ASSERT_TRUE(datastore_server().set_up(text)); }
  // Opens a source and empties the log, so the request made by opening is not counted in what a
  // test checks next. A failed open gives a null pointer, which callers must assert on before use.
  std::shared_ptr<const DatastoreAdapter> open(const std::string& target = "datastore://proj") {
    auto opened = open_datastore_source(target);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    (void)datastore_server().log();
    return opened ? *opened : nullptr;
  }
  // Unlike open, it leaves the log alone, so the request sent while opening can still be read
  // afterwards.
  std::string failure(const std::string& target = "datastore://proj") {
    auto opened = open_datastore_source(target);
    return opened ? "(opened)" : opened.error().message();
  }
  // Finds the first child with that label. Labels can repeat, as the two entities labelled 5 do,
  // and then the earlier one is found. A missing child fails the test and gives 0, the id of the
  // root.
  static NodeId child(const DatastoreAdapter& source, NodeId node, std::string_view label) {
    for (NodeId id : source.children(node))
      if (source.name(id) == label) return id;
    ADD_FAILURE() << "no child " << label << " under " << source.node_path(node);
    return 0;
  }
  // Gives one text per node in the order of the ids, with "(none)" for a node that has no name.
  static Lines labels(const DatastoreAdapter& source, const std::vector<NodeId>& ids) {
    Lines out;
    for (NodeId id : ids) out.push_back(source.name(id).value_or("(none)"));
    return out;
  }

 private:
  std::string previous_;
};

// Checks that opening sends exactly one request, the listing of kinds, and how project and
// database are written into its path, its params header and its body.
TEST_F(DatastoreSource, TheProbeBodiesAndHeaders) {
  EXPECT_EQ(failure(), "(opened)");
  const std::vector<Seen> probe = seen_requests();
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0].path, "/v1/projects/proj:runQuery");
  EXPECT_EQ(probe[0].body, kinds_body);
  EXPECT_EQ(probe[0].authorization, "Bearer tok");
  // The default database is still named in the header, with an empty value, though the body leaves
  // databaseId out.
  EXPECT_EQ(probe[0].params, "project_id=proj&database_id=");

  EXPECT_EQ(failure("datastore://proj/a/b"), "(opened)");
  const std::vector<Seen> named = seen_requests();
  EXPECT_EQ(named.at(0).body, R"({"query":{"kind":[{"name":"__kind__"}]},"databaseId":"a/b"})");
  EXPECT_EQ(named.at(0).params, "project_id=proj&database_id=a/b");
  // What could move the request or break the header is encoded.
  EXPECT_EQ(failure("datastore://p%0Ax:y/d"), "(opened)");
  const std::vector<Seen> odd = seen_requests();
  // The target is not decoded, so "%0A" is three plain characters here: its "%" becomes "%25" and
  // the ":" becomes "%3A". Left as it is, that ":" could be mistaken for the one before runQuery.
  EXPECT_EQ(odd.at(0).path, "/v1/projects/p%250Ax%3Ay:runQuery");
  EXPECT_EQ(odd.at(0).params, "project_id=p%250Ax%3Ay&database_id=d");

  // A second page of a kind on a named database.
  scenario(R"({"batch": 2})");
  auto source = open("datastore://proj/analytics");
  ASSERT_TRUE(source);
  // Four results come two to a page, and the one without a usable key makes no node, which leaves
  // three.
  EXPECT_EQ(source->children(child(*source, 0, "Task")).size(), 3u);
  // The kinds are asked for again although opening has already listed them: the answer to that
  // first request is not kept as the root's children. The database is repeated on each page, the
  // cursor only from the second.
  EXPECT_EQ(bodies(), (Lines{R"({"query":{"kind":[{"name":"__kind__"}]},"databaseId":"analytics"})",
                             R"({"query":{"kind":[{"name":"Task"}]},"databaseId":"analytics"})",
                             R"({"query":{"kind":[{"name":"Task"}],"startCursor":"c1"},"databaseId":"analytics"})"}));
}

// Walks through the ways opening can fail, from an HTTP status and an unreadable body to an error
// inside a good answer, a refused token, a bad target and a failing gcloud.
TEST_F(DatastoreSource, OpenFailures) {
  const std::string url = datastore_server().base() + "/v1/projects/proj:runQuery";
  scenario(R"({"rules": [{"kind": "__kind__", "status": 403}]})");
  EXPECT_EQ(failure(), "datastore: " + url + ": status code 403");
  scenario(R"({"rules": [{"kind": "__kind__", "raw": "<html>"}]})");
  const std::string html = failure();
  // Only the two ends of the message are compared, which leaves the JSON reader's own wording
  // between them free to change.
  EXPECT_TRUE(html.starts_with("datastore: decoding response: Failed to read JSON: ")) << html;
  EXPECT_TRUE(html.ends_with(" at line 1 column 1")) << html;
  scenario(R"({"rules": [{"kind": "__kind__", "error": "denied"}]})");
  EXPECT_EQ(failure(), "datastore: denied");
  scenario(R"({"token": "other"})");
  EXPECT_EQ(failure(), "datastore: " + url + ": status code 401");
  EXPECT_EQ(failure("datastore:///db"),
            "datastore target: datastore:///db (expected datastore://PROJECT[/DATABASE][?account=EMAIL])");

  // The token road: a failing gcloud, and its account as the last argument.
  (void)seen_requests();
  ::unsetenv("NILVO_GCP_TOKEN");
  // Stands in for gcloud: it writes each argument in brackets to a file, prints an error to stderr
  // and exits with 1. The brackets make an empty argument visible.
  const std::filesystem::path tool = dir_ / "gcloud";
  std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" << (dir_ / "args").string()
                      << "'\necho 'ERROR: no account' >&2\nexit 1\n";
  ::chmod(tool.c_str(), 0755);
  ::setenv("NILVO_GCLOUD", tool.c_str(), 1);
  // The first account piece is the one used and it is empty, so "z" must not appear. The text from
  // stderr ends up in the message.
  EXPECT_EQ(failure("datastore://proj?x=1&account=&account=z"),
            "datastore: gcloud auth print-access-token failed: ERROR: no account");
  std::ifstream args(dir_ / "args");
  std::string line;
  std::getline(args, line);
  // The closing "[]" is the empty account, handed over as an argument of its own rather than left
  // out.
  EXPECT_EQ(line, "[auth][print-access-token][]");
  // Without a token nothing is sent to the service.
  EXPECT_TRUE(seen_requests().empty());
}

TEST_F(DatastoreSource, TheEmulatorTakesTheAdministratorTokenAndNoCredential) {
  ::unsetenv("NILVO_GCP_TOKEN");
  ::setenv("NILVO_GCLOUD", "/nonexistent/gcloud", 1);
  // The configured address and gcloud are both made unusable, so opening can succeed only through
  // the emulator variable and its own token.
  replace_datastore_api_base("http://127.0.0.1:1");
  scenario(R"({"token": "owner"})");
  ::setenv("DATASTORE_EMULATOR_HOST", ("127.0.0.1:" + std::to_string(datastore_server().port())).c_str(), 1);
  // The variable is needed only while opening. It is unset right after, and the listings below
  // still reach the emulator with the same token.
  auto source = open_datastore_source("datastore://proj");
  ::unsetenv("DATASTORE_EMULATOR_HOST");
  ASSERT_TRUE(source) << source.error().message();
  const std::vector<Seen> probe = seen_requests();
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0].path, "/v1/projects/proj:runQuery");
  EXPECT_EQ(probe[0].authorization, "Bearer owner");
  // This sends a further request after the open, whose header the next line checks.
  EXPECT_NE(child(**source, 0, "Task"), 0u);
  for (const Seen& seen : seen_requests()) EXPECT_EQ(seen.authorization, "Bearer owner") << seen.body;
  ::setenv("DATASTORE_EMULATOR_HOST", "datastore.googleapis.com:443", 1);
  // A host that is not loopback is refused while opening, and the check after it shows that no
  // request went out.
  EXPECT_EQ(failure(), "datastore: DATASTORE_EMULATOR_HOST=datastore.googleapis.com:443: must be HOST:PORT of a "
                       "loopback host");
  ::unsetenv("DATASTORE_EMULATOR_HOST");
  EXPECT_TRUE(seen_requests().empty());
}

// Walks the default data from the root down to array elements, checking labels, traits, values and
// how many requests each step costs.
TEST_F(DatastoreSource, KindsEntitiesAndProperties) {
  scenario(R"({"kind_batch": 2})");
  auto source = open();
  ASSERT_TRUE(source);
  // Every batch of kinds; "__" kinds hidden, "_x" and "y__" kept.
  EXPECT_EQ(labels(*source, source->children(0)), (Lines{"Task", "Customer", "Child", "_x", "y__"}));
  // The kinds come two to a batch, so three requests were needed for them.
  EXPECT_EQ(bodies().size(), 3u);
  // The root is node 0 and has neither name, parent nor traits; its path is "/".
  EXPECT_EQ(source->name(0), std::nullopt);
  EXPECT_EQ(source->parent(0), std::nullopt);
  EXPECT_TRUE(source->traits(0).empty());
  EXPECT_EQ(shown(source->metadata(0, "path")), "/");

  const NodeId task = child(*source, 0, "Task");
  EXPECT_EQ(source->traits(task), Lines{"kind"});
  // The key without name and id is passed over; the name "5" and the id 5 are two nodes.
  const std::vector<NodeId> tasks = source->children(task);
  // The service's order is kept, so the first 5 is the id and the second is the name.
  EXPECT_EQ(labels(*source, tasks), (Lines{"5", "5", "6"}));
  EXPECT_EQ(source->traits(tasks[0]), Lines{"entity"});
  EXPECT_EQ(shown(source->property(tasks[0], "done")), "true");
  EXPECT_EQ(shown(source->property(tasks[1], "done")), "false");
  // One listing serves the children and both property reads, because an entity arrives with its
  // properties.
  EXPECT_EQ(bodies(), Lines{kind_body("Task")});
  // The second ask is answered from the stored child list, and the empty log proves it.
  EXPECT_EQ(source->children(task).size(), 3u);
  EXPECT_TRUE(bodies().empty());

  const NodeId five = tasks[0];
  const std::vector<NodeId> properties = source->children(five);
  // Properties keep the order of the answer and are not sorted by name.
  EXPECT_EQ(labels(*source, properties), (Lines{"done", "title", "owner", "helper", "child", "count", "ratio", "due",
                                                "tags", "none", "meta", "nothing"}));
  auto prop = [&](std::string_view label) { return child(*source, five, label); };
  // Several value forms share a trait: a timestamp counts as a string, and integers and doubles
  // both count as numbers.
  const std::pair<const char*, const char*> traits[] = {
      {"done", "boolean"}, {"title", "string"}, {"owner", "key"}, {"count", "number"}, {"ratio", "number"},
      {"due", "string"},   {"tags", "array"},   {"none", "null"}, {"meta", "map"},     {"nothing", "null"},
  };
  for (const auto& [label, word] : traits) EXPECT_EQ(source->traits(prop(label)), Lines{word}) << label;
  // A key is shown as its kind, a "/" and its label. For a key with an ancestor the label holds
  // the whole path, so "Child" and "Parent:1/Child:a" give the text expected on the next line.
  EXPECT_EQ(shown(source->default_value(prop("owner"))), "Customer/ann");
  EXPECT_EQ(shown(source->default_value(prop("child"))), "Child/Parent:1/Child:a");
  EXPECT_EQ(shown(source->default_value(prop("due"))), "2024-05-01T12:00:00Z");
  EXPECT_EQ(shown(source->default_value(prop("nothing"))), "(null)");
  // A map has children in place of a value of its own, and an entity has no default value either.
  EXPECT_EQ(shown(source->default_value(prop("meta"))), "(none)");
  EXPECT_EQ(shown(source->default_value(five)), "(none)");
  EXPECT_TRUE(source->children(prop("none")).empty());
  const std::vector<NodeId> tags = source->children(prop("tags"));
  EXPECT_EQ(labels(*source, tags), (Lines{"0", "1", "2"}));
  // Ids grow in the order of the children.
  EXPECT_TRUE(tags[0] < tags[1] && tags[1] < tags[2]);
  EXPECT_EQ(labels(*source, source->children(prop("meta"))), (Lines{"z", "a"}));

  // Reading by name from the entity differs from asking the property node: for "nothing" the node
  // has a null value, while the entity answers that there is none. Arrays, maps and unknown names
  // give none as well.
  const std::pair<const char*, const char*> values[] = {
      {"done", "true"},       {"owner", "Customer/ann"}, {"count", "9223372036854775807"}, {"ratio", "1.5"},
      {"nothing", "(none)"}, {"tags", "(none)"},        {"meta", "(none)"},               {"missing", "(none)"},
  };
  for (const auto& [name, expected] : values) EXPECT_EQ(shown(source->property(five, name)), expected) << name;
  // A kind node has no properties, even where its entities have one of that name.
  EXPECT_EQ(shown(source->property(task, "done")), "(none)");
  EXPECT_EQ(shown(source->metadata(prop("meta"), "path")), "/Task/5/meta");
}

// Checks that following a key finds the entity by its identity and lists the target's kind at most
// once.
TEST_F(DatastoreSource, KeysFollowedThroughTheKeyMap) {
  auto source = open();
  ASSERT_TRUE(source);
  const NodeId task = child(*source, 0, "Task");
  // This is the entity with the id 5, the first of the two labelled 5.
  const NodeId five = source->children(task).at(0);
  (void)bodies();

  // Child has not been listed: one listing, then the key map answers.
  const std::optional<NodeId> target = source->resolve(five, "child", std::nullopt);
  ASSERT_TRUE(target);
  EXPECT_EQ(source->node_path(*target), "/Child/Parent:1/Child:a");
  EXPECT_EQ(shown(source->property(*target, "n")), "1");
  // Resolving the key and reading a property of its target cost one listing between them.
  EXPECT_EQ(bodies(), Lines{kind_body("Child")});
  // The same node comes back, now without a request.
  EXPECT_EQ(source->resolve(five, "child", std::nullopt), target);
  EXPECT_TRUE(bodies().empty());
  // A text, no property, a kind node: none.
  EXPECT_EQ(source->resolve(five, "title", std::nullopt), std::nullopt);
  EXPECT_EQ(source->resolve(five, "missing", std::nullopt), std::nullopt);
  EXPECT_EQ(source->resolve(task, "owner", std::nullopt), std::nullopt);

  // `links`: the top-level keys that find an entity, named by their property.
  const std::vector<Link> links = source->links(five);
  Lines named;
  for (const Link& link : links) named.push_back(link.label + " " + source->node_path(link.node));
  // Only keys that lead to an entity make a link; texts, numbers and the key "helper" do not
  // appear.
  EXPECT_EQ(named, (Lines{"owner /Customer/ann", "child /Child/Parent:1/Child:a"}));
  // Child was listed by the resolve above, so only Customer is still to be fetched.
  EXPECT_EQ(bodies(), Lines{kind_body("Customer")});

  // The id 5 finds the id entity, not the name "5" that shares its label.
  const NodeId six = source->children(task).at(2);
  // Both entities labelled 5 are candidates by label; the identity picks the one whose key holds
  // an id.
  EXPECT_EQ(source->resolve(six, "same", std::nullopt), five);

  // "n-entities" lists a kind once and counts it; other nodes have none.
  auto fresh = open();
  // A second source starts with no stored lists, so the Customer listing made through the first
  // does not help it.
  ASSERT_TRUE(fresh);
  const NodeId customer = child(*fresh, 0, "Customer");
  (void)bodies();
  EXPECT_EQ(shown(fresh->metadata(customer, "n-entities")), "1");
  // Counting has to list the kind, and the entities found are kept as its children for the next
  // line.
  EXPECT_EQ(bodies(), Lines{kind_body("Customer")});
  EXPECT_EQ(shown(fresh->metadata(fresh->children(customer).at(0), "n-entities")), "(none)");
}

// Checks that a failure during browsing gives an empty list and a recorded error, and that it is
// not stored, so that the next ask tries again.
TEST_F(DatastoreSource, FailuresAfterOpenAreRecordedAndAskedAgain) {
  auto source = open();
  ASSERT_TRUE(source);
  const std::string url = datastore_server().base() + "/v1/projects/proj:runQuery";
  scenario(R"({"rules": [{"kind": "__kind__", "status": 403}]})");
  EXPECT_TRUE(source->children(0).empty());
  // The record puts what was being done, "listing kinds", before the error's own message. Taking
  // it here also keeps TearDown from failing the test.
  EXPECT_EQ(take_source_error(), "datastore: listing kinds: datastore: " + url + ": status code 403");
  scenario(R"({"batch": 1})");
  // The root is asked again after its failed listing and now answers, since the failure left
  // nothing behind.
  const NodeId task = child(*source, 0, "Task");

  // Each row breaks one page of the Task listing and states the error recorded and the number of
  // requests sent, the broken page included.
  const struct {
    const char* rule;
    std::string recorded;
    std::size_t requests;
  } cases[] = {
      {R"({"kind": "Task", "page": 3, "status": 500})",
       "datastore: listing kind Task: datastore: " + url + ": status code 500", 3},
      {R"({"kind": "Task", "page": 2, "error": "denied"})", "datastore: listing kind Task: datastore: denied", 2},
      {R"({"kind": "Task", "page": 2, "no_cursor": true})",
       "datastore: listing kind Task: datastore: the service gave no endCursor", 2},
      {R"({"kind": "Task", "page": 2, "repeat": true})",
       "datastore: listing kind Task: datastore: the service repeated its cursor", 2},
  };
  for (const auto& c : cases) {
    scenario(std::string(R"({"batch": 1, "rules": [)") + c.rule + "]}");
    // Pages before the broken one were read well, yet none of their entities are shown: a listing
    // counts as a whole or not at all.
    EXPECT_TRUE(source->children(task).empty()) << c.rule;
    EXPECT_EQ(take_source_error(), c.recorded);
    // Only requests sent under this row's scenario are counted; earlier ones are not in the log.
    EXPECT_EQ(bodies().size(), c.requests) << c.rule;
  }
  // Nothing was stored: the next ask reads every page.
  scenario(R"({"batch": 1})");
  EXPECT_EQ(labels(*source, source->children(task)), (Lines{"5", "5", "6"}));
  // One result per page makes four requests for three nodes, as the result without a usable key
  // takes up a page too.
  EXPECT_EQ(bodies().size(), 4u);
}

// Every result is charged its slot beside its bytes: a million empty results
// in a small body pass a bound that counts the body alone, and are refused one
// slot short.
TEST_F(DatastoreSource, EmptyResultsChargedTheirSlot) {
  auto source = open();
  ASSERT_TRUE(source);
  // The kinds are listed here, before the limit is lowered, so only the Task listing is measured
  // against it.
  const NodeId task = child(*source, 0, "Task");
  // The limit is process-wide, so it has to be put back at the end for the tests that follow.
  const std::uint64_t saved = datastore_listing_limit;
  const std::uint64_t n = 1000000;
  // Each "{}" with its comma is 3 bytes, less one comma for the last, and the wrapper around them
  // is 30, which gives 3n + 29. With n = 1000000 and 128 for each slot that is 3000029 + 128000000
  // = 131000029.
  const std::uint64_t all = 3 * n + 29 + n * datastore_result_slot;  // {"batch":{"entityResults":[{},…]}}
  scenario(R"({"rules": [{"kind": "Task", "empties": 1000000}]})");
  // One byte under the total is refused, while the total itself passes below: the listing fails
  // only when it goes above the limit.
  datastore_listing_limit = all - 1;
  EXPECT_TRUE(source->children(task).empty());
  EXPECT_EQ(take_source_error(),
            "datastore: listing kind Task: datastore: the listing exceeds " + std::to_string(all - 1) + " bytes");
  datastore_listing_limit = all;
  EXPECT_TRUE(source->children(task).empty());  // keyless results list nothing, and fit
  EXPECT_EQ(take_source_error(), std::nullopt);
  datastore_listing_limit = saved;
}

// Runs a query and gives its results as lines, with nodes written as their paths.
Lines run(const DatastoreAdapter& source, const std::string& text) {
  return testing::query_lines(source, text, [&](NodeId node) { return datastore_node_path(source, node); });
}

// Runs whole queries over the mounted source, where the tests above call its methods one at a
// time.
TEST_F(DatastoreSource, QueriesWalkTheDatabase) {
  auto source = open();
  ASSERT_TRUE(source);
  // One line per entity in the order of the listing: the id 5, the name 5, then 6.
  EXPECT_EQ(run(*source, "/Task/*::done"), (Lines{"true", "false", "true"}));
  EXPECT_EQ(run(*source, "/Task/6::done"), Lines{"true"});
  // The count has only the entities that became nodes.
  EXPECT_EQ(run(*source, "/Task::::n-entities"), Lines{"3"});
  // Both entities labelled 5 are walked; only the id entity has an owner.
  EXPECT_EQ(run(*source, "/Task/5::owner-->"), Lines{"/Customer/ann"});
  // The path shows the label alone, so this line would read the same for either entity labelled 5;
  // the test of the key map checks which one is meant.
  EXPECT_EQ(run(*source, "/Task/6::same-->"), Lines{"/Task/5"});
  EXPECT_EQ(run(*source, "/Customer/ann::age"), Lines{"31"});
}

}  // namespace
}  // namespace nilvo
