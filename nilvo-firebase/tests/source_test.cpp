// The Firebase source against the loopback fake (server/firebase_server.py):
// the shallow reads it sends, the key order, the operations over the tree,
// refused locations, declared references, and the failures it records.

#include "nilvo-firebase/src/adapter/adapter.hpp"
#include "nilvo-firebase/src/fetch/fetch.hpp"
#include "nilvo-firebase/tests/server/firebase_server.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/query_lines.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::firebase_server;
using Lines = std::vector<std::string>;

Lines requests() {
  const std::string line = firebase_server().log();
  auto log = read_json_strict(line);
  EXPECT_TRUE(log) << line;
  Lines out;
  if (log)
    for (const Document& entry : log->as_array()) out.emplace_back(entry.as_string());
  return out;
}

std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  switch (value->tag()) {
    case ValueTag::Null: return "(null)";
    case ValueTag::Integer: return "int " + out;
    case ValueTag::Float: return "float " + out;
    default: return out;
  }
}

const char* const query = "shallow=true&auth=s3cret";

class FirebaseSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(firebase_server().port(), 0) << "the fake service needs .venv (made by scripts/test)";
    previous_ = replace_firebase_scheme("http://");
    scenario(R"({"query": "auth=s3cret"})");
    (void)take_source_error();
  }
  void TearDown() override {
    replace_firebase_scheme(previous_);
    EXPECT_EQ(take_source_error(), std::nullopt);
  }
  void scenario(const std::string& text) { ASSERT_TRUE(firebase_server().set_up(text)); }
  std::string target(const std::string& rest = "/shop?auth=s3cret") {
    return "firebase://127.0.0.1:" + std::to_string(firebase_server().port()) + rest;
  }
  std::shared_ptr<const FirebaseAdapter> open(const std::string& refs = "") {
    FirebaseRefs map;
    if (!refs.empty()) map = *parse_firebase_refs(refs);
    auto opened = open_firebase_source_with_refs(target(), std::move(map));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    (void)requests();
    return opened ? *opened : nullptr;
  }
  static NodeId at(const FirebaseAdapter& source, std::initializer_list<std::string_view> labels) {
    NodeId node = 0;
    for (std::string_view label : labels) {
      const std::vector<NodeId> found = source.children_named(node, label);
      if (found.size() != 1) {
        ADD_FAILURE() << "no child " << label << " under " << source.node_path(node);
        return 0;
      }
      node = found[0];
    }
    return node;
  }
  static Lines labels(const FirebaseAdapter& source, const std::vector<NodeId>& ids) {
    Lines out;
    for (NodeId id : ids) out.push_back(source.name(id).value_or("(none)"));
    return out;
  }

 private:
  std::string previous_;
};

TEST_F(FirebaseSource, TargetsAndTheRootRead) {
  const std::string host = "127.0.0.1:" + std::to_string(firebase_server().port());
  for (const char* rest : {"/shop/users/", "/shop/users", "/shop/users///"}) {
    auto parsed = parse_firebase_target("firebase://" + host + rest);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->base_url, "http://" + host + "/shop/users");
  }
  EXPECT_EQ(parse_firebase_target("firebase://h/x?print=pretty&timeout=5s")->query, "print=pretty&timeout=5s");
  EXPECT_EQ(firebase_request_url("http://h/x", "", "print=pretty&timeout=5s"), "http://h/x.json?shallow=true&print=pretty&timeout=5s");
  EXPECT_EQ(firebase_request_url("http://h/x", "a/b", ""), "http://h/x/a/b.json?shallow=true");
  EXPECT_EQ(parse_firebase_target("firebase://h/x?")->query, "");
  const std::string expected = " (expected firebase://HOST/BASE/PATH[?QUERY])";
  const std::pair<const char*, const char*> bad[] = {
      {"firebase://", "firebase://"},
      {"firebase://?print=pretty", "firebase://?\u2026"},
      {"firebase:/h/x?auth=s3cret", "firebase:/h/x?\u2026"},
  };
  for (const auto& [text, shown_as] : bad) {
    auto parsed = parse_firebase_target(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message(), "firebase target: " + std::string(shown_as) + expected);
  }

  // The root read once at open, the user's query after "shallow=true&".
  auto source = open_firebase_source(target("/shop/users?auth=s3cret"));
  ASSERT_TRUE(source);
  EXPECT_EQ(requests(), Lines{"/shop/users.json?" + std::string(query)});
  EXPECT_EQ(labels(**source, (*source)->children(0)), (Lines{"alice", "bob"}));
  EXPECT_TRUE(requests().empty());

  // A root that refuses its listing opens; one that is missing does not.
  scenario(R"({"query": "auth=s3cret", "denied": ["shop"], "status": {"gone": 404}, "raw": {"html": "<p>"}})");
  auto denied = open_firebase_source(target());
  ASSERT_TRUE(denied);
  EXPECT_EQ((*denied)->content_kind(0), FirebaseContent::Kind::Denied);
  auto gone = open_firebase_source(target("/gone?auth=s3cret"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "firebase: probing the database root: status code 404");
  auto html = open_firebase_source(target("/html?auth=s3cret"));
  ASSERT_FALSE(html);
  EXPECT_TRUE(html.error().message().starts_with("firebase: probing the database root: decoding response: "
                                                 "Failed to read JSON: "))
      << html.error().message();
  // Nothing listens: the client's text, without the query.
  auto refused = open_firebase_source("firebase://127.0.0.1:1/x?auth=s3cret");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("firebase: probing the database root: ")) << refused.error().message();
  EXPECT_EQ(refused.error().message().find("s3cret"), std::string::npos);
}

TEST_F(FirebaseSource, TheEmulatorServesEveryDatabaseByItsNamespace) {
  const std::string port = std::to_string(firebase_server().port());
  scenario(R"({"query": "ns=shop-db&auth=s3cret"})");
  ::setenv("FIREBASE_DATABASE_EMULATOR_HOST", ("127.0.0.1:" + port).c_str(), 1);
  auto parsed = parse_firebase_target("firebase://shop-db.europe-west1.firebasedatabase.app/shop/?auth=s3cret");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->base_url, "http://127.0.0.1:" + port + "/shop");
  EXPECT_EQ(parsed->query, "ns=shop-db&auth=s3cret");
  auto source = open_firebase_source("firebase://shop-db.firebaseio.com/shop/users?auth=s3cret");
  ASSERT_TRUE(source) << source.error().message();
  EXPECT_EQ(requests(), Lines{"/shop/users.json?shallow=true&ns=shop-db&auth=s3cret"});
  EXPECT_EQ(labels(**source, (*source)->children(0)), (Lines{"alice", "bob"}));
  EXPECT_EQ(parse_firebase_target("firebase://db:443/x")->query, "ns=db");
  ::setenv("FIREBASE_DATABASE_EMULATOR_HOST", "example.com:9000", 1);
  auto remote = open_firebase_source("firebase://shop-db.firebaseio.com/shop/users?auth=s3cret");
  ::unsetenv("FIREBASE_DATABASE_EMULATOR_HOST");
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error().message(),
            "firebase: FIREBASE_DATABASE_EMULATOR_HOST=example.com:9000: must be HOST:PORT of a loopback host");
  EXPECT_TRUE(requests().empty());
}

TEST_F(FirebaseSource, ShallowReadsKeyOrderAndValues) {
  auto source = open();
  ASSERT_TRUE(source);
  const NodeId users = at(*source, {"users"});
  const NodeId alice = at(*source, {"users", "alice"});
  (void)requests();
  EXPECT_EQ(labels(*source, source->children(alice)), (Lines{"age", "motto", "name"}));
  EXPECT_EQ(requests(), Lines{"/shop/users/alice.json?" + std::string(query)});
  EXPECT_EQ(source->children(alice).size(), 3u);
  EXPECT_TRUE(requests().empty());
  (void)users;

  const std::pair<const char*, Lines> orders[] = {
      {"order", {"-1", "9", "10", "a", "b"}},
      {"same", {"7", "07", "+7"}},
      {"odd", {"2", "", " 1", "-", "1.5", "1e3", "9223372036854775808"}},
      {"list", {"0", "1", "2"}},
  };
  for (const auto& [name, expected] : orders) EXPECT_EQ(labels(*source, source->children(at(*source, {name}))), expected) << name;

  const NodeId values = at(*source, {"values"});
  const std::pair<const char*, const char*> scalars[] = {
      {"big", "float 1.8446744073709552e+19"}, {"neg", "int -5"}, {"half", "float 2.5"}, {"text", "t"}, {"none", "(null)"},
  };
  for (const auto& [name, expected] : scalars)
    EXPECT_EQ(shown(source->default_value(at(*source, {"values", name}))), expected) << name;
  EXPECT_EQ(shown(source->property(values, "neg")), "int -5");
  EXPECT_EQ(shown(source->property(values, "none")), "(none)");

  // Keys are one encoded segment each: nothing in them moves the request.
  (void)requests();
  const NodeId keys = at(*source, {"keys"});
  for (NodeId key : source->children(keys)) (void)source->default_value(key);
  EXPECT_EQ(requests(), (Lines{"/shop/keys.json?" + std::string(query), "/shop/keys/a%20b%3Fc%23.json?" + std::string(query),
                               "/shop/keys/x%2F..%2F..%2Fy.json?" + std::string(query)}));
  EXPECT_EQ(shown(source->property(keys, "x/../../y")), "slashed");
  EXPECT_EQ(source->node_path(at(*source, {"keys", "a b?c#"})), "/keys/a b?c#");
}

TEST_F(FirebaseSource, Operations) {
  auto source = open();
  ASSERT_TRUE(source);
  EXPECT_EQ(source->name(0), std::nullopt);
  EXPECT_EQ(source->parent(0), std::nullopt);
  EXPECT_EQ(source->reference_label(0), std::nullopt);
  EXPECT_FALSE(source->name_is(0, ""));
  const NodeId users = at(*source, {"users"});
  const NodeId alice = at(*source, {"users", "alice"});
  EXPECT_EQ(shown(source->property(alice, "age")), "int 31");
  EXPECT_EQ(source->traits(alice), Lines{"object"});
  EXPECT_EQ(source->traits(at(*source, {"users", "alice", "age"})), Lines{"number"});
  EXPECT_EQ(source->traits(at(*source, {"users", "alice", "name"})), Lines{"string"});
  EXPECT_EQ(source->traits(at(*source, {"values", "none"})), Lines{"null"});
  EXPECT_EQ(source->traits(at(*source, {"posts", "p2", "flag"})), Lines{"boolean"});
  EXPECT_EQ(shown(source->default_value(alice)), "(none)");
  EXPECT_EQ(shown(source->default_value(at(*source, {"users", "alice", "name"}))), "Alice");
  EXPECT_EQ(source->reference_label(alice), "users");
  EXPECT_EQ(source->reference_label(users), std::nullopt);
  EXPECT_EQ(shown(source->metadata(at(*source, {"users", "alice", "motto"}), "length")), "int 5");
  EXPECT_EQ(shown(source->metadata(alice, "length")), "int 3");
  EXPECT_EQ(shown(source->metadata(at(*source, {"users", "alice", "age"}), "length")), "(none)");
  EXPECT_EQ(shown(source->metadata(alice, "type")), "object");
  EXPECT_EQ(shown(source->metadata(alice, "path")), "/users/alice");
  EXPECT_EQ(shown(source->metadata(0, "path")), "/");
  EXPECT_EQ(shown(source->metadata(alice, "size")), "(none)");
  EXPECT_TRUE(source->children_named(alice, "missing").empty());

  // A location that refuses its listing answers named members read directly.
  scenario(R"({"query": "auth=s3cret", "denied": ["shop/vault"]})");
  const NodeId vault = source->children_named(0, "vault").at(0);
  EXPECT_TRUE(source->children(vault).empty());
  EXPECT_EQ(source->traits(vault), Lines{"object"});
  EXPECT_EQ(shown(source->default_value(vault)), "(none)");
  (void)requests();
  EXPECT_EQ(labels(*source, source->children_named(vault, "inside")), Lines{"inside"});
  EXPECT_TRUE(source->children_named(vault, "nothing").empty());
  EXPECT_EQ(shown(source->property(vault, "plain")), "int 2");
  EXPECT_EQ(requests(), (Lines{"/shop/vault/inside.json?" + std::string(query), "/shop/vault/nothing.json?" + std::string(query),
                               "/shop/vault/plain.json?" + std::string(query)}));
}

const std::string refs = R"({"refs": {"author": "users", "tags/*": "tags", "score": "numbers", "flag": "numbers"}})";

Lines link_lines(const FirebaseAdapter& source, NodeId node) {
  Lines out;
  for (const Link& link : source.links(node)) out.push_back(link.label + " " + source.node_path(link.node));
  return out;
}

TEST_F(FirebaseSource, DeclaredReferences) {
  auto parsed = parse_firebase_refs(refs);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 4u);
  EXPECT_EQ(parsed->at("tags/*"), "tags");
  auto source = open(refs);
  ASSERT_TRUE(source);
  const NodeId p1 = at(*source, {"posts", "p1"});
  const NodeId p2 = at(*source, {"posts", "p2"});
  // In field order; the list field in its members' key order, blue then red,
  // green (no such tag) left out.
  EXPECT_EQ(link_lines(*source, p1), (Lines{"author /users/alice", "tags /tags/blue", "tags /tags/red"}));
  // carol is no user; 7 and true are members of numbers.
  EXPECT_EQ(link_lines(*source, p2), (Lines{"flag /numbers/true", "score /numbers/7"}));

  EXPECT_EQ(source->node_path(*source->resolve(p1, "author", std::nullopt)), "/users/alice");
  EXPECT_EQ(source->node_path(*source->resolve(p1, "author", "people")), "/people/alice");
  EXPECT_EQ(source->resolve(p2, "author", std::nullopt), std::nullopt);
  EXPECT_EQ(source->resolve(p1, "tags", std::nullopt), std::nullopt);
  (void)requests();
  EXPECT_EQ(source->resolve(p1, "title", std::nullopt), std::nullopt);
  // Every node was read once: asking again sends nothing.
  EXPECT_EQ(link_lines(*source, p1).size(), 3u);
  EXPECT_TRUE(requests().empty());
  // A reference value cannot leave its container.
  scenario(R"({"query": "auth=s3cret", "tree": {"shop": {"posts": {"p": {"author": "x/../../y"}}}}})");
  auto other = open(refs);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->resolve(at(*other, {"posts", "p"}), "author", std::nullopt), std::nullopt);
  EXPECT_EQ(requests(), (Lines{"/shop/posts.json?" + std::string(query), "/shop/posts/p/author.json?" + std::string(query),
                               "/shop/users/x%2F..%2F..%2Fy.json?" + std::string(query)}));
}

TEST_F(FirebaseSource, RefsDocuments) {
  const std::pair<const char*, const char*> bad[] = {
      {R"({"refs": {"author": 3}})", "refs document: 'author' target must be a string"},
      {R"({"links": {}})", "refs document: expected {\"refs\": {\"field\": \"container\"}}"},
      {R"([1])", "refs document: expected {\"refs\": {\"field\": \"container\"}}"},
      {R"({"refs": []})", "refs document: expected {\"refs\": {\"field\": \"container\"}}"},
  };
  for (const auto& [text, message] : bad) EXPECT_EQ(parse_firebase_refs(text).error(), message) << text;
  const std::string invalid = parse_firebase_refs("{x").error();
  EXPECT_TRUE(invalid.starts_with("refs document: ") && invalid.ends_with(" at line 1 column 2")) << invalid;
}

TEST_F(FirebaseSource, FailedReadsAreRecordedAndAskedAgain) {
  auto source = open();
  ASSERT_TRUE(source);
  scenario(R"({"query": "auth=s3cret", "status": {"shop/users": 500}})");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(source->children_named(0, "users").size() == 1);
  const NodeId users = source->children_named(0, "users").at(0);
  EXPECT_TRUE(source->children(users).empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  const std::optional<std::string> recorded = take_source_error();
  EXPECT_EQ(recorded, "firebase: fetching /users: status code 500");
  scenario(R"({"query": "auth=s3cret"})");
  EXPECT_EQ(labels(*source, source->children(users)), (Lines{"alice", "bob"}));
}

Lines run(const FirebaseAdapter& source, const std::string& text) {
  return testing::query_lines(source, text, [&](NodeId node) { return firebase_node_path(source, node); });
}

TEST_F(FirebaseSource, QueriesWalkTheLocation) {
  auto source = open(refs);
  ASSERT_TRUE(source);
  EXPECT_EQ(run(*source, "/users/*::age"), (Lines{"31", "40"}));
  EXPECT_EQ(run(*source, "/users/alice::age"), Lines{"31"});
  EXPECT_EQ(run(*source, "/posts/p1::author-->"), Lines{"/users/alice"});
  EXPECT_EQ(run(*source, "/users/alice::::length"), Lines{"3"});
  EXPECT_EQ(run(*source, "/users/alice/name::::type"), Lines{"string"});
}

// A server whose every read answers one more member: read down to the depth
// bound below the mount and no further, one request a level.
TEST_F(FirebaseSource, ATreeWithoutABottomStopsAtTheDepthBound) {
  EXPECT_EQ(firebase_depth_bound, 1000u);
  const std::size_t saved = firebase_depth_bound;
  firebase_depth_bound = 70;
  scenario(R"({"bottomless": true})");
  auto opened = open_firebase_source_with_refs(target("/x"), {});
  ASSERT_TRUE(opened) << opened.error().message();
  const auto& source = *opened;
  (void)requests();
  NodeId node = 0;
  std::size_t levels = 0;
  for (; levels < 100; ++levels) {
    const std::vector<NodeId> below = source->children(node);
    if (below.empty()) break;
    ASSERT_EQ(below.size(), 1u);
    node = below.front();
  }
  firebase_depth_bound = saved;
  EXPECT_EQ(levels, 70u);
  const auto error = take_source_error();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("firebase: /a/a/")) << *error;
  EXPECT_TRUE(error->ends_with("/a…: deeper than 70 levels")) << *error;
  EXPECT_EQ(requests().size(), 69u);  // the mount's own read came with the open
}

}  // namespace
}  // namespace nilvo
