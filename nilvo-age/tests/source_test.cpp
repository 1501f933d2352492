// The AGE source against a real PostgreSQL server on loopback with the
// stand-in of the extension (server/age_server.py: age_stub.c for LOAD 'age',
// age_catalog.sql for the catalogue and cypher()). The SQL texts are read
// back from the server's statement log.

#include "nilvo-age/src/adapter/adapter.hpp"

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-postgres/tests/server/postgres_server.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

testing::PostgresServer& server() {
  static testing::PostgresServer running("nilvo-age/tests/server/age_server.py");
  return running;
}

std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  return out;
}

std::vector<std::string> paths_of(const AgeAdapter& source, const std::vector<NodeId>& ids) {
  std::vector<std::string> out;
  for (NodeId id : ids) out.push_back(source.node_path(id));
  return out;
}

NodeId label_node(const AgeAdapter& source, std::string_view label) {
  for (NodeId id : source.children(0))
    if (source.name(id) == label) return id;
  ADD_FAILURE() << "no label " << label;
  return 9999;
}

// The one child of the label node named `name`.
NodeId vertex(const AgeAdapter& source, std::string_view label, std::string_view name) {
  for (NodeId id : source.children(label_node(source, label)))
    if (source.name(id) == name) return id;
  ADD_FAILURE() << "no vertex " << name;
  return 9999;
}

// The graph social of people who know each other, its labels in the catalogue.
constexpr std::string_view social = R"(
SELECT ag_catalog.stub_graph('g', 1);
SELECT ag_catalog.stub_label('g', l::name, k::"char") FROM (VALUES ('Person', 'v'), ('Film', 'v'), ('KNOWS', 'e'), ('SAW', 'e')) AS t(l, k);
INSERT INTO ag_catalog.stub_vertex VALUES
  ('g', 101, 'Person', '{"name": "Bob", "title": "Dr", "age": 38}'),
  ('g', 102, 'Person', '{"title": "Ann", "nick": null, "home": {"city": "Oslo", "zip": [1, 2]}}'),
  ('g', 103, 'Person', '{"age": 7, "friend": "Bob", "buddy": 101}'),
  ('g', 104, 'Person', '{"name": "Abe"}'),
  ('g', 201, 'Film', '{"name": "Heat"}'),
  ('g', 301, 'Ghost', '{"name": "Zed"}');
INSERT INTO ag_catalog.stub_edge VALUES
  ('g', 901, 'KNOWS', 101, 102, '{"since": 2019}'),
  ('g', 900, 'KNOWS', 101, 102, '{"since": 2001}'),
  ('g', 902, 'KNOWS', 103, 101, '{}'),
  ('g', 903, 'SAW', 101, 201, '{"stars": 4}'),
  ('g', 904, 'HAUNTS', 101, 301, '{}');
)";

class AgeSource : public ::testing::Test {
 protected:
  void SetUp() override {
    NILVO_NEED(server().running() ? std::nullopt : std::optional<std::string>(server().failure()));
    (void)take_source_error();
  }
  void TearDown() override { EXPECT_EQ(take_source_error(), std::nullopt); }

  // A database of this test's own with the catalogue stand-in and the statements run in it.
  std::string graph_database(std::string_view statements, std::string_view suffix = "") {
    std::string name;
    for (char c : std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + std::string(suffix))
      name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    EXPECT_EQ(server().command("agedb " + name), "") << name;
    if (!statements.empty()) EXPECT_EQ(server().sql(name, statements), "") << name;
    (void)server().statements(name);
    return name;
  }

  static std::string target(std::string_view database, std::string_view graph, std::string_view options = "",
                            std::string_view password = "") {
    return "age://tester:" + std::string(password.empty() ? server().password() : std::string(password)) +
           "@127.0.0.1:" + std::to_string(server().port()) + "/" + std::string(database) + "/" + std::string(graph) +
           std::string(options);
  }

  static std::shared_ptr<const AgeAdapter> open(std::string_view database, std::string_view graph,
                                                std::string_view options = "") {
    auto opened = AgeAdapter::open(target(database, graph, options));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
};

// The set-up batch, the catalogue texts and the cypher() wrapper, with a graph
// name holding a quote and a backslash, under both string settings: every
// text writes it E'o''b\\c', and the stand-in receives o'b\c each time (the
// labels, the vertex listing and the graph check all find it).
TEST_F(AgeSource, SqlTextsUnderBothStringSettings) {
  const std::string seed = R"(
SELECT ag_catalog.stub_graph(E'o''b\\c', 7);
SELECT ag_catalog.stub_graph(E'bare''\\', 8);
SELECT ag_catalog.stub_label(E'o''b\\c', l, 'v') FROM unnest(ARRAY['Person', '_hidden', 'a_b', '$nilvo$x', '$nilvo$$nilvo1$']) AS l;
INSERT INTO ag_catalog.stub_vertex VALUES (E'o''b\\c', 1, 'Person', '{"name": "Ann"}'),
  (E'o''b\\c', 2, '$nilvo$x', '{"name": "Tag"}'), (E'o''b\\c', 3, '$nilvo$$nilvo1$', '{"name": "Tags"}');
)";
  for (const bool conforming : {true, false}) {
    SCOPED_TRACE(conforming ? "standard_conforming_strings on" : "standard_conforming_strings off");
    const std::string db = graph_database(seed, conforming ? "_on" : "_off");
    if (!conforming) {
      ASSERT_EQ(server().sql(db, "ALTER DATABASE " + db + " SET standard_conforming_strings = off"), "");
      (void)server().statements(db);
    }
    auto source = open(db, "o'b\\c", "?key=name");
    ASSERT_TRUE(source);
    // "_hidden" and AGE's own labels go; "a_b" stays: the underscore is literal only at the start.
    EXPECT_EQ(shown(source->metadata(0, "labels")), "$nilvo$$nilvo1$, $nilvo$x, Person, a_b");
    EXPECT_EQ(paths_of(*source, source->children(label_node(*source, "Person"))),
              std::vector<std::string>{"/Person/Ann"});
    EXPECT_EQ(paths_of(*source, source->children(label_node(*source, "$nilvo$x"))),
              std::vector<std::string>{"/$nilvo$x/Tag"});
    EXPECT_EQ(paths_of(*source, source->children(label_node(*source, "$nilvo$$nilvo1$"))),
              std::vector<std::string>{"/$nilvo$$nilvo1$/Tags"});
    const std::vector<std::string> sent = server().statements(db);
    const std::string cypher = "SELECT * FROM ag_catalog.cypher(E'o''b\\\\c', ";
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "LOAD 'age'; SET search_path = ag_catalog, \"$user\", public;",
                        "SELECT name, kind FROM ag_catalog.ag_label WHERE graph = (SELECT graphid FROM "
                        "ag_catalog.ag_graph WHERE name = E'o''b\\\\c') AND name NOT LIKE E'\\\\_%' ORDER BY name",
                        cypher + "$nilvo$MATCH (m:`Person`) RETURN m ORDER BY coalesce(m.`name`, id(m))$nilvo$) AS (c0 agtype)",
                        cypher + "$nilvo1$MATCH (m:`$nilvo$x`) RETURN m ORDER BY coalesce(m.`name`, id(m))$nilvo1$) AS (c0 agtype)",
                        cypher + "$nilvo2$MATCH (m:`$nilvo$$nilvo1$`) RETURN m ORDER BY coalesce(m.`name`, id(m))$nilvo2$) AS (c0 agtype)",
                    }));
    // A graph without labels is checked by name, the same literal.
    auto bare = open(db, "bare'\\");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->children(0).empty());
    EXPECT_EQ(server().statements(db).back(), "SELECT 1 FROM ag_catalog.ag_graph WHERE name = E'bare''\\\\'");
  }
}

TEST_F(AgeSource, TreeNamesPropertiesAndEdges) {
  const std::string db = graph_database(social);
  auto source = open(db, "g", "?key=name,title");
  ASSERT_TRUE(source);
  EXPECT_EQ(shown(source->metadata(0, "labels")), "Film, Person");
  EXPECT_EQ(shown(source->metadata(0, "rel-types")), "KNOWS, SAW");
  const NodeId person = label_node(*source, "Person");
  EXPECT_EQ(source->traits(person), std::vector<std::string>{"label"});
  EXPECT_EQ(shown(source->metadata(person, "n-rows")), "4");
  EXPECT_EQ(source->metadata(person, "loaded"), std::nullopt);
  // By name, else title, else the graph id; ordered by the same coalesce, then id.
  EXPECT_EQ(paths_of(*source, source->children(person)),
            (std::vector<std::string>{"/Person/103", "/Person/Abe", "/Person/Ann", "/Person/Bob"}));
  const NodeId bob = vertex(*source, "Person", "Bob"), ann = vertex(*source, "Person", "Ann");
  EXPECT_EQ(shown(source->metadata(bob, "id")), "101");
  EXPECT_EQ(shown(source->metadata(bob, "label")), "Person");
  EXPECT_EQ(source->traits(bob), std::vector<std::string>{"Person"});
  EXPECT_EQ(source->reference_label(bob), "Person");
  EXPECT_EQ(shown(source->property(bob, "age")), "38");
  EXPECT_EQ(source->property(ann, "nick"), std::nullopt);  // null reads as absent
  EXPECT_EQ(shown(source->property(ann, "home")), "{\"city\":\"Oslo\",\"zip\":[1,2]}");
  EXPECT_EQ(source->property(ann, "home")->tag(), ValueTag::Text);
  EXPECT_EQ(source->property(person, "name"), std::nullopt);
  // Outgoing edges by edge id; the far ends interned once, a Ghost (no label
  // read at open) without parent; properties from the smaller edge id.
  const std::vector<Link> links = source->links(bob);
  ASSERT_EQ(links.size(), 4u);
  EXPECT_EQ(links[0], (Link{"KNOWS", ann}));
  EXPECT_EQ(links[1], (Link{"KNOWS", ann}));
  EXPECT_EQ(source->node_path(links[2].node), "/Film/Heat");
  EXPECT_EQ(source->node_path(links[3].node), "/Zed");
  EXPECT_EQ(source->parent(links[3].node), std::nullopt);
  EXPECT_EQ(source->reference_label(links[3].node), std::nullopt);
  EXPECT_EQ(shown(source->link_property(bob, "KNOWS", ann, "since")), "2001");
  EXPECT_EQ(shown(source->link_property(bob, "SAW", links[2].node, "stars")), "4");
  // The film met as a far end first keeps its id when its label is listed.
  EXPECT_EQ(source->children(label_node(*source, "Film")), std::vector<NodeId>{links[2].node});
  EXPECT_EQ(source->parent(links[2].node), label_node(*source, "Film"));
  const std::vector<Link> back = source->backlinks(bob);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(source->node_path(back[0].node), "/Person/103");
  // An incoming edge's properties are kept under its own direction.
  EXPECT_EQ(source->link_property(back[0].node, "KNOWS", bob, "since"), std::nullopt);
  EXPECT_TRUE(source->links(person).empty());
  // resolve compares the first key only; without a label, nothing.
  const NodeId unnamed = vertex(*source, "Person", "103");
  EXPECT_EQ(source->resolve(unnamed, "friend", "Person"), bob);
  EXPECT_EQ(source->resolve(unnamed, "friend", std::nullopt), std::nullopt);
  EXPECT_EQ(source->resolve(unnamed, "friend", "Film"), std::nullopt);
  // Without keys, a property holding a graph id follows to that vertex.
  auto by_id = open(db, "g");
  ASSERT_TRUE(by_id);
  const NodeId plain = vertex(*by_id, "Person", "103");
  ASSERT_TRUE(by_id->resolve(plain, "buddy", "Person"));
  EXPECT_EQ(by_id->node_path(*by_id->resolve(plain, "buddy", "Person")), "/Person/101");
  EXPECT_EQ(by_id->resolve(plain, "friend", "Person"), std::nullopt);
  // Ids never handed out answer empty.
  EXPECT_TRUE(source->children(99999).empty());
  EXPECT_EQ(source->metadata(99999, "id"), std::nullopt);
  EXPECT_TRUE(source->links(99999).empty());
}

TEST_F(AgeSource, OpenFailures) {
  const std::string db = graph_database(R"(
SELECT ag_catalog.stub_graph('hidden', 3);
SELECT ag_catalog.stub_label('hidden', '_only', 'v');)");
  // Labels all beginning with "_": no label nodes.
  auto hidden = open(db, "hidden");
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(hidden->children(0).empty());
  EXPECT_EQ(shown(hidden->metadata(0, "labels")), "");
  EXPECT_EQ(hidden->metadata(0, "labels")->tag(), ValueTag::List);
  auto missing = AgeAdapter::open(target(db, "x'y"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "age: no graph named 'x'y'");
  // A wrong password: libpq's text, without it.
  auto wrong = AgeAdapter::open(target(db, "hidden", "", "not-it-at-all"));
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().message().starts_with("age: connection to server at \"127.0.0.1\"")) << wrong.error().message();
  EXPECT_NE(wrong.error().message().find("password authentication failed"), std::string::npos);
  EXPECT_EQ(wrong.error().message().find("not-it-at-all"), std::string::npos);
  // Where the library is not found, LOAD fails with the server's own text.
  const std::string plain = graph_database("", "_plain");
  ASSERT_EQ(server().sql(plain, "ALTER DATABASE " + plain + " SET dynamic_library_path = '$libdir'"), "");
  auto unloaded = AgeAdapter::open(target(plain, "g"));
  ASSERT_FALSE(unloaded);
  EXPECT_TRUE(unloaded.error().message().starts_with("age: ERROR:  could not access file \"age\"")) << unloaded.error().message();
  // A host holding a setting reaches libpq as a host name, never as an option.
  auto smuggled = AgeAdapter::open("age://tester:" + server().password() + "@h dbname=other host=127.0.0.1:" +
                                   std::to_string(server().port()) + "/" + db + "/hidden");
  ASSERT_FALSE(smuggled);
  EXPECT_NE(smuggled.error().message().find("could not translate host name \"h dbname=other host=127.0.0.1\""),
            std::string::npos)
      << smuggled.error().message();
  EXPECT_EQ(smuggled.error().message().find(server().password()), std::string::npos);
}

// A failed listing or edge read is recorded and stores nothing: the next call reads again.
TEST_F(AgeSource, FailedReadsAreRecordedAndRetried) {
  const std::string db = graph_database(social);
  auto source = open(db, "g", "?key=name");
  ASSERT_TRUE(source);
  const NodeId person = label_node(*source, "Person");
  ASSERT_EQ(server().sql(db, "INSERT INTO ag_catalog.stub_fail VALUES ('MATCH (m:`Person`) RETURN m %')"), "");
  EXPECT_TRUE(source->children(person).empty());
  EXPECT_EQ(take_source_error(), "age: listing label Person: age: ERROR:  stand-in told to fail");
  EXPECT_EQ(shown(source->metadata(person, "n-rows")), "4");  // other statements go on
  ASSERT_EQ(server().sql(db, "DELETE FROM ag_catalog.stub_fail"), "");
  const NodeId bob = vertex(*source, "Person", "Bob");

  ASSERT_EQ(server().sql(db, "INSERT INTO ag_catalog.stub_fail VALUES ('%-[r]->%')"), "");
  EXPECT_TRUE(source->links(bob).empty());
  EXPECT_EQ(take_source_error(), "age: reading the edges of vertex 101: age: ERROR:  stand-in told to fail");
  EXPECT_EQ(source->link_property(bob, "SAW", 5, "stars"), std::nullopt);
  EXPECT_NE(take_source_error(), std::nullopt);
  ASSERT_EQ(server().sql(db, "DELETE FROM ag_catalog.stub_fail"), "");
  EXPECT_EQ(source->links(bob).size(), 4u);

  ASSERT_EQ(server().sql(db, "INSERT INTO ag_catalog.stub_fail VALUES ('%count%'), ('%LIMIT 1')"), "");
  EXPECT_EQ(source->metadata(person, "n-rows"), std::nullopt);
  EXPECT_EQ(take_source_error(), "age: counting a label: age: ERROR:  stand-in told to fail");
  EXPECT_EQ(source->resolve(vertex(*source, "Person", "103"), "friend", "Person"), std::nullopt);
  EXPECT_EQ(take_source_error(), "age: resolving into label Person: age: ERROR:  stand-in told to fail");
  ASSERT_EQ(server().sql(db, "DELETE FROM ag_catalog.stub_fail"), "");
}

}  // namespace
}  // namespace nilvo
