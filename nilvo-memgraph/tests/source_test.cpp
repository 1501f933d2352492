// The Memgraph source against the loopback Bolt fake (server/bolt_fake.py):
// the tree, the statements it costs, failures, the PackStream bounds and TLS.

#include "nilvo-memgraph/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

struct Fake {
  testing::LoopbackChild child{"nilvo-memgraph/tests/server/bolt_fake.py"};
  int tls_port = 0;
  int hang_port = 0;
  std::string directory;
  Fake() {
    std::istringstream second(child.read_line());
    second >> tls_port >> hang_port >> directory;
  }
};

Fake& fake() {
  static Fake running;
  return running;
}

std::string target(std::string_view options = "?key=name", std::string_view credentials = "u:p@") {
  return "memgraph://" + std::string(credentials) + "127.0.0.1:" + std::to_string(fake().child.port()) +
         std::string(options);
}

// The statements the fake received since the last call (a JSON list, one line).
std::string statements() {
  fake().child.write_line("log");
  return fake().child.read_line();
}

std::size_t count_of(const std::string& text, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

std::shared_ptr<const MemgraphAdapter> opened(const std::string& at) {
  auto source = MemgraphAdapter::open(at);
  EXPECT_TRUE(source) << (source ? "" : source.error().message());
  return source ? *source : nullptr;
}

NodeId label_node(const MemgraphAdapter& source, std::string_view label) {
  for (NodeId id : source.children(0))
    if (source.name(id) == label) return id;
  ADD_FAILURE() << "no label " << label;
  return 0;
}

NodeId member(const MemgraphAdapter& source, std::string_view label, std::string_view name) {
  for (NodeId id : source.children(label_node(source, label)))
    if (source.name(id) == name) return id;
  ADD_FAILURE() << "no node " << name;
  return 0;
}

std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  return out;
}

class MemgraphSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(fake().child.port(), 0) << "the Bolt fake did not start";
    (void)statements();
    (void)take_source_error();
  }
  void TearDown() override { EXPECT_EQ(take_source_error(), std::nullopt); }
};

TEST_F(MemgraphSource, TreeOfLabelsNodesAndProperties) {
  auto source = opened(target());
  ASSERT_TRUE(source);
  std::vector<std::string> labels;
  for (NodeId id : source->children(0)) labels.push_back(*source->name(id));
  EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "Movie", "Person"}));
  const NodeId person = label_node(*source, "Person");
  std::vector<std::string> paths;
  for (NodeId id : source->children(person)) paths.push_back(source->node_path(id));
  // Ordered by name, a node without one last and named by its id.
  EXPECT_EQ(paths, (std::vector<std::string>{"/Person/Ada", "/Person/Bob", "/Person/-5"}));
  (void)source->children(person);
  EXPECT_EQ(count_of(statements(), "RETURN m ORDER BY m.`name`"), 1u);

  const NodeId ab = member(*source, "A", "ab");
  EXPECT_EQ(member(*source, "B", "ab"), ab);
  EXPECT_EQ(source->parent(ab), label_node(*source, "A"));
  EXPECT_EQ(source->reference_label(ab), "A");
  EXPECT_EQ(source->traits(ab), (std::vector<std::string>{"A", "B"}));

  const NodeId ada = member(*source, "Person", "Ada");
  const std::pair<std::string_view, std::string> properties[] = {
      {"born", "1815-12-10"},
      {"met", "2024-03-01T10:00:00+01:00"},
      {"wait", "2629800, 0"},
      {"ratio", "2"},
      {"none", "(none)"},
      {"missing", "(none)"},
  };
  for (const auto& [name, expected] : properties) EXPECT_EQ(shown(source->property(ada, name)), expected) << name;
  EXPECT_EQ(shown(source->property(member(*source, "Person", "Bob"), "at")), "12:00:00.500");
  EXPECT_EQ(shown(source->property(member(*source, "Movie", "Film"), "where")),
            "{\"sr_id\":9157,\"x\":1.0,\"y\":2.5,\"z\":3.0}");
  EXPECT_EQ(shown(source->metadata(ada, "id")), "1");
  EXPECT_EQ(shown(source->metadata(ada, "labels")), "Person");
  EXPECT_EQ(shown(source->metadata(0, "labels")), "A, B, Movie, Person");
  EXPECT_EQ(shown(source->property(0, "name")), "(none)");
  EXPECT_EQ(shown(source->property(person, "name")), "(none)");
  EXPECT_EQ(shown(source->metadata(person, "id")), "(none)");
  EXPECT_EQ(shown(source->metadata(person, "labels")), "(none)");
  (void)statements();
  EXPECT_EQ(shown(source->metadata(person, "n-rows")), "3");
  EXPECT_EQ(shown(source->metadata(person, "n-rows")), "3");
  EXPECT_EQ(count_of(statements(), "count(m)"), 2u);
}

TEST_F(MemgraphSource, RelationshipsResolveAndOneIdPerNode) {
  auto source = opened(target());
  ASSERT_TRUE(source);
  const NodeId ada = member(*source, "Person", "Ada");
  const NodeId bob = member(*source, "Person", "Bob");
  const NodeId film = member(*source, "Movie", "Film");
  (void)statements();
  const std::vector<Link> out = source->links(ada);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].label, "ACTED_IN");
  EXPECT_EQ(out[0].node, film);
  EXPECT_EQ(out[1].label, "KNOWS");
  EXPECT_EQ(out[1].node, bob);
  (void)source->links(ada);
  EXPECT_EQ(count_of(statements(), "-[r]->"), 1u);
  EXPECT_EQ(shown(source->link_property(ada, "KNOWS", bob, "since")), "2020");
  EXPECT_EQ(shown(source->link_property(ada, "ACTED_IN", film, "role")), "lead");
  // No such relationship: answered after the one read of Bob's outgoing relationships.
  EXPECT_EQ(shown(source->link_property(bob, "ACTED_IN", film, "role")), "(none)");
  EXPECT_EQ(shown(source->link_property(bob, "ACTED_IN", film, "role")), "(none)");
  EXPECT_EQ(count_of(statements(), "-[r]->"), 1u);
  const std::vector<Link> in = source->backlinks(bob);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].node, ada);
  EXPECT_TRUE(source->links(0).empty());
  // Reached by listing, a relationship and a resolve: one node.
  EXPECT_EQ(source->resolve(ada, "likes", "Movie"), film);
  EXPECT_EQ(source->resolve(ada, "likes", std::nullopt), std::nullopt);
  EXPECT_EQ(source->resolve(ada, "name", "Movie"), std::nullopt);
  const std::string sent = statements();
  EXPECT_NE(sent.find("MATCH (m:`Movie`) WHERE m.`name` = 'Film' RETURN m LIMIT 1"), std::string::npos) << sent;
  const std::size_t before = source->node_count();
  (void)source->links(bob);
  EXPECT_EQ(source->node_count(), before + 0) << "Bob's relationship ends are known nodes";
}

TEST_F(MemgraphSource, WithoutKeysNodesAreNamedAndOrderedById) {
  auto source = opened(target(""));
  ASSERT_TRUE(source);
  std::vector<std::string> paths;
  for (NodeId id : source->children(label_node(*source, "Person"))) paths.push_back(source->node_path(id));
  EXPECT_EQ(paths, (std::vector<std::string>{"/Person/-5", "/Person/1", "/Person/2"}));
  EXPECT_NE(statements().find("RETURN m ORDER BY id(m)"), std::string::npos);
  EXPECT_EQ(source->resolve(paths.empty() ? 0 : source->children(label_node(*source, "Person"))[1], "likes", "Movie"),
            std::nullopt);
}

TEST_F(MemgraphSource, EmptyDatabaseHasARootOnly) {
  auto source = opened(target("?db=empty"));
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->children(0).empty());
}

TEST_F(MemgraphSource, OpenFailuresNameTheCauseAndNoPassword) {
  auto refused = MemgraphAdapter::open(target("", "u:wrongpass@"));
  ASSERT_FALSE(refused);
  // The fake quotes the refused password back; the message does not.
  EXPECT_EQ(refused.error().message(),
            "memgraph: Neo4j error `Memgraph.ClientError.Security.Unauthenticated`: Authentication failure "
            "(password '***')");
  auto closed = MemgraphAdapter::open("memgraph://u:secret@127.0.0.1:1");
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().message().starts_with("memgraph: connection error: ")) << closed.error().message();
  EXPECT_EQ(closed.error().message().find("secret"), std::string::npos);
  auto unknown = MemgraphAdapter::open(target("?db=nothere"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(),
            "memgraph: Neo4j error `Memgraph.ClientError.MemgraphError.MemgraphError`: unknown database nothere");
}

TEST_F(MemgraphSource, SilentServerFailsWithinTheConnectBound) {
  auto parsed = parse_memgraph_target("memgraph://u:p@127.0.0.1:" + std::to_string(fake().hang_port));
  ASSERT_TRUE(parsed);
  BoltOptions options;
  options.connect_timeout = std::chrono::milliseconds(500);
  const auto start = std::chrono::steady_clock::now();
  auto source = MemgraphAdapter::open(*parsed, options);
  ASSERT_FALSE(source);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(source.error().message(), "memgraph: connection error: an IO error occurred: timed out");
}

// A server that stops answering once logged in fails the statement at the reply
// deadline; the connection is not used again and the next statement gets its answer.
TEST_F(MemgraphSource, ASilentReplyFailsAtTheDeadline) {
  auto parsed = parse_memgraph_target(target());
  ASSERT_TRUE(parsed);
  BoltOptions options;
  options.reply_timeout = std::chrono::milliseconds(1000);
  auto opened = MemgraphAdapter::open(*parsed, options);
  ASSERT_TRUE(opened) << opened.error().message();
  const auto& source = *opened;
  const NodeId person = label_node(*source, "Person");
  fake().child.write_line("hang count(m) 1");
  ASSERT_EQ(fake().child.read_line(), "ok\n");
  EXPECT_EQ(source->metadata(person, "n-rows"), std::nullopt);
  const auto error = take_source_error();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->ends_with("an IO error occurred: no reply within 1 second")) << *error;
  EXPECT_EQ(shown(source->metadata(person, "n-rows")), "3");
}

TEST_F(MemgraphSource, FailedStatementsAreRecordedAndAskedAgain) {
  auto source = opened(target());
  ASSERT_TRUE(source);
  const NodeId person = label_node(*source, "Person");
  const NodeId ada = member(*source, "Person", "Ada");
  fake().child.write_line("fail -[r]-> 1");
  ASSERT_EQ(fake().child.read_line(), "ok\n");
  fake().child.write_line("fail count(m) 1");
  ASSERT_EQ(fake().child.read_line(), "ok\n");
  EXPECT_TRUE(source->links(ada).empty());
  EXPECT_EQ(source->metadata(person, "n-rows"), std::nullopt);
  // Only the first failure of a run is kept.
  EXPECT_EQ(take_source_error(),
            "memgraph: reading the relationships of node 1: memgraph: Neo4j error "
            "`Memgraph.ClientError.MemgraphError.MemgraphError`: failing as asked");
  // The connection was reset: the next statement reads its own reply, and asks again.
  EXPECT_EQ(source->links(ada).size(), 2u);
  EXPECT_EQ(shown(source->metadata(person, "n-rows")), "3");
}

TEST_F(MemgraphSource, MalformedRecordsFailTheStatement) {
  for (std::string_view db : {"deep", "huge"}) {
    auto source = opened(target("?db=" + std::string(db)));
    ASSERT_TRUE(source);
      const NodeId label = source->children(0).at(0);
    EXPECT_TRUE(source->children(label).empty()) << db;
    EXPECT_EQ(take_source_error(), "memgraph: listing label " + *source->name(label) +
                                        ": memgraph: conversion error")
        << db;
  }
}

TEST_F(MemgraphSource, ManyRecordsArePulledInBatches) {
  auto source = opened(target("?key=name&db=n450"));
  ASSERT_TRUE(source);
  const std::vector<NodeId> nodes = source->children(label_node(*source, "N"));
  ASSERT_EQ(nodes.size(), 450u);
  EXPECT_EQ(source->node_path(nodes.back()), "/N/n000449");
  EXPECT_EQ(shown(source->property(nodes[3], "f")), "0.75");
  EXPECT_EQ(shown(source->property(nodes[3], "tags")), "a, b");
}

TEST_F(MemgraphSource, TlsTrustsOnlyTheGivenAuthority) {
  const std::string secure = "memgraph+s://u:p@localhost:" + std::to_string(fake().tls_port);
  const char* before = std::getenv("SSL_CERT_FILE");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("SSL_CERT_FILE", "/nonexistent", 1);
  auto untrusted = MemgraphAdapter::open(secure);
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().message().find("certificate"), std::string::npos) << untrusted.error().message();
  ::setenv("SSL_CERT_FILE", (fake().directory + "/ca.crt").c_str(), 1);
  auto trusted = MemgraphAdapter::open(secure);
  EXPECT_TRUE(trusted) << (trusted ? "" : trusted.error().message());
  if (trusted) EXPECT_EQ((*trusted)->labels().size(), 4u);
  if (before != nullptr) {
    ::setenv("SSL_CERT_FILE", kept.c_str(), 1);
  } else {
    ::unsetenv("SSL_CERT_FILE");
  }
}

// A pooled connection the server has closed: the next statement writes RUN,
// which the closed peer answers with a reset, then PULL into the reset
// socket. That second write must fail as an error, not raise SIGPIPE (whose
// default action ends this test program).
TEST_F(MemgraphSource, AConnectionTheServerClosedFailsWithoutASignal) {
  const char* before = std::getenv("SSL_CERT_FILE");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("SSL_CERT_FILE", (fake().directory + "/ca.crt").c_str(), 1);
  for (const std::string& at : {target(), "memgraph+s://u:p@localhost:" + std::to_string(fake().tls_port)}) {
    auto source = opened(at);
    ASSERT_TRUE(source);
    fake().child.write_line("drop");
    ASSERT_EQ(fake().child.read_line(), "dropped\n") << at;
    EXPECT_TRUE(source->children(label_node(*source, "Person")).empty()) << at;
    const std::optional<std::string> error = take_source_error();
    ASSERT_TRUE(error) << at;
    EXPECT_NE(error->find("an IO error occurred: "), std::string::npos) << *error;
    // The broken connection is not pooled again: the next statement opens a fresh one.
    EXPECT_EQ(source->children(label_node(*source, "Person")).size(), 3u) << at;
  }
  if (before != nullptr) {
    ::setenv("SSL_CERT_FILE", kept.c_str(), 1);
  } else {
    ::unsetenv("SSL_CERT_FILE");
  }
  (void)statements();
}

}  // namespace
}  // namespace nilvo
