// The Neo4j source against the loopback fake of the HTTP transactional API
// (server/neo4j_http_fake.py): the open, the tree, server counts, resolve,
// relationships, their properties and the batch prefetch; the statement
// texts and parameters the fake received.

#include "nilvo-neo4j/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// The fake, its TLS line read and set aside; commands go to its standard input.
testing::LoopbackChild& control() {
  static testing::LoopbackChild running("nilvo-neo4j/tests/server/neo4j_http_fake.py");
  static const bool ready = !running.read_line().empty();
  (void)ready;
  return running;
}

std::string target(std::string_view db, std::string_view options = "") {
  return "neo4j://u:p@127.0.0.1:" + std::to_string(control().port()) + "/" + std::string(db) + std::string(options);
}

struct Sent {
  std::string statement;
  std::string parameters;
};

std::vector<Sent> sent() {
  control().write_line("log");
  auto log = read_json_document(control().read_line());
  std::vector<Sent> out;
  if (!log || !log->is(DocumentKind::Array)) return out;
  for (const Document& each : log->as_array())
    out.push_back({std::string(each.as_array()[0].as_string()), document_compact_json(each.as_array()[1])});
  return out;
}

void fail_next(std::string_view mode, std::string_view word, int times) {
  control().write_line(std::string(mode) + " " + std::string(word) + " " + std::to_string(times));
  (void)control().read_line();
}

std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  return out;
}

std::vector<std::string> paths_of(const Neo4jAdapter& source, const std::vector<NodeId>& ids) {
  std::vector<std::string> out;
  for (NodeId id : ids) out.push_back(source.node_path(id));
  return out;
}

class Neo4jSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(control().port(), 0) << "no Neo4j fake";
    (void)take_source_error();
    (void)sent();
  }
  void TearDown() override { EXPECT_EQ(take_source_error(), std::nullopt); }

  std::shared_ptr<const Neo4jAdapter> open(std::string_view db, std::string_view options = "") {
    auto opened = open_neo4j_source(target(db, options));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
};

TEST_F(Neo4jSource, OpenReadsLabelsAndTypes) {
  auto empty = open("empty");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->children(0).empty());
  EXPECT_EQ(empty->metadata(0, "labels")->tag(), ValueTag::List);
  EXPECT_EQ(shown(empty->metadata(0, "labels")), "");
  auto movies = open("movies");
  ASSERT_TRUE(movies);
  EXPECT_EQ(paths_of(*movies, movies->children(0)),
            (std::vector<std::string>{"/A", "/A`) DETACH DELETE (n", "/B", "/Movie", "/Person"}));
  EXPECT_EQ(shown(movies->metadata(0, "rel-types")), "ACTED_IN, DIRECTED");
  const std::vector<Sent> requests = sent();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].statement, "CALL db.labels()");
  EXPECT_EQ(requests[3].statement, "CALL db.relationshipTypes()");
  auto denied = open_neo4j_source("neo4j://u:wrong@127.0.0.1:" + std::to_string(control().port()) + "/movies");
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message(), "neo4j: http://127.0.0.1:" + std::to_string(control().port()) +
                                          "/db/movies/tx/commit: status code 401");
  EXPECT_EQ(denied.error().message().find("wrong"), std::string::npos);
}

TEST_F(Neo4jSource, TreeNamesAndCounts) {
  auto source = open("movies", "?key=title");
  ASSERT_TRUE(source);
  (void)sent();
  const NodeId a = 1, injected = 2, b = 3, movie = 4, person = 5;
  // A node labelled B then A: under both, its parent B.
  EXPECT_EQ(paths_of(*source, source->children(a)), std::vector<std::string>{"/B/Both"});
  EXPECT_EQ(source->children(b), source->children(a));
  EXPECT_EQ(source->reference_label(source->children(a)[0]), "B");
  EXPECT_EQ(source->reference_label(b), std::nullopt);
  // title 7 names a node 7; a node without a title is named by its id's tail.
  EXPECT_EQ(paths_of(*source, source->children(movie)),
            (std::vector<std::string>{"/Movie/3", "/Movie/7", "/Movie/The Matrix"}));
  EXPECT_EQ(shown(source->metadata(movie, "loaded")), "true");
  EXPECT_EQ(shown(source->metadata(person, "loaded")), "false");
  // The injected label is one quoted identifier.
  EXPECT_EQ(paths_of(*source, source->children(injected)), std::vector<std::string>{"/A`) DETACH DELETE (n/20"});
  std::vector<Sent> requests = sent();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].statement, "MATCH (m:`A`) RETURN elementId(m), labels(m), properties(m) ORDER BY "
                                   "coalesce(m.`title`, toString(id(m)))");
  EXPECT_EQ(requests[3].statement, "MATCH (m:`A``) DETACH DELETE (n`) RETURN elementId(m), labels(m), properties(m) "
                                   "ORDER BY coalesce(m.`title`, toString(id(m)))");
  const NodeId matrix = source->children(movie)[2];
  EXPECT_EQ(shown(source->property(matrix, "released")), "1999");
  EXPECT_EQ(source->property(matrix, "missing"), std::nullopt);
  EXPECT_EQ(source->property(movie, "title"), std::nullopt);
  EXPECT_EQ(shown(source->metadata(matrix, "element-id")), "4:db:1");
  EXPECT_EQ(shown(source->metadata(matrix, "label")), "Movie");
  EXPECT_EQ(source->traits(matrix), std::vector<std::string>{"Movie"});
  EXPECT_EQ(source->traits(movie), std::vector<std::string>{"label"});
  // Counts: one statement per call.
  EXPECT_EQ(shown(source->metadata(movie, "n-rows")), "3");
  EXPECT_EQ(shown(source->metadata(matrix, "in-degree")), "3");
  EXPECT_EQ(shown(source->metadata(matrix, "in-degree")), "3");
  EXPECT_EQ(shown(source->metadata(matrix, "out-degree")), "0");
  requests = sent();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].statement, "MATCH (n) WHERE elementId(n) = $eid RETURN COUNT { (n)<--() }");
  EXPECT_EQ(requests[1].parameters, R"({"eid":"4:db:1"})");
  // A failed listing: recorded, nothing kept, asked again.
  fail_next("fail", "`Person`", 1);
  EXPECT_TRUE(source->children(person).empty());
  EXPECT_EQ(take_source_error(), "neo4j: listing label Person: neo4j: X: Y");
  EXPECT_EQ(shown(source->metadata(person, "loaded")), "false");
  fail_next("failbare", "count(m)", 1);
  EXPECT_EQ(source->metadata(person, "n-rows"), std::nullopt);
  EXPECT_EQ(take_source_error(), "neo4j: counting label Person: neo4j: X: unknown error");
  EXPECT_EQ(paths_of(*source, source->children(person)), (std::vector<std::string>{"/Person/10", "/Person/11"}));
  EXPECT_TRUE(source->children(99999).empty());
  EXPECT_EQ(source->metadata(99999, "labels"), std::nullopt);
}

TEST_F(Neo4jSource, ResolveByKeyOrId) {
  auto keyed = open("movies", "?key=name");
  ASSERT_TRUE(keyed);
  const std::vector<NodeId> people = keyed->children(5);
  ASSERT_EQ(paths_of(*keyed, people), (std::vector<std::string>{"/Person/Keanu", "/Person/Lana"}));
  (void)sent();
  EXPECT_EQ(keyed->resolve(people[0], "favourite", std::nullopt), std::nullopt);
  EXPECT_EQ(keyed->resolve(people[0], "nick", "Movie"), std::nullopt);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(keyed->resolve(people[0], "name", "Person"), people[0]);
  std::vector<Sent> requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].statement,
            "MATCH (m:`Person`) WHERE m.`name` = $v RETURN elementId(m), labels(m), properties(m) LIMIT 1");
  EXPECT_EQ(requests[0].parameters, R"({"v":"Keanu"})");
  // Without keys: the display text, compared as an integer id on the server.
  auto by_id = open("movies");
  ASSERT_TRUE(by_id);
  const std::vector<NodeId> plain = by_id->children(5);
  (void)sent();
  const std::optional<NodeId> second = by_id->resolve(plain[1], "favourite", "Movie");
  ASSERT_TRUE(second);
  EXPECT_EQ(by_id->node_path(*second), "/Movie/2");
  EXPECT_EQ(by_id->resolve(plain[0], "favourite", "Movie"), std::nullopt);
  requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].statement,
            "MATCH (m:`Movie`) WHERE id(m) = toInteger($v) RETURN elementId(m), labels(m), properties(m) LIMIT 1");
  EXPECT_EQ(requests[0].parameters, R"({"v":"2"})");
  EXPECT_EQ(requests[1].parameters, R"({"v":"The Matrix"})");
  fail_next("fail", "toInteger", 1);
  EXPECT_EQ(by_id->resolve(plain[1], "favourite", "Movie"), std::nullopt);
  EXPECT_EQ(take_source_error(), "neo4j: resolving into label Movie: neo4j: X: Y");
}

TEST_F(Neo4jSource, RelationshipsAndTheirProperties) {
  auto source = open("movies", "?key=name");
  ASSERT_TRUE(source);
  const std::vector<NodeId> people = source->children(5);
  const NodeId keanu = people[0];
  const NodeId lana = people[1];
  (void)sent();
  EXPECT_TRUE(source->links(0).empty());
  EXPECT_TRUE(source->links(5).empty());
  EXPECT_TRUE(sent().empty());
  const std::vector<Link> acted = source->links(keanu);
  ASSERT_EQ(acted.size(), 2u);
  EXPECT_EQ(acted[0].label, "ACTED_IN");
  EXPECT_EQ(acted[0].node, acted[1].node);
  const NodeId matrix = acted[0].node;
  EXPECT_EQ(source->links(keanu), acted);
  std::vector<Sent> requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].statement,
            "MATCH (n) WHERE elementId(n) = $eid MATCH (n)-[r]->(m) RETURN type(r), properties(r), elementId(m), "
            "labels(m), properties(m) ORDER BY type(r), id(m)");
  // The first of two relationships between one pair keeps its properties.
  EXPECT_EQ(shown(source->link_property(keanu, "ACTED_IN", matrix, "roles")), "Neo");
  EXPECT_EQ(source->link_property(keanu, "ACTED_IN", matrix, "missing"), std::nullopt);
  EXPECT_TRUE(sent().empty());
  // No outgoing relationships: the empty list, kept.
  EXPECT_TRUE(source->links(matrix).empty());
  EXPECT_TRUE(source->links(matrix).empty());
  EXPECT_EQ(sent().size(), 1u);
  // A triple never read asks the server for that relationship once.
  EXPECT_EQ(shown(source->link_property(lana, "DIRECTED", matrix, "year")), "1999");
  requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].statement, "MATCH (a)-[r:`DIRECTED`]->(b) WHERE elementId(a) = $s AND elementId(b) = $t "
                                   "RETURN properties(r) LIMIT 1");
  EXPECT_EQ(requests[0].parameters, R"({"s":"4:db:11","t":"4:db:1"})");
  EXPECT_EQ(shown(source->link_property(lana, "DIRECTED", matrix, "year")), "1999");
  EXPECT_TRUE(sent().empty());
  // A failed read stores nothing and is asked again.
  fail_next("fail", "<-[r]-", 1);
  EXPECT_TRUE(source->backlinks(matrix).empty());
  EXPECT_EQ(take_source_error(), "neo4j: reading the relationships of 4:db:1: neo4j: X: Y");
  EXPECT_EQ(source->backlinks(matrix).size(), 3u);
}

TEST_F(Neo4jSource, PrefetchInBatches) {
  auto source = open("many");
  ASSERT_TRUE(source);
  std::vector<NodeId> nodes = source->children(1);
  ASSERT_EQ(nodes.size(), 1200u);
  (void)sent();
  std::vector<NodeId> asked = nodes;
  asked.push_back(nodes[0]);  // listed twice: one entry
  source->prefetch(asked, LinkDirection::outgoing);
  const std::vector<Sent> requests = sent();
  ASSERT_EQ(requests.size(), 3u);
  std::vector<std::size_t> sizes;
  for (const Sent& each : requests) {
    auto parameters = read_json_document(each.parameters);
    sizes.push_back(document_at_pointer(*parameters, "/eids")->as_array().size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 200}));
  // Every node has its list now, the empty one included.
  EXPECT_EQ(source->links(nodes[0]), (std::vector<Link>{{"NEXT", nodes[1]}}));
  EXPECT_TRUE(source->links(nodes[1]).empty());
  EXPECT_EQ(shown(source->link_property(nodes[0], "NEXT", nodes[1], "i")), "0");
  EXPECT_TRUE(sent().empty());

  // A failing second batch keeps the first, records, and sends no third.
  auto fresh = open("many");
  ASSERT_TRUE(fresh);
  nodes = fresh->children(1);
  (void)sent();
  fresh->prefetch(std::vector<NodeId>(nodes.begin(), nodes.begin() + 1), LinkDirection::incoming);
  EXPECT_TRUE(sent().empty());  // one node is read on demand
  control().write_line("fail $eids 1 1");  // the second batch fails
  (void)control().read_line();
  fresh->prefetch(nodes, LinkDirection::incoming);
  EXPECT_EQ(take_source_error(), "neo4j: reading the relationships of a hop: neo4j: X: Y");
  EXPECT_EQ(sent().size(), 2u);  // no third batch
  EXPECT_EQ(fresh->backlinks(nodes[1]), (std::vector<Link>{{"NEXT", nodes[0]}}));
  EXPECT_TRUE(fresh->backlinks(nodes[2]).empty());
  EXPECT_TRUE(sent().empty());  // the first batch's lists are kept
  EXPECT_TRUE(fresh->backlinks(nodes[600]).empty());
  EXPECT_EQ(sent().size(), 1u);  // the failed batch kept nothing
}

}  // namespace
}  // namespace nilvo
