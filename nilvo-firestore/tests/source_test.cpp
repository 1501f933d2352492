// The Firestore source against the loopback fake (server/firestore_server.py):
// the requests it sends, the tree it makes of the answers, the failures it
// records, and queries over what it mounted.

#include "nilvo-firestore/src/adapter/adapter.hpp"
#include "nilvo-firestore/tests/server/firestore_server.hpp"

#include "nilvo-base/tests/support/heap_peak.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/query_lines.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::firestore_server;
using Lines = std::vector<std::string>;

// One request the fake saw.
struct Seen {
  std::string method;
  std::string path;
  std::string query;
  std::string body;
  std::string authorization;
  std::string params;
  std::int64_t port = 0;
};

std::vector<Seen> seen_requests() {
  const std::string line = firestore_server().log();
  auto log = read_json_strict(line);
  EXPECT_TRUE(log) << line;
  std::vector<Seen> seen;
  if (!log) return seen;
  auto text = [](const Document& entry, const char* pointer) {
    const Document* found = document_at_pointer(entry, pointer);
    return found != nullptr && found->is(DocumentKind::String) ? std::string(found->as_string()) : std::string();
  };
  for (const Document& entry : log->as_array())
    seen.push_back(Seen{text(entry, "/method"), text(entry, "/path"), text(entry, "/query"), text(entry, "/body"),
                        text(entry, "/authorization"), text(entry, "/params"),
                        document_at_pointer(entry, "/port")->as_int()});
  return seen;
}

// "METHOD path[?query]" of each request since the last look.
Lines request_lines() {
  Lines out;
  for (const Seen& seen : seen_requests())
    out.push_back(seen.method + " " + seen.path + (seen.query.empty() ? "" : "?" + seen.query));
  return out;
}

std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  return value->is_null() ? "(null)" : out;
}

const std::string docs = "/v1/projects/p/databases/d/documents";

class FirestoreSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(firestore_server().port(), 0) << "the fake service needs .venv (made by scripts/test)";
    previous_ = replace_firestore_api_base(firestore_server().base());
    ::setenv("NILVO_GCP_TOKEN", "tok", 1);
    scenario("{}");
    (void)take_source_error();
  }
  void TearDown() override {
    replace_firestore_api_base(previous_);
    ::unsetenv("NILVO_GCP_TOKEN");
    EXPECT_EQ(take_source_error(), std::nullopt);
  }
  void scenario(const std::string& text) { ASSERT_TRUE(firestore_server().set_up(text)); }
  std::shared_ptr<const FirestoreAdapter> open(const std::string& target = "firestore://p/d") {
    auto opened = open_firestore_source(target);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    (void)firestore_server().log();
    return opened ? *opened : nullptr;
  }
  std::string failure(const std::string& target = "firestore://p/d") {
    auto opened = open_firestore_source(target);
    return opened ? "(opened)" : opened.error().message();
  }
  // The child of that label; 0 (and a failure) when there is none.
  static NodeId child(const FirestoreAdapter& source, NodeId node, std::string_view label) {
    for (NodeId id : source.children(node))
      if (source.name(id) == label) return id;
    ADD_FAILURE() << "no child " << label << " under " << source.node_path(node);
    return 0;
  }
  static NodeId at(const FirestoreAdapter& source, std::initializer_list<std::string_view> labels) {
    NodeId node = 0;
    for (std::string_view label : labels) node = child(source, node, label);
    return node;
  }
  static Lines labels(const FirestoreAdapter& source, const std::vector<NodeId>& ids) {
    Lines out;
    for (NodeId id : ids) out.push_back(source.name(id).value_or("(none)"));
    return out;
  }

 private:
  std::string previous_;
};

TEST_F(FirestoreSource, TheProbeAndTheHeaders) {
  auto source = open_firestore_source("firestore://p/d");
  ASSERT_TRUE(source);
  const std::vector<Seen> probe = seen_requests();
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0].method + " " + probe[0].path, "POST " + docs + ":listCollectionIds");
  EXPECT_EQ(probe[0].body, "{}");
  EXPECT_EQ(probe[0].authorization, "Bearer tok");
  EXPECT_EQ(probe[0].params, "project_id=p&database_id=d");

  // An empty project stays empty; a database of two segments stays two.
  EXPECT_EQ(failure("firestore:///d"), "(opened)");
  EXPECT_EQ(request_lines(), Lines{"POST /v1/projects//databases/d/documents:listCollectionIds"});
  EXPECT_EQ(failure("firestore://p/d/e"), "(opened)");
  const std::vector<Seen> two = seen_requests();
  EXPECT_EQ(two.at(0).path, "/v1/projects/p/databases/d/e/documents:listCollectionIds");
  EXPECT_EQ(two.at(0).params, "project_id=p&database_id=d/e");
  // What would change the request is encoded, in the URL and the header.
  EXPECT_EQ(failure("firestore://p%0D%0Ax/d?account=a"), "(opened)");
  EXPECT_EQ(seen_requests().at(0).params, "project_id=p%250D%250Ax&database_id=d");
}

TEST_F(FirestoreSource, OpenFailures) {
  const std::string url = firestore_server().base() + docs + ":listCollectionIds";
  scenario(R"({"rules": [{"path": ")" + docs + R"(:listCollectionIds", "status": 403}]})");
  EXPECT_EQ(failure(), "firestore: " + url + ": status code 403");
  scenario(R"({"rules": [{"path": ")" + docs + R"(:listCollectionIds", "raw": "<html>"}]})");
  const std::string html = failure();
  EXPECT_TRUE(html.starts_with("firestore: decoding response: Failed to read JSON: ")) << html;
  EXPECT_TRUE(html.ends_with(" at line 1 column 1")) << html;
  // The service refuses another token; the token is in no message.
  scenario(R"({"token": "other"})");
  EXPECT_EQ(failure(), "firestore: " + url + ": status code 401");
  // The probe is one request, whatever pages the service has.
  scenario(R"({"ids_page_size": 1})");
  EXPECT_EQ(failure(), "(opened)");
  EXPECT_EQ(request_lines().size(), 1u);
  // A token that cannot be had ends the open before any request.
  ::unsetenv("NILVO_GCP_TOKEN");
  ::setenv("NILVO_GCLOUD", "/nonexistent/gcloud", 1);
  EXPECT_EQ(failure(), "firestore: running /nonexistent/gcloud: No such file or directory");
  ::unsetenv("NILVO_GCLOUD");
  EXPECT_TRUE(request_lines().empty());
  replace_firestore_api_base("http://127.0.0.1:1");
  ::setenv("NILVO_GCP_TOKEN", "tok", 1);
  const std::string refused = failure();
  EXPECT_TRUE(refused.starts_with("firestore: http://127.0.0.1:1" + docs + ":listCollectionIds: ")) << refused;
}

TEST_F(FirestoreSource, TheEmulatorTakesTheAdministratorTokenAndNoCredential) {
  // No token can be had: on the emulator none is asked for.
  ::unsetenv("NILVO_GCP_TOKEN");
  ::setenv("NILVO_GCLOUD", "/nonexistent/gcloud", 1);
  replace_firestore_api_base("http://127.0.0.1:1");
  scenario(R"({"token": "owner"})");
  ::setenv("FIRESTORE_EMULATOR_HOST", ("localhost:" + std::to_string(firestore_server().port())).c_str(), 1);
  auto source = open_firestore_source("firestore://p/d?account=me@example.com");
  ASSERT_TRUE(source) << source.error().message();
  const std::vector<Seen> probe = seen_requests();
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0].path, docs + ":listCollectionIds");
  EXPECT_EQ(probe[0].authorization, "Bearer owner");
  EXPECT_EQ(shown((*source)->property(at(**source, {"users", "alice"}), "name")), "Alice");
  for (const Seen& seen : seen_requests()) EXPECT_EQ(seen.authorization, "Bearer owner") << seen.path;
  // Plain HTTP goes to a loopback host only, and to nothing but HOST:PORT.
  for (const std::string value : {"firestore.googleapis.com:443", "10.0.0.1:8080", "localhost", "127.0.0.1:80/x",
                                  "u@127.0.0.1:8080", "127.0.0.1:8080?x"}) {
    ::setenv("FIRESTORE_EMULATOR_HOST", value.c_str(), 1);
    EXPECT_EQ(failure(), "firestore: FIRESTORE_EMULATOR_HOST=" + value + ": must be HOST:PORT of a loopback host");
  }
  EXPECT_TRUE(request_lines().empty());
  ::unsetenv("FIRESTORE_EMULATOR_HOST");
  ::unsetenv("NILVO_GCLOUD");
  ::setenv("NILVO_GCP_TOKEN", "tok", 1);
}

TEST_F(FirestoreSource, CollectionsDocumentsFieldsAndSubcollections) {
  scenario(R"({"page_size": 2, "ids_page_size": 1})");
  auto source = open();
  ASSERT_TRUE(source);
  // Every page of collection ids, each page token sent back in the body.
  EXPECT_EQ(labels(*source, source->children(0)), (Lines{"users", "posts"}));
  const std::vector<Seen> ids = seen_requests();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[1].body, R"({"pageToken":"t1"})");
  // One kept-alive connection from the open on.
  EXPECT_EQ(ids[0].port, ids[1].port);

  const NodeId users = child(*source, 0, "users");
  EXPECT_EQ(labels(*source, source->children(users)), (Lines{"alice", "carol", "we?ird# id"}));
  EXPECT_EQ(request_lines(), (Lines{"GET " + docs + "/users?pageSize=300", "GET " + docs + "/users?pageSize=300&pageToken=t1"}));
  // Asked again: no request.
  EXPECT_EQ(source->children(users).size(), 3u);
  EXPECT_TRUE(request_lines().empty());

  const NodeId alice = child(*source, users, "alice");
  EXPECT_EQ(labels(*source, source->children(alice)),
            (Lines{"name", "age", "address", "tags", "manager", "friend", "empty", "nothing", "seen", "where", "orders"}));
  EXPECT_EQ(request_lines(), Lines{"POST " + docs + "/users/alice:listCollectionIds"});
  EXPECT_EQ(source->node_path(at(*source, {"users", "alice", "address", "city"})), "/users/alice/address/city");
  EXPECT_EQ(shown(source->default_value(at(*source, {"users", "alice", "address", "city"}))), "Paris");
  EXPECT_EQ(labels(*source, source->children(at(*source, {"users", "alice", "tags"}))), (Lines{"0", "1", "2"}));
  EXPECT_EQ(source->node_path(at(*source, {"users", "alice", "orders", "o1"})), "/users/alice/orders/o1");
  EXPECT_EQ(shown(source->property(at(*source, {"users", "alice", "orders", "o1"}), "total")), "42");

  // A document id that needs encoding is requested encoded.
  (void)request_lines();
  const NodeId weird = child(*source, users, "we?ird# id");
  EXPECT_EQ(labels(*source, source->children(weird)), Lines{"odd"});
  EXPECT_EQ(request_lines(), Lines{"POST " + docs + "/users/we%3Fird%23%20id:listCollectionIds"});
}

TEST_F(FirestoreSource, OperationsOverTheTree) {
  auto source = open();
  ASSERT_TRUE(source);
  const NodeId users = at(*source, {"users"});
  const NodeId alice = at(*source, {"users", "alice"});
  const NodeId carol = at(*source, {"users", "carol"});
  auto field = [&](std::string_view label) { return child(*source, alice, label); };

  EXPECT_EQ(source->name(0), std::nullopt);
  EXPECT_EQ(source->parent(0), std::nullopt);
  EXPECT_TRUE(source->traits(0).empty());
  EXPECT_EQ(source->traits(users), Lines{"collection"});
  EXPECT_EQ(source->traits(alice), Lines{"document"});
  const std::pair<const char*, const char*> traits[] = {
      {"name", "string"}, {"age", "number"},     {"address", "map"}, {"tags", "array"},  {"manager", "reference"},
      {"empty", "null"},  {"nothing", "null"},   {"seen", "string"}, {"where", "null"},
  };
  for (const auto& [label, word] : traits) EXPECT_EQ(source->traits(field(label)), Lines{word}) << label;
  EXPECT_EQ(source->traits(at(*source, {"users", "alice", "tags", "2"})), Lines{"number"});

  // `property` of a document: plain values and references; null, maps and arrays none.
  const std::pair<const char*, const char*> properties[] = {
      {"name", "Alice"},      {"age", "31"},         {"manager", "users/bob"}, {"seen", "2024-05-01T12:00:00.123456Z"},
      {"nothing", "(none)"}, {"empty", "(none)"},   {"address", "(none)"},    {"tags", "(none)"},
      {"missing", "(none)"},
  };
  for (const auto& [name, expected] : properties) EXPECT_EQ(shown(source->property(alice, name)), expected) << name;
  EXPECT_EQ(shown(source->property(users, "name")), "(none)");
  // `text` of fields: a null field is Null; maps, documents and collections none.
  EXPECT_EQ(shown(source->default_value(field("nothing"))), "(null)");
  EXPECT_EQ(shown(source->default_value(field("manager"))), "users/bob");
  EXPECT_EQ(shown(source->default_value(field("address"))), "(none)");
  EXPECT_EQ(shown(source->default_value(alice)), "(none)");
  EXPECT_TRUE(source->children(field("empty")).empty());

  EXPECT_EQ(shown(source->metadata(alice, "n-fields")), "10");
  EXPECT_EQ(shown(source->metadata(carol, "n-fields")), "0");
  EXPECT_EQ(shown(source->metadata(users, "n-fields")), "(none)");
  EXPECT_EQ(shown(source->metadata(field("address"), "path")), "/users/alice/address");
  EXPECT_EQ(shown(source->metadata(0, "path")), "/");
  EXPECT_EQ(shown(source->metadata(alice, "other")), "(none)");
  EXPECT_EQ(shown(source->metadata(999, "path")), "(none)");
  EXPECT_TRUE(source->children(999).empty());
}

TEST_F(FirestoreSource, ReferencesFollowedThroughTheIndex) {
  auto source = open();
  ASSERT_TRUE(source);
  const NodeId alice = at(*source, {"users", "alice"});
  (void)request_lines();

  // users/bob is in no listing: read by path, hung under nothing.
  const std::optional<NodeId> bob = source->resolve(alice, "manager", std::nullopt);
  ASSERT_TRUE(bob);
  EXPECT_EQ(request_lines(), Lines{"GET " + docs + "/users/bob"});
  EXPECT_EQ(source->parent(*bob), std::nullopt);
  EXPECT_EQ(source->node_path(*bob), "/bob");
  EXPECT_EQ(shown(source->property(*bob, "name")), "Bob");
  // Again: the index answers.
  EXPECT_EQ(source->resolve(alice, "manager", "ignored"), bob);
  EXPECT_TRUE(request_lines().empty());
  // Not a reference, no such field, not a document: none, no request.
  EXPECT_EQ(source->resolve(alice, "name", std::nullopt), std::nullopt);
  EXPECT_EQ(source->resolve(alice, "missing", std::nullopt), std::nullopt);
  EXPECT_EQ(source->resolve(0, "manager", std::nullopt), std::nullopt);
  EXPECT_TRUE(request_lines().empty());

  // `links`: the top-level references in field order; users/zed is missing
  // (404), recorded and left out.
  const std::vector<Link> links = source->links(alice);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].label, "manager");
  EXPECT_EQ(links[0].node, *bob);
  EXPECT_EQ(take_source_error(), "firestore: reading document users/zed: firestore: " + firestore_server().base() +
                                     docs + "/users/zed: status code 404");
  EXPECT_EQ(request_lines(), Lines{"GET " + docs + "/users/zed"});

  // A listed document is never read by path.
  const NodeId o1 = at(*source, {"users", "alice", "orders", "o1"});
  (void)request_lines();
  EXPECT_EQ(source->resolve(o1, "buyer", std::nullopt), alice);
  EXPECT_TRUE(request_lines().empty());
}

TEST_F(FirestoreSource, PathsFromTheDataThatNameNoDocument) {
  scenario(R"({"documents": {"a/x": {"r": {"referenceValue": "projects/p/databases/d/documents/a/../b"}},
               "a/y": {"r": {"referenceValue": "projects/p/databases/d/documents/a//b"}}}})");
  auto source = open();
  ASSERT_TRUE(source);
  const NodeId x = at(*source, {"a", "x"});
  (void)request_lines();
  EXPECT_EQ(source->resolve(x, "r", std::nullopt), std::nullopt);
  EXPECT_EQ(take_source_error(), "firestore: reading document a/../b: firestore: not a document path");
  EXPECT_EQ(source->links(at(*source, {"a", "y"})), std::vector<Link>{});
  EXPECT_EQ(take_source_error(), "firestore: reading document a//b: firestore: not a document path");
  EXPECT_TRUE(request_lines().empty());
}

TEST_F(FirestoreSource, FailuresAfterOpenAreRecordedAndAskedAgain) {
  const std::string base = firestore_server().base();
  auto source = open();
  ASSERT_TRUE(source);

  // The root's listing.
  scenario(R"({"rules": [{"path": ")" + docs + R"(:listCollectionIds", "status": 500}]})");
  EXPECT_TRUE(source->children(0).empty());
  EXPECT_EQ(take_source_error(), "firestore: listing collections: firestore: " + base + docs +
                                     ":listCollectionIds: status code 500");
  scenario("{}");
  const NodeId users = child(*source, 0, "users");

  // A failing first page: recorded, nothing cached, asked again next time.
  scenario(R"({"rules": [{"path": ")" + docs + R"(/users", "page": 1, "status": 403}]})");
  EXPECT_TRUE(source->children(users).empty());
  EXPECT_EQ(take_source_error(),
            "firestore: listing users: firestore: " + base + docs + "/users: status code 403");
  // A failing second page: the later-page text, nothing cached.
  scenario(R"({"page_size": 1, "rules": [{"path": ")" + docs + R"(/users", "page": 2, "status": 500}]})");
  EXPECT_TRUE(source->children(users).empty());
  EXPECT_EQ(take_source_error(), "firestore: listing users truncated mid-pagination: firestore: " + base + docs +
                                     "/users: status code 500");
  EXPECT_EQ(request_lines().size(), 2u);
  // A repeated page token ends the listing.
  scenario(R"({"page_size": 1, "rules": [{"path": ")" + docs + R"(/users", "page": 2, "repeat": true}]})");
  EXPECT_TRUE(source->children(users).empty());
  EXPECT_EQ(take_source_error(),
            "firestore: listing users truncated mid-pagination: firestore: the service repeated its page token");
  EXPECT_EQ(request_lines().size(), 2u);
  // Two tokens taking turns are a repeat too: the third page is never asked.
  scenario(R"({"rules": [{"path": ")" + docs + R"(/users", "alternate": true}]})");
  EXPECT_TRUE(source->children(users).empty());
  EXPECT_EQ(take_source_error(),
            "firestore: listing users truncated mid-pagination: firestore: the service repeated its page token");
  EXPECT_EQ(request_lines().size(), 3u);
  scenario("{}");
  const NodeId alice = child(*source, users, "alice");

  // A failing subcollection listing: no children at all, then asked again.
  scenario(R"({"rules": [{"path": ")" + docs + R"(/users/alice:listCollectionIds", "status": 500}]})");
  EXPECT_TRUE(source->children(alice).empty());
  EXPECT_EQ(take_source_error(), "firestore: listing the collections under users/alice: firestore: " + base + docs +
                                     "/users/alice:listCollectionIds: status code 500");
  scenario("{}");
  EXPECT_EQ(source->children(alice).size(), 11u);
}

// Every value of a page is charged its slot beside its bytes, before the page
// is decoded: a million empty ids or documents in a small body pass a bound
// that counts the body alone, and are refused one slot short.
TEST_F(FirestoreSource, EmptyElementsChargedTheirSlot) {
  auto source = open();
  ASSERT_TRUE(source);
  const std::uint64_t saved = firestore_listing_limit;
  const std::uint64_t n = 1000000;
  // The page's object and its array are values too.
  const std::uint64_t ids = 3 * n + 19 + (n + 2) * firestore_element_slot;        // {"collectionIds":["",…]}
  const std::uint64_t documents = 3 * n + 15 + (n + 2) * firestore_element_slot;  // {"documents":[{},…]}
  const std::string empties = R"(", "empties": 1000000}]})";
  const NodeId users = child(*source, 0, "users");

  scenario(R"({"rules": [{"path": ")" + docs + ":listCollectionIds" + empties);
  firestore_listing_limit = ids - 1;
  {
    // Refused before it is decoded: the 3 MB body is the most held, not a million values.
    testing::HeapPeak heap;
    EXPECT_EQ(failure(), "firestore: the listing exceeds " + std::to_string(ids - 1) + " bytes");
    if (heap.counting()) EXPECT_LE(heap.peak(), 4 * (3 * n));
  }
  firestore_listing_limit = ids;
  EXPECT_EQ(failure(), "(opened)");
  scenario(R"({"rules": [{"path": ")" + docs + "/users" + empties);
  firestore_listing_limit = documents - 1;
  EXPECT_TRUE(source->children(users).empty());
  EXPECT_EQ(take_source_error(),
            "firestore: listing users: firestore: the listing exceeds " + std::to_string(documents - 1) + " bytes");
  firestore_listing_limit = documents;
  EXPECT_TRUE(source->children(users).empty());  // nameless documents list nothing, and fit
  EXPECT_EQ(take_source_error(), std::nullopt);
  firestore_listing_limit = saved;
}

TEST_F(FirestoreSource, NestingWithinTheReadersBound) {
  // A document read whose JSON nests `levels` deep.
  auto nested = [](int levels) {
    std::string inner = "1";
    for (int i = 5; i < levels; ++i) inner = "[" + inner + "]";
    return json_quote(R"({"name": "projects/p/databases/d/documents/deep/x", "fields": {"m": {"arrayValue": {"values": )" +
                      inner + "}}}}");
  };
  auto source = open();
  ASSERT_TRUE(source);
  const NodeId alice = at(*source, {"users", "alice"});
  // 120 levels of JSON convert; 130 are the reader's refusal.
  scenario(R"({"rules": [{"path": ")" + docs + R"(/users/bob", "raw": )" + nested(120) + "}]}");
  EXPECT_TRUE(source->resolve(alice, "manager", std::nullopt));
  scenario(R"({"rules": [{"path": ")" + docs + R"(/users/zed", "raw": )" + nested(130) + "}]}");
  EXPECT_EQ(source->resolve(alice, "friend", std::nullopt), std::nullopt);
  const std::optional<std::string> error = take_source_error();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("firestore: reading document users/zed: firestore: decoding response: Failed to read JSON: "))
      << *error;
}

Lines run(const FirestoreAdapter& source, const std::string& text) {
  return testing::query_lines(source, text, [&](NodeId node) { return firestore_node_path(source, node); });
}

TEST_F(FirestoreSource, QueriesWalkTheDatabase) {
  auto source = open();
  ASSERT_TRUE(source);
  EXPECT_EQ(run(*source, "/users/alice/orders/o1::total"), Lines{"42"});
  EXPECT_EQ(run(*source, "/users/alice::age"), Lines{"31"});
  EXPECT_EQ(run(*source, "/users/alice::::n-fields"), Lines{"10"});
  EXPECT_EQ(run(*source, "/users/alice/address/city::::path"), Lines{"/users/alice/address/city"});
  EXPECT_EQ(run(*source, "/users/alice::manager-->"), Lines{"/bob"});
  EXPECT_EQ(run(*source, "/posts/p1::author-->"), Lines{"/users/alice"});
  EXPECT_EQ(run(*source, "/users/alice/orders/*::total"), (Lines{"42", "7"}));
  EXPECT_EQ(run(*source, "/users/alice/tags/*"), (Lines{"/users/alice/tags/0", "/users/alice/tags/1", "/users/alice/tags/2"}));
}

}  // namespace
}  // namespace nilvo
