// The ArangoDB source against the loopback fake (server/arango_server.py):
// the opening list, the cursor runner's paging and errors, the tree of
// collections, documents and fields, edges both ways and the handle lookup.

#include "nilvo-arangodb/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

testing::LoopbackChild& fake() {
  static testing::LoopbackChild running("nilvo-arangodb/tests/server/arango_server.py");
  static const bool ready = !running.read_line().empty();
  (void)ready;
  return running;
}

std::string target(std::string_view db, std::string_view user = "reader:pw@") {
  return "arango://" + std::string(user) + "127.0.0.1:" + std::to_string(fake().port()) + "/" + std::string(db);
}

ArangoTarget connection(std::string_view db) { return *parse_arango_target(target(db)); }

std::shared_ptr<const ArangoAdapter> open(std::string_view db) {
  auto opened = open_arango_source(target(db));
  EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
  return opened ? *opened : nullptr;
}

// One request the fake received.
struct Logged {
  std::string method;
  std::string path;
  std::string body;
};

// The requests since the last call, in arrival order.
std::vector<Logged> requests() {
  fake().write_line("log");
  auto log = read_json_document(fake().read_line());
  std::vector<Logged> out;
  if (!log || !log->is(DocumentKind::Array)) return out;
  for (const Document& each : log->as_array()) {
    const auto text = [&](std::string_view pointer) {
      const Document* found = document_at_pointer(each, pointer);
      return found != nullptr && found->is(DocumentKind::String) ? std::string(found->as_string()) : std::string();
    };
    out.push_back({text("/method"), text("/path"), text("/body")});
  }
  return out;
}

void fail_next(std::string_view word, int times) {
  fake().write_line("fail " + std::string(word) + " " + std::to_string(times));
  (void)fake().read_line();
}

std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  return out;
}

std::vector<std::string> paths_of(const ArangoAdapter& source, const std::vector<NodeId>& ids) {
  std::vector<std::string> out;
  for (NodeId id : ids) out.push_back(source.node_path(id));
  return out;
}

class ArangoSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(fake().port(), 0) << "no ArangoDB fake";
    (void)take_source_error();
    (void)requests();
  }
  void TearDown() override { EXPECT_EQ(take_source_error(), std::nullopt); }
};

TEST_F(ArangoSource, OpenSortsTheListAndKeepsOnlyIntegerTypes) {
  auto source = open("odd");
  ASSERT_TRUE(source);
  EXPECT_EQ(source->document_collections(), (std::vector<std::string>{"", "B", "a", "b"}));
  EXPECT_EQ(source->edge_collections(), std::vector<std::string>{"e"});
  EXPECT_EQ(paths_of(*source, source->children(0)), (std::vector<std::string>{"/", "/B", "/a", "/b"}));
  EXPECT_EQ(shown(source->metadata(0, "collections")), ", B, a, b");
  EXPECT_EQ(shown(source->metadata(0, "edge-collections")), "e");
  const std::vector<Logged> sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].path, "/_db/odd/_api/collection?excludeSystem=true");
}

TEST_F(ArangoSource, OpenFailures) {
  auto denied = open_arango_source(target("shop", "reader:wrong@"));
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message(), "arangodb: http://127.0.0.1:" + std::to_string(fake().port()) +
                                          "/_db/shop/_api/collection: status code 401");
  EXPECT_EQ(denied.error().message().find("wrong"), std::string::npos);
  auto refused = open_arango_source("arango://u:secret@127.0.0.1:1/db");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("arangodb: http://127.0.0.1:1/_db/db/_api/collection: "))
      << refused.error().message();
  EXPECT_EQ(refused.error().message().find("secret"), std::string::npos);
}

TEST_F(ArangoSource, CursorPagesAndTheirFailures) {
  auto rows = run_aql(connection("n2500"), "FOR d IN @@c SORT d._key RETURN d", {{"@c", "items"}});
  ASSERT_TRUE(rows) << rows.error().message();
  EXPECT_EQ(rows->size(), 2500u);
  std::vector<std::int64_t> numbers;
  rows->for_each([&](const auto&, const Document& row) { numbers.push_back(document_at_pointer(row, "/n")->as_int()); });
  bool in_order = true;
  for (std::size_t i = 0; i < numbers.size(); ++i) in_order = in_order && numbers[i] == static_cast<std::int64_t>(i);
  EXPECT_TRUE(in_order);
  std::vector<Logged> sent = requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].path, "/_db/n2500/_api/cursor");
  EXPECT_EQ(sent[0].body,
            R"({"query":"FOR d IN @@c SORT d._key RETURN d","bindVars":{"@c":"items"},"batchSize":1000})");
  EXPECT_EQ(sent[1].method, "PUT");
  EXPECT_TRUE(sent[1].path.starts_with("/_db/n2500/_api/cursor/")) << sent[1].path;
  EXPECT_EQ(sent[2].path, sent[1].path);
  EXPECT_EQ(sent[1].body, "");

  // "hasMore" must be exactly true: the text "true" ends the paging.
  auto more = run_aql(connection("more"), "FOR d IN @@c SORT d._key RETURN d", {{"@c", "items"}});
  ASSERT_TRUE(more);
  EXPECT_EQ(more->size(), 1000u);
  EXPECT_EQ(requests().size(), 1u);

  struct Failing {
    const char* db;
    const char* collection;
    std::string message;
  };
  const std::string base = "http://127.0.0.1:" + std::to_string(fake().port());
  const Failing failing[] = {
      {"badpage", "items", ""},  // checked by prefix below
      {"stale", "gone", "arangodb: 404: collection or view not found: gone"},
      {"graph", "broken", "arangodb: 500: <html><body>Internal failure</body></html>"},
      {"weird", "items", "arangodb: 500: "},
  };
  for (const Failing& each : failing) {
    auto failed = run_aql(connection(each.db), "FOR d IN @@c SORT d._key RETURN d", {{"@c", each.collection}});
    ASSERT_FALSE(failed) << each.db;
    if (each.message.empty()) {
      EXPECT_TRUE(failed.error().message().starts_with("arangodb: " + base + "/_db/badpage/_api/cursor/"))
          << failed.error().message();
      EXPECT_TRUE(failed.error().message().ends_with(": status code 500")) << failed.error().message();
    } else {
      EXPECT_EQ(failed.error().message(), each.message) << each.db;
    }
  }
}

// Every row is charged its slot beside its bytes: a million empty rows in a
// small body pass a bound that counts the body alone, and are refused one slot
// short.
TEST_F(ArangoSource, EmptyRowsChargedTheirSlot) {
  const std::uint64_t saved = aql_result_limit;
  const std::uint64_t n = 1000000;
  const std::uint64_t all = 3 * n + 28 + n * aql_row_slot;  // {"result":[{},…],"hasMore":false}
  aql_result_limit = all - 1;
  auto refused = run_aql(connection("empties"), "FOR d IN @@c SORT d._key RETURN d", {{"@c", "items"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "arangodb: the query's result passes " + std::to_string(all - 1) + " bytes");
  aql_result_limit = all;
  auto fits = run_aql(connection("empties"), "FOR d IN @@c SORT d._key RETURN d", {{"@c", "items"}});
  aql_result_limit = saved;
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(fits->size(), n);
  (void)requests();
}

TEST_F(ArangoSource, DocumentsFieldsAndAttributes) {
  auto source = open("shop");
  ASSERT_TRUE(source);
  EXPECT_EQ(paths_of(*source, source->children(0)), (std::vector<std::string>{"/orders", "/people"}));
  const NodeId people = 2;
  EXPECT_EQ(source->traits(people), std::vector<std::string>{"collection"});
  const std::vector<NodeId> members = source->children(people);
  EXPECT_EQ(paths_of(*source, members), (std::vector<std::string>{"/people/ann", "/people/bob", "/people/cat"}));
  EXPECT_EQ(source->children(people), members);
  EXPECT_EQ(requests().size(), 2u);  // the open and one listing
  const NodeId ann = members[0];
  EXPECT_EQ(source->traits(ann), std::vector<std::string>{"people"});
  EXPECT_EQ(source->reference_label(ann), "people");
  EXPECT_EQ(source->reference_label(people), std::nullopt);
  EXPECT_EQ(shown(source->metadata(ann, "id")), "people/ann");
  EXPECT_EQ(shown(source->metadata(ann, "rev")), "_rann");
  EXPECT_EQ(shown(source->metadata(members[2], "rev")), "");
  EXPECT_EQ(shown(source->metadata(ann, "n-rows")), "(none)");
  EXPECT_EQ(shown(source->metadata(people, "collections")), "(none)");

  // The "_" members are neither children nor properties of a document.
  const std::vector<NodeId> fields = source->children(ann);
  EXPECT_EQ(paths_of(*source, fields), (std::vector<std::string>{"/people/ann/name", "/people/ann/address",
                                                                 "/people/ann/tags", "/people/ann/spouse",
                                                                 "/people/ann/age"}));
  EXPECT_EQ(source->children(ann), fields);
  const std::pair<const char*, const char*> properties[] = {
      {"name", "Ann"},         {"address/city", "Oslo"}, {"tags/0", "x"},         {"age", "41"},
      {"spouse", "(none)"},    {"_key", "(none)"},       {"_id", "(none)"},       {"_rev", "(none)"},
      {"address/_zip", "0150"}, {"missing", "(none)"},
      {"address", R"({"city":"Oslo","_zip":"0150"})"},
  };
  for (const auto& [name, expected] : properties) EXPECT_EQ(shown(source->property(ann, name)), expected) << name;
  EXPECT_EQ(source->property(ann, "tags")->tag(), ValueTag::List);

  // Nested members: "_" names kept; a null member's node answers Null; array elements unnamed.
  const NodeId address = fields[1];
  EXPECT_EQ(paths_of(*source, source->children(address)),
            (std::vector<std::string>{"/people/ann/address/city", "/people/ann/address/_zip"}));
  EXPECT_EQ(shown(source->property(address, "_zip")), "0150");
  EXPECT_EQ(source->reference_label(address), "ann");
  EXPECT_EQ(source->default_value(fields[3])->tag(), ValueTag::Null);
  EXPECT_EQ(source->default_value(address), std::nullopt);
  const std::vector<NodeId> tags = source->children(fields[2]);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(source->name(tags[0]), std::nullopt);
  EXPECT_EQ(source->node_path(tags[1]), "/people/ann/tags");
  EXPECT_EQ(shown(source->default_value(tags[0])), "x");
  const std::vector<NodeId> deep = source->children(tags[1]);
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_EQ(source->reference_label(deep[0]), std::nullopt);
  EXPECT_EQ(shown(source->default_value(deep[0])), "1");
  EXPECT_EQ(requests().size(), 0u);  // fields come from the stored body

  // The count is asked at every call.
  EXPECT_EQ(shown(source->metadata(people, "n-rows")), "3");
  EXPECT_EQ(shown(source->metadata(people, "n-rows")), "3");
  EXPECT_EQ(requests().size(), 2u);

  // Ids never issued answer empty.
  EXPECT_TRUE(source->children(99999).empty());
  EXPECT_EQ(source->name(99999), std::nullopt);
  EXPECT_EQ(source->property(99999, "name"), std::nullopt);
  EXPECT_EQ(source->node_path(99999), "/");
}

TEST_F(ArangoSource, FailedListingsAndCountsAreRecordedAndAskedAgain) {
  auto source = open("shop");
  ASSERT_TRUE(source);
  (void)requests();
  fail_next("people", 2);
  EXPECT_TRUE(source->children(2).empty());
  EXPECT_EQ(take_source_error(),
            "arangodb: listing collection people: arangodb: 500: <html><body>Internal failure</body></html>");
  EXPECT_EQ(shown(source->metadata(2, "n-rows")), "(none)");
  EXPECT_EQ(take_source_error(), "arangodb: counting a collection: arangodb: 500: <html><body>Internal failure</body></html>");
  EXPECT_EQ(source->children(2).size(), 3u);
  EXPECT_EQ(requests().size(), 3u);
}

TEST_F(ArangoSource, EdgesBothWaysAndTheirProperties) {
  auto source = open("graph");
  ASSERT_TRUE(source);
  const std::vector<NodeId> people = source->children(2);
  const NodeId ann = people[0];
  const NodeId bob = people[1];
  (void)requests();
  EXPECT_TRUE(source->links(0).empty());
  EXPECT_TRUE(source->links(2).empty());
  EXPECT_TRUE(source->links(source->children(ann)[0]).empty());
  EXPECT_EQ(requests().size(), 0u);

  // Two edges to bob, the one to a missing document dropped, one into a collection not listed.
  const std::vector<Link> out = source->links(ann);
  EXPECT_EQ(take_source_error(), "arangodb: reading the edges of people/ann in broken: arangodb: 500: "
                                 "<html><body>Internal failure</body></html>");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], (Link{"knows", bob}));
  EXPECT_EQ(out[1], (Link{"knows", bob}));
  const NodeId hidden = out[2].node;
  EXPECT_EQ(source->node_path(hidden), "/h1");
  EXPECT_EQ(source->parent(hidden), std::nullopt);
  EXPECT_EQ(source->reference_label(hidden), std::nullopt);
  EXPECT_EQ(source->traits(hidden), std::vector<std::string>{"hidden"});
  EXPECT_EQ(requests().size(), 2u);  // one query per edge collection
  // Properties from the first edge in key order, from the cache.
  EXPECT_EQ(shown(source->link_property(ann, "knows", bob, "since")), "2001");
  EXPECT_EQ(source->link_property(ann, "knows", bob, "how")->tag(), ValueTag::Null);
  EXPECT_EQ(shown(source->link_property(ann, "knows", bob, "_private")), "(none)");
  EXPECT_EQ(shown(source->link_property(ann, "knows", hidden, "since")), "(none)");
  EXPECT_EQ(requests().size(), 0u);

  // Incoming edges fill the cache too: cat's edge from bob answers without a request.
  const NodeId cat = people[2];
  const std::vector<Link> in = source->backlinks(cat);
  (void)take_source_error();
  EXPECT_EQ(in, (std::vector<Link>{{"knows", bob}}));
  (void)requests();
  EXPECT_EQ(shown(source->link_property(bob, "knows", cat, "since")), "2010");
  EXPECT_EQ(requests().size(), 0u);
  // A pair never read loads the outgoing edges of its start once.
  EXPECT_EQ(shown(source->link_property(cat, "knows", ann, "since")), "(none)");
  (void)take_source_error();
  EXPECT_EQ(requests().size(), 2u);
}

TEST_F(ArangoSource, ResolveFollowsAValueToAHandle) {
  auto source = open("shop");
  ASSERT_TRUE(source);
  const NodeId o1 = source->children(1)[0];
  (void)requests();
  // Not interned yet: one query; then the same node from memory.
  const std::optional<NodeId> ann = source->resolve(o1, "buyer", "people");
  ASSERT_TRUE(ann);
  EXPECT_EQ(source->node_path(*ann), "/people/ann");
  const std::vector<Logged> sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"x({"query":"RETURN DOCUMENT(@id)","bindVars":{"id":"people/ann"},"batchSize":1000})x");
  EXPECT_EQ(source->resolve(o1, "buyer", "people"), ann);
  EXPECT_EQ(source->children(2)[0], *ann);
  (void)requests();
  // A text holding "/" is the handle; no label and no "/" sends nothing.
  EXPECT_EQ(source->node_path(*source->resolve(o1, "note", std::nullopt)), "/people/bob");
  EXPECT_EQ(source->resolve(o1, "buyer", std::nullopt), std::nullopt);
  EXPECT_EQ(source->resolve(o1, "_key", "people"), std::nullopt);
  EXPECT_EQ(source->resolve(o1, "missing", "people"), std::nullopt);
  EXPECT_EQ(requests().size(), 0u);
  // An unknown handle answers none and is asked again.
  EXPECT_EQ(source->resolve(o1, "who", "people"), std::nullopt);
  EXPECT_EQ(source->resolve(o1, "who", "people"), std::nullopt);
  EXPECT_EQ(requests().size(), 2u);
  fail_next("people/nobody", 1);
  EXPECT_EQ(source->resolve(o1, "who", "people"), std::nullopt);
  EXPECT_EQ(take_source_error(), "arangodb: reading document people/nobody: arangodb: 500: "
                                 "<html><body>Internal failure</body></html>");
}

}  // namespace
}  // namespace nilvo
