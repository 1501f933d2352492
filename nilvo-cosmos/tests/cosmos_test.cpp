// The Cosmos DB source: its target and key, the master-key signature, and
// the source against the loopback fake (server/cosmos_server.py), which
// recomputes every signature with Python's hmac.

#include "nilvo-cosmos/src/adapter/adapter.hpp"
#include "nilvo-cosmos/src/auth/auth.hpp"
#include "nilvo-cosmos/src/target/target.hpp"
#include "nilvo-cosmos/tests/server/cosmos_server.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/query_lines.hpp"
#include "nilvo-time/src/timex/http_date.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::cosmos_server;
using Lines = std::vector<std::string>;

// Marks nulls and floats so that a test can tell a missing value from a null one, and the float
// 12.5 from the text "12.5".
std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  switch (value->tag()) {
    case ValueTag::Null: return "(null)";
    case ValueTag::Float: return "float " + out;
    default: return out;
  }
}

// Tests that need no server. They change the process environment, so the key is removed after each
// one and cannot leak into the next.
class CosmosTargets : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv("AZURE_COSMOS_KEY"); }
};

TEST_F(CosmosTargets, AccountDatabaseEndpointAndKey) {
  // Each row gives a target, then its database and endpoint. Trailing slashes go, the first of two
  // endpoints wins, and option names must match whole and in case, so "endpoints" and "Endpoint"
  // count for nothing.
  const std::pair<const char*, std::pair<const char*, const char*>> good[] = {
      {"cosmos://acct/db", {"db", "https://acct.documents.azure.com"}},
      {"cosmos://acct/db/extra", {"db/extra", "https://acct.documents.azure.com"}},
      {"cosmos://acct/db?endpoint=http://127.0.0.1//", {"db", "http://127.0.0.1"}},
      {"cosmos://acct/db?endpoint=https://a&endpoint=https://b", {"db", "https://a"}},
      {"cosmos://acct/db?endpoints=x&Endpoint=x", {"db", "https://acct.documents.azure.com"}},
  };
  for (const auto& [target, expected] : good) {
    auto parsed = parse_cosmos_target(target);
    ASSERT_TRUE(parsed) << target;
    EXPECT_EQ(parsed->database, expected.first) << target;
    EXPECT_EQ(parsed->endpoint, expected.second) << target;
  }
  const std::string usage = " (expected cosmos://ACCOUNT/DATABASE[?endpoint=URL])";
  // In turn: no slash, an empty database, an empty account, two accounts with a byte no host label
  // may hold, and a scheme in the wrong case.
  for (const char* bad : {"cosmos://acct", "cosmos://acct/", "cosmos:///db", "cosmos://a.b/db", "cosmos://a@b/db",
                          "Cosmos://acct/db"})
    EXPECT_EQ(parse_cosmos_target(bad).error().message(), "cosmos target: " + std::string(bad) + usage);
  EXPECT_EQ(parse_cosmos_target("cosmos://acct/db?endpoint=http://h").error().message(),
            "cosmos: endpoint=http://h: must be https (http only to a loopback host)");

  ::setenv("AZURE_COSMOS_KEY", " a2V5\n", 1);
  EXPECT_EQ(*cosmos_account_key(), "key");
  const std::string missing = "cosmos: AZURE_COSMOS_KEY is not set (the account's base64 key)";
  for (const char* bad : {"a2V5!", "  "}) {
    ::setenv("AZURE_COSMOS_KEY", bad, 1);
    // One value is not base64 and the other is blank; both must read like a missing key.
    EXPECT_EQ(cosmos_account_key().error().message(), missing) << bad;
  }
  ::unsetenv("AZURE_COSMOS_KEY");
  EXPECT_EQ(cosmos_account_key().error().message(), missing);
  // A bad target is said before a missing key.
  EXPECT_EQ(open_cosmos_source("cosmos://acct").error().message(), "cosmos target: cosmos://acct" + usage);
  // The target is good here, so the key is the next thing found missing, before any request is
  // sent.
  EXPECT_EQ(open_cosmos_source("cosmos://acct/db").error().message(), missing);
}

TEST_F(CosmosTargets, TheMasterKeySignature) {
  EXPECT_EQ(rfc1123_date(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  // 951782400 falls on the leap day of 2000, a century year that does have one.
  EXPECT_EQ(rfc1123_date(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
  const std::string date = rfc1123_date(951782400);
  // The link stays as given, and the text ends in two line ends: one closes the date and one is
  // the empty line.
  EXPECT_EQ(cosmos_string_to_sign("GET", "colls", "dbs/db", date), "get\ncolls\ndbs/db\ntue, 29 feb 2000 00:00:00 gmt\n\n");
  // Known answers from Python's hmac: a short key, and a 100-byte one (hashed first).
  EXPECT_EQ(cosmos_authorization("key", "GET", "colls", "dbs/db", date).value(),
            "type%3Dmaster%26ver%3D1.0%26sig%3Dp%2FCcrQqnOUIRklJMRqq3KyEf4G%2B8wdqcfqmHzlFk5qU%3D");
  std::string long_key;
  // The bytes run from 0 to 99, so the key starts with a zero byte and must be handled by length,
  // not as a C string. At 100 bytes it is longer than SHA-256's 64-byte block.
  for (int i = 0; i < 100; ++i) long_key += static_cast<char>(i);
  const std::string header = cosmos_authorization(long_key, "GET", "colls", "dbs/db", date).value();
  EXPECT_EQ(header, "type%3Dmaster%26ver%3D1.0%26sig%3Ddd5sYN90P3%2BeiboI1ohM5MEiRaLyV4%2FcHt7NXeZO3wA%3D");
  // None of the characters that base64 or the token's own layout uses may remain unencoded.
  for (char c : {'+', '/', '=', '&'}) EXPECT_EQ(header.find(c), std::string::npos) << c;
}

// One request the fake saw.
struct Seen {
  // Method and path joined by a space, such as "GET /dbs/shop/colls".
  std::string line;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Reads the fake's log. The tests count on each read giving only the requests since the last one,
// so keep the result when more than one check needs it.
std::vector<Seen> seen_requests() {
  const std::string text = cosmos_server().log();
  auto log = read_json_strict(text);
  EXPECT_TRUE(log) << text;
  std::vector<Seen> seen;
  // EXPECT_TRUE does not stop the function, so this return keeps a log that failed to parse from
  // being dereferenced.
  if (!log) return seen;
  for (const Document& entry : log->as_array()) {
    Seen one;
    // The pointers are dereferenced unchecked: an entry must carry method, path, headers and body.
    one.line = std::string(document_at_pointer(entry, "/method")->as_string()) + " " +
               std::string(document_at_pointer(entry, "/path")->as_string());
    for (const Document& header : document_at_pointer(entry, "/headers")->as_array())
      one.headers.emplace_back(header.as_array()[0].as_string(), header.as_array()[1].as_string());
    one.body = std::string(document_at_pointer(entry, "/body")->as_string());
    seen.push_back(std::move(one));
  }
  return seen;
}

Lines request_lines() {
  Lines out;
  for (const Seen& seen : seen_requests()) out.push_back(seen.line);
  return out;
}

// Returns the first match, comparing names exactly as the log spells them; nullopt means the
// header was not sent.
std::optional<std::string> header_of(const Seen& seen, std::string_view name) {
  for (const auto& [key, value] : seen.headers)
    if (key == name) return value;
  return std::nullopt;
}

// Runs the source against the fake server. Each test starts from an empty scenario with a key the
// fake accepts, opens a database through the helpers, and must take every source error it provokes
// before it ends.
class CosmosSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(cosmos_server().port(), 0) << "the fake service needs .venv (made by scripts/test)";
    ::setenv("AZURE_COSMOS_KEY", testing::cosmos_fixture_key, 1);
    // A new scenario replaces the whole previous one, so page sizes and rules from an earlier test
    // do not linger.
    scenario("{}");
    (void)take_source_error();
  }
  void TearDown() override {
    ::unsetenv("AZURE_COSMOS_KEY");
    // An error still recorded here is one the test did not expect, or forgot to take, and fails
    // it.
    EXPECT_EQ(take_source_error(), std::nullopt);
  }
  // ASSERT_TRUE returns from this helper only; the calling test goes on after a failure.
  void scenario(const std::string& text) { ASSERT_TRUE(cosmos_server().set_up(text)); }
  std::string target(std::string_view database) {
    // The endpoint option sends requests to the fake, so "acct" never becomes part of a host name.
    return "cosmos://acct/" + std::string(database) + "?endpoint=" + cosmos_server().base();
  }
  // Opens the source and then drops the log, so that later checks do not count the collection
  // listing. Answers null on failure, which is why callers assert the pointer before using it.
  std::shared_ptr<const CosmosAdapter> open(std::string_view database = "shop") {
    auto opened = open_cosmos_source(target(database));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    (void)cosmos_server().log();
    return opened ? *opened : nullptr;
  }
  // An open that unexpectedly works gives "(opened)", so the comparison fails with readable text
  // and no error is read from a good result.
  std::string failure(std::string_view database = "shop") {
    auto opened = open_cosmos_source(target(database));
    return opened ? "(opened)" : opened.error().message();
  }
  static NodeId child(const CosmosAdapter& source, NodeId node, std::string_view label) {
    for (NodeId id : source.children(node))
      if (source.name(id) == label) return id;
    // The failure is recorded but the test continues with node 0, the root.
    ADD_FAILURE() << "no child " << label << " under " << source.node_path(node);
    return 0;
  }
  // Keeps the order of the ids, so comparing the lines also checks the sorting; an unlabelled node
  // shows as "(none)".
  static Lines labels(const CosmosAdapter& source, const std::vector<NodeId>& ids) {
    Lines out;
    for (NodeId id : ids) out.push_back(source.name(id).value_or("(none)"));
    return out;
  }
};

// Covers what opening sends, then how each kind of failure reads, then a listing of several pages.
TEST_F(CosmosSource, SignedRequestsAndTheirFailures) {
  auto source = open_cosmos_source(target("shop"));
  ASSERT_TRUE(source);
  const std::vector<Seen> listing = seen_requests();
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].line, "GET /dbs/shop/colls");
  // Opening lists the collections and no documents, hence the single request.
  Lines names;
  for (const auto& header : listing[0].headers)
    if (header.first == "authorization" || header.first.starts_with("x-ms-")) names.push_back(header.first);
  // Only the signing headers are compared, since the HTTP client may add its own.
  EXPECT_EQ(names, (Lines{"authorization", "x-ms-date", "x-ms-version"}));
  // Ids sort by bytes, so the capital "A" comes before the lower-case names.
  EXPECT_EQ(labels(**source, (*source)->children(0)), (Lines{"Archive", "customers", "orders"}));

  // The service's refusal, its message; the key in no text.
  ::setenv("AZURE_COSMOS_KEY", "d3Jvbmc=", 1);
  // The variable is read again at each open, so changing it is enough to have the next request
  // signed with another key.
  EXPECT_EQ(failure(), "cosmos: GET dbs/shop/colls: 401: The input authorization token can't serve the request");
  ::setenv("AZURE_COSMOS_KEY", testing::cosmos_fixture_key, 1);
  // Each rule makes the fake misbehave on one path. In the Latin-1 body seven ASCII bytes come
  // before the accented letter, which puts the bad byte at offset 7.
  const struct {
    const char* rule;
    const char* message;
  } cases[] = {
      {R"({"path": "/dbs/shop/colls", "status": 503, "body": "<html>busy</html>"})", "cosmos: GET dbs/shop/colls: 503: <html>busy</html>"},
      {R"({"path": "/dbs/shop/colls", "latin1": "{\"a\": \"\u00e9\"}"})",
       "cosmos: GET dbs/shop/colls: reading: the response body is not UTF-8 at byte 7"},
      {R"({"path": "/dbs/shop/colls", "page": 2, "repeat": true})",
       "cosmos: the service repeated its continuation"},
  };
  for (const auto& c : cases) {
    // One collection per page guarantees the second page that the repeat rule needs.
    scenario(std::string(R"({"page_size": 1, "rules": [)") + c.rule + "]}");
    EXPECT_EQ(failure(), c.message) << c.rule;
  }
  scenario(R"({"rules": [{"path": "/dbs/shop/colls", "raw": "<html>"}]})");
  const std::string html = failure();
  // Only the start is compared, because the rest is the JSON parser's own wording.
  EXPECT_TRUE(html.starts_with("cosmos: GET dbs/shop/colls: parsing: ")) << html;
  // Every page of collections.
  scenario(R"({"page_size": 1})");
  auto paged = open();
  ASSERT_TRUE(paged);
  // At one collection a page, a source that stopped after the first answer would show 1 here and
  // not 3.
  EXPECT_EQ(paged->children(0).size(), 3u);
}

// Shows that an existing member is replaced where it stands, a missing one is added last, and an
// array comes back as it was.
TEST_F(CosmosSource, TheContinuationMember) {
  auto object = read_json_strict(R"({"a": 1, "__continuation": "old", "b": 2})");
  EXPECT_EQ(document_compact_json(with_continuation(std::move(*object), "k1")), R"({"a":1,"__continuation":"k1","b":2})");
  auto plain = read_json_strict(R"({"a": 1})");
  EXPECT_EQ(document_compact_json(with_continuation(std::move(*plain), "k1")), R"({"a":1,"__continuation":"k1"})");
  auto array = read_json_strict("[1]");
  EXPECT_EQ(document_compact_json(with_continuation(std::move(*array), "k1")), "[1]");
}

TEST_F(CosmosSource, DocumentsAndMembers) {
  scenario(R"({"page_size": 2})");
  auto blog = open("blog");
  ASSERT_TRUE(blog);
  // Sorted by id bytes; no id sorts as the empty text; a number id is none.
  const NodeId order = child(*blog, 0, "order");
  EXPECT_EQ(labels(*blog, blog->children(order)), (Lines{"", "", "B", "a", "b"}));
  // Five documents at two a page take three requests, all made by the first ask for children.
  EXPECT_EQ(request_lines(), (Lines{"GET /dbs/blog/colls/order/docs", "GET /dbs/blog/colls/order/docs",
                                    "GET /dbs/blog/colls/order/docs"}));
  // A collection id from the service is one encoded segment; the link signs it as it stands.
  const NodeId odd = child(*blog, 0, "x/../y");
  EXPECT_EQ(labels(*blog, blog->children(odd)), Lines{"d1"});
  // Unencoded, the slashes would split the id into segments and ".." could lead to another path;
  // as "%2F" they stay inside one.
  EXPECT_EQ(request_lines(), Lines{"GET /dbs/blog/colls/x%2F..%2Fy/docs"});

  auto shop = open();
  ASSERT_TRUE(shop);
  const NodeId orders = child(*shop, 0, "orders");
  const NodeId o1 = child(*shop, orders, "o1");
  // Members keep the document's order and are not sorted; the service's "_" members are left out.
  EXPECT_EQ(labels(*shop, shop->children(o1)), (Lines{"id", "total", "customer_id", "address", "tags", "a/b", "big", "none"}));
  EXPECT_EQ(shop->traits(orders), Lines{"container"});
  EXPECT_EQ(shop->traits(o1), Lines{"document"});
  EXPECT_TRUE(shop->traits(child(*shop, o1, "total")).empty());
  // "a~1b" is the JSON Pointer spelling of "a/b". An object such as "address" has no value of its
  // own, a null member does have one, and "_rid" is not reachable as a property.
  const std::pair<const char*, const char*> properties[] = {
      {"total", "float 12.5"}, {"address/city", "Oslo"}, {"tags/0", "a"},     {"a~1b", "3"},
      {"address", "(none)"},   {"_rid", "(none)"},       {"_x", "(none)"},    {"none", "(null)"},
      {"missing", "(none)"},
  };
  for (const auto& [name, expected] : properties) EXPECT_EQ(shown(shop->property(o1, name)), expected) << name;
  EXPECT_EQ(shown(shop->metadata(o1, "ts")), "1700000000");
  EXPECT_EQ(shown(shop->metadata(o1, "rid")), "r1");
  EXPECT_EQ(shown(shop->metadata(o1, "etag")), "\"e1\"");
  // The system members belong to documents, so a collection answers none.
  EXPECT_EQ(shown(shop->metadata(orders, "ts")), "(none)");
  const NodeId address = child(*shop, o1, "address");
  // Only the top level of a document hides "_" names; a nested "_x" is ordinary data.
  EXPECT_EQ(labels(*shop, shop->children(address)), (Lines{"city", "_x"}));
  EXPECT_EQ(shown(shop->property(address, "_x")), "1");
  const NodeId tags = child(*shop, o1, "tags");
  const std::vector<NodeId> elements = shop->children(tags);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(shop->name(elements[0]), std::nullopt);
  EXPECT_EQ(shop->reference_label(elements[0]), "tags");
  // An element has no label to add, so its path is that of its array.
  EXPECT_EQ(shop->node_path(elements[0]), shop->node_path(tags));
  EXPECT_EQ(shown(shop->property(tags, "0")), "a");
  // The number is about 2^64, past what a signed 64-bit integer holds, so it is expected as a
  // float.
  EXPECT_EQ(shown(shop->default_value(child(*shop, o1, "big"))), "float 1.8446744073709552e+19");
  EXPECT_EQ(shown(shop->default_value(child(*shop, o1, "none"))), "(null)");
  EXPECT_EQ(shown(shop->default_value(o1)), "(none)");
  // A document refers by its collection's name, not by its own id.
  EXPECT_EQ(shop->reference_label(o1), "orders");
}

TEST_F(CosmosSource, LookupsByIdQuery) {
  auto blog = open("blog");
  ASSERT_TRUE(blog);
  const NodeId posts = child(*blog, 0, "posts");
  // Asking for the children here makes the listing request now, so the counts below hold only id
  // queries.
  const std::vector<NodeId> listed = blog->children(posts);
  (void)seen_requests();
  // u1 is in authors: one query; u2 only in author: two, in that order.
  const std::optional<NodeId> u1 = blog->resolve(listed[0], "author_id", std::nullopt);
  ASSERT_TRUE(u1);
  EXPECT_EQ(blog->parent(*u1), std::nullopt);
  EXPECT_EQ(blog->name(*u1), "u1");
  EXPECT_EQ(blog->traits(*u1), Lines{"document"});
  // The node is appended without a parent, so its path starts at its own id and does not name the
  // collection.
  EXPECT_EQ(blog->node_path(*u1), "/u1");
  const std::vector<Seen> query = seen_requests();
  ASSERT_EQ(query.size(), 1u);
  EXPECT_EQ(query[0].line, "POST /dbs/blog/colls/authors/docs");
  EXPECT_EQ(query[0].body, R"({"query":"SELECT * FROM c WHERE c.id = @v","parameters":[{"name":"@v","value":"u1"}]})");
  Lines extra;
  for (const auto& [name, value] : query[0].headers)
    if (name.starts_with("x-ms-documentdb") || name == "content-type") extra.push_back(name + ": " + value);
  // These headers mark the POST as a query across partitions; without them it would not be read as
  // one.
  EXPECT_EQ(extra, (Lines{"x-ms-documentdb-isquery: true", "content-type: application/query+json",
                          "x-ms-documentdb-query-enablecrosspartition: true"}));
  EXPECT_EQ(blog->node_path(*blog->resolve(listed[1], "author_id", std::nullopt)), "/u2");
  EXPECT_EQ(request_lines(), (Lines{"POST /dbs/blog/colls/authors/docs", "POST /dbs/blog/colls/author/docs"}));
  // A quote and a backslash stay one JSON string parameter.
  EXPECT_EQ(blog->name(*blog->resolve(listed[2], "author_id", std::nullopt)), "o\"\\x");
  EXPECT_EQ(seen_requests().at(0).body,
            R"({"query":"SELECT * FROM c WHERE c.id = @v","parameters":[{"name":"@v","value":"o\"\\x"}]})");
  // A label naming no collection, an object value: none, no request.
  EXPECT_EQ(blog->resolve(listed[0], "author_id", "people"), std::nullopt);
  EXPECT_EQ(blog->resolve(listed[0], "meta", std::nullopt), std::nullopt);
  EXPECT_TRUE(request_lines().empty());
  // A failing query is recorded and the next candidate asked.
  scenario(R"({"rules": [{"path": "/dbs/blog/colls/authors/docs", "status": 500}]})");
  // u2 lives in "author", so the lookup still succeeds although "authors" failed first.
  EXPECT_EQ(blog->resolve(listed[1], "author_id", std::nullopt).has_value(), true);
  // A lookup that succeeds can still leave an error behind. The text nests two contexts: the
  // collection asked, then the request that failed.
  EXPECT_EQ(take_source_error(), "cosmos: looking up in collection authors: cosmos: POST dbs/blog/colls/authors/docs: 500: failed");
}

// One source is asked three times for the same children: two asks fail on the second page and the
// third succeeds.
TEST_F(CosmosSource, FailedListingsAreRecordedAndReadAgain) {
  auto shop = open();
  ASSERT_TRUE(shop);
  const NodeId orders = child(*shop, 0, "orders");
  scenario(R"({"page_size": 1, "rules": [{"path": "/dbs/shop/colls/orders/docs", "page": 2, "status": 500}]})");
  // The first page did arrive, but a partial list must not be shown as if it were complete.
  EXPECT_TRUE(shop->children(orders).empty());
  EXPECT_EQ(take_source_error(),
            "cosmos: listing collection orders: cosmos: GET dbs/shop/colls/orders/docs: 500: failed");
  scenario(R"({"page_size": 1, "rules": [{"path": "/dbs/shop/colls/orders/docs", "page": 2, "repeat": true}]})");
  EXPECT_TRUE(shop->children(orders).empty());
  EXPECT_EQ(take_source_error(), "cosmos: listing collection orders: cosmos: the service repeated its continuation");
  scenario(R"({"page_size": 1})");
  (void)seen_requests();
  // The earlier failures were not kept as an empty list, so both documents appear once the fake
  // behaves.
  EXPECT_EQ(labels(*shop, shop->children(orders)), (Lines{"o1", "o2"}));
  const std::vector<Seen> pages = seen_requests();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(header_of(pages[0], "x-ms-continuation"), std::nullopt);
  // The second request sends back the token that came with the first answer.
  EXPECT_EQ(header_of(pages[1], "x-ms-continuation"), "k1");
}

// Every listed collection and document is charged its slot beside its bytes:
// a million empty ones in a small body pass a bound that counts the body
// alone, and are refused one slot short.
TEST_F(CosmosSource, EmptyElementsChargedTheirSlot) {
  auto shop = open();
  ASSERT_TRUE(shop);
  const NodeId orders = child(*shop, 0, "orders");
  // The limit is a global that every test shares, so it is put back at the end; the checks between
  // are EXPECTs, which do not leave the test early.
  const std::uint64_t saved = cosmos_listing_limit;
  const std::uint64_t n = 1000000;
  // n objects of 2 bytes with n - 1 commas make 3n - 1 bytes, and the wrapper adds 16, giving 3n +
  // 15. With 128 per element the total for a million is 131000015.
  const std::uint64_t all = 3 * n + 15 + n * cosmos_element_slot;  // {"Documents":[{},…]}
  scenario(R"({"rules": [{"path": "/dbs/shop/colls/orders/docs", "empties": 1000000}]})");
  cosmos_listing_limit = all - 1;
  EXPECT_TRUE(shop->children(orders).empty());
  EXPECT_EQ(take_source_error(),
            "cosmos: listing collection orders: cosmos: the listing exceeds " + std::to_string(all - 1) + " bytes");
  // A listing that exactly meets the limit passes; only one above it is refused.
  cosmos_listing_limit = all;
  EXPECT_EQ(shop->children(orders).size(), n);
  cosmos_listing_limit = saved;
}

// Runs whole queries through the engine, covering child steps, properties and references together.
TEST_F(CosmosSource, QueriesWalkTheDatabase) {
  auto shop = open();
  ASSERT_TRUE(shop);
  auto run = [&](const std::string& text) {
    return testing::query_lines(*shop, text, [&](NodeId node) { return cosmos_node_path(*shop, node); });
  };
  EXPECT_EQ(run("/*"), (Lines{"/Archive", "/customers", "/orders"}));
  EXPECT_EQ(run("/orders/o1::total"), Lines{"12.5"});
  // The quoted name is a JSON Pointer into the document, so one property step reaches a nested
  // member.
  EXPECT_EQ(run("/orders/o1::\"address/city\""), Lines{"Oslo"});
  // The arrow follows the value into "customers"; the result shows as "/c7" because a resolved
  // document has no parent.
  EXPECT_EQ(run("/orders/o1::customer_id-->"), Lines{"/c7"});
}

}  // namespace
}  // namespace nilvo
