// The SPARQL source's tree and operations against a real endpoint (Oxigraph
// through server/sparql_server.py, loaded from server/graph.ttl) and, for
// failures a real server does not give, the fake (server/sparql_fake.py).

#include "nilvo-sparql/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/loopback_child.hpp"
#include "nilvo-sparql/src/request/request.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

testing::LoopbackChild& oxigraph() {
  static testing::LoopbackChild running("nilvo-sparql/tests/server/sparql_server.py");
  return running;
}

testing::LoopbackChild& failing_fake() {
  static testing::LoopbackChild running("nilvo-sparql/tests/server/sparql_fake.py");
  return running;
}

std::shared_ptr<const SparqlAdapter> open(const std::string& options = "") {
  auto opened = open_sparql_source("sparql:" + oxigraph().endpoint() + "/query" + options);
  EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
  return opened ? *opened : nullptr;
}

std::vector<std::string> paths_of(const SparqlAdapter& source, const std::vector<NodeId>& ids) {
  std::vector<std::string> out;
  for (NodeId id : ids) out.push_back(source.node_path(id));
  return out;
}

std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  return out;
}

// The first child of the node whose IRI is this.
NodeId member(const SparqlAdapter& source, NodeId node, std::string_view iri) {
  for (NodeId id : source.children(node)) {
    if (source.metadata(id, "iri")->as_text() == iri) return id;
  }
  ADD_FAILURE() << "no member " << iri;
  return 0;
}

class SparqlSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(oxigraph().port(), 0) << "no SPARQL server: " << oxigraph().read_line();
    (void)take_source_error();
  }
  void TearDown() override { EXPECT_EQ(take_source_error(), std::nullopt); }
};

TEST_F(SparqlSource, ClassesMembersAndTheirPaths) {
  auto source = open();
  ASSERT_TRUE(source);
  const std::vector<NodeId> classes = source->children(0);
  EXPECT_EQ(paths_of(*source, classes), (std::vector<std::string>{"/Employee", "/Person", "/Person"}));
  EXPECT_EQ(source->metadata(classes[1], "iri")->as_text(), "http://example.org/ns#Person");
  EXPECT_EQ(source->metadata(classes[2], "iri")->as_text(), "http://other.example/vocab/Person");
  EXPECT_EQ(source->traits(classes[0]), std::vector<std::string>{"class"});
  EXPECT_TRUE(source->traits(0).empty());
  // "complete" asked first lists the members.
  EXPECT_EQ(shown(source->metadata(classes[1], "complete")), "true");
  EXPECT_EQ(paths_of(*source, source->children(classes[1])), (std::vector<std::string>{"/Person/Alice", "/Person/Bob"}));
  EXPECT_EQ(shown(source->metadata(classes[1], "n-rows")), "2");
  // Alice is in two classes: a member node under each.
  const std::vector<NodeId> employees = source->children(classes[0]);
  ASSERT_EQ(employees.size(), 2u);
  const NodeId alice = member(*source, classes[0], "http://example.org/ns#Alice");
  EXPECT_NE(alice, member(*source, classes[1], "http://example.org/ns#Alice"));
  EXPECT_EQ(source->parent(alice), classes[0]);
  EXPECT_EQ(source->node_path(alice), "/Employee/Alice");
  // A blank-node member: its label is its IRI (the blank node's label), which
  // no query can name, so it reads no triples.
  const NodeId blank = employees[0] == alice ? employees[1] : employees[0];
  EXPECT_EQ(source->name(blank), source->metadata(blank, "iri")->as_text());
  EXPECT_EQ(source->parent(blank), classes[0]);
  EXPECT_EQ(source->property(blank, "name"), std::nullopt);
  EXPECT_EQ(source->node_path(0), "/");
  EXPECT_EQ(source->name(0), std::nullopt);
  EXPECT_TRUE(source->children(9999).empty());
  EXPECT_EQ(source->metadata(9999, "iri"), std::nullopt);
  EXPECT_EQ(source->metadata(0, "iri"), std::nullopt);
}

TEST_F(SparqlSource, PropertiesByDatatypeAndLanguage) {
  auto source = open();
  ASSERT_TRUE(source);
  const NodeId alice = member(*source, source->children(0)[1], "http://example.org/ns#Alice");
  const std::pair<const char*, const char*> properties[] = {
      {"name", "Alice"}, {"age", "30"}, {"height", "1.68"}, {"active", "true"}, {"year", "1990"},
      {"nick", "A, Al, Ally"},  // "de" dropped, the untagged kept: a List in the server's row order
      {"label", "Alice"}, {"friend", "Bobby"}, {"missing", "(none)"},
  };
  for (const auto& [name, expected] : properties) EXPECT_EQ(shown(source->property(alice, name)), expected) << name;
  EXPECT_EQ(source->property(alice, "nick")->tag(), ValueTag::List);
  EXPECT_EQ(source->property(alice, "age")->tag(), ValueTag::Integer);
  EXPECT_EQ(source->property(alice, "height")->tag(), ValueTag::Float);
  EXPECT_EQ(source->property(alice, "born")->tag(), ValueTag::Instant);
  EXPECT_EQ(source->property(alice, "tenure")->tag(), ValueTag::Duration);
  EXPECT_EQ(source->property(alice, "year")->tag(), ValueTag::Text);
  // A literal and an IRI under one predicate: a property and a link.
  std::vector<std::string> links;
  for (const Link& link : source->links(alice)) links.push_back(link.label + " " + source->node_path(link.node));
  // The rdf:type objects are resources of their own, apart from the class nodes.
  EXPECT_EQ(links, (std::vector<std::string>{"friend /Person/Bob", "knows /Person/Bob", "type /Employee",
                                             "type /Person"}));
  std::vector<std::string> backlinks;
  for (const Link& link : source->backlinks(alice)) backlinks.push_back(link.label + " " + source->node_path(link.node));
  EXPECT_EQ(backlinks, (std::vector<std::string>{"knows /Person/Bob"}));
  EXPECT_EQ(source->property(source->children(0)[1], "name"), std::nullopt);
  EXPECT_TRUE(source->links(0).empty());
  EXPECT_TRUE(source->backlinks(source->children(0)[1]).empty());
  EXPECT_FALSE(source->defines_references());
}

// A node's parent and a class listing are the same whichever query ran
// first: links first, then the listings, and the other way round.
TEST_F(SparqlSource, PathsAndListingsAreTheSameInEitherOrder) {
  auto answers = [](bool links_first) {
    auto source = open();
    std::vector<std::string> out;
    if (!source) return out;
    const std::vector<NodeId> classes = source->children(0);
    auto linked = [&] {
      const NodeId bob = member(*source, classes[1], "http://example.org/ns#Bob");
      for (const Link& link : source->links(bob)) out.push_back(link.label + " " + source->node_path(link.node));
      for (const Link& link : source->backlinks(bob)) out.push_back("<- " + link.label + " " + source->node_path(link.node));
    };
    auto listed = [&] {
      for (const NodeId c : classes)
        for (const NodeId m : source->children(c)) out.push_back(source->node_path(c) + ": " + source->node_path(m));
    };
    if (links_first) {
      linked();
      listed();
    } else {
      listed();
      linked();
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> links_first = answers(true);
  EXPECT_EQ(links_first, answers(false));
  EXPECT_NE(std::find(links_first.begin(), links_first.end(), "knows /Employee/Alice"), links_first.end());
  EXPECT_NE(std::find(links_first.begin(), links_first.end(), "/Person: /Person/Alice"), links_first.end());
}

TEST_F(SparqlSource, KeyLabelsLimitsAndLanguages) {
  auto keyed = open("#key=rdfs:label&lang=de&limit=1");
  ASSERT_TRUE(keyed);
  const std::vector<NodeId> classes = keyed->children(0);
  ASSERT_EQ(classes.size(), 1u);  // the class list is capped too
  const std::vector<NodeId> members = keyed->children(classes[0]);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(shown(keyed->metadata(classes[0], "complete")), "false");  // exactly the limit
  auto labelled = open("#key=rdfs:label");
  ASSERT_TRUE(labelled);
  const std::vector<NodeId> people = labelled->children(labelled->children(0)[1]);
  EXPECT_EQ(paths_of(*labelled, people), (std::vector<std::string>{"/Person/Alice", "/Person/Bob"}));
  const std::vector<NodeId> others = labelled->children(labelled->children(0)[2]);
  EXPECT_EQ(paths_of(*labelled, others), (std::vector<std::string>{"/Person/"}));  // an empty label
  auto german = open("#key=rdfs:label&lang=de");
  ASSERT_TRUE(german);
  EXPECT_EQ(paths_of(*german, german->children(german->children(0)[1])),
            (std::vector<std::string>{"/Person/Alicia", "/Person/Bob"}));  // Bob has no de label: its local name
  EXPECT_EQ(shown(german->property(german->children(german->children(0)[1])[0], "nick")), "A, Ali");
  auto none = open("#limit=0");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->children(0).empty());
}

TEST(SparqlOpen, RefusalsAndFailures) {
  auto bad = open_sparql_source("sparql:");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "sparql target: sparql: (expected sparql:URL[#limit=N&key=PRED&lang=L])");
  ASSERT_GT(failing_fake().port(), 0);
  auto down = open_sparql_source("sparql:http://u:pw@" + failing_fake().endpoint().substr(7) + "/fail");
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().message(),
            "sparql: http://u:***@" + failing_fake().endpoint().substr(7) + "/fail: status code 500");
}

// Sound form: a failed read is recorded and keeps nothing, so the next call
// asks again.
TEST(SparqlOpen, FailedReadsAreRecordedAndAskedAgain) {
  ASSERT_GT(failing_fake().port(), 0);
  (void)take_source_error();
  auto opened = open_sparql_source("sparql:" + failing_fake().endpoint() + "/flaky");
  ASSERT_TRUE(opened) << opened.error().message();
  const SparqlAdapter& source = **opened;
  const NodeId c = source.children(0).at(0);
  EXPECT_TRUE(source.children(c).empty());
  EXPECT_EQ(take_source_error(), "sparql: listing class http://e.org/C: " + failing_fake().endpoint() + "/flaky: status code 500");
  EXPECT_EQ(shown(source.metadata(c, "complete")), "true");  // the third request lists it
  EXPECT_EQ(take_source_error(), std::nullopt);
  const std::vector<NodeId> members = source.children(c);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(source.property(members[0], "name"), std::nullopt);
  EXPECT_EQ(take_source_error(), "sparql: reading http://e.org/a: " + failing_fake().endpoint() + "/flaky: status code 500");
  EXPECT_EQ(shown(source.property(members[0], "name")), "A");
  EXPECT_EQ(shown(source.property(members[0], "name")), "A");  // kept: no request
  auto count = sparql_select(failing_fake().endpoint() + "/flaky-count", "q");
  ASSERT_TRUE(count);
  EXPECT_EQ(document_at_pointer(count->rows()[0], "/n/value")->as_string(), "5");
}

std::string odd_count() {
  auto count = sparql_select(failing_fake().endpoint() + "/odd-count", "q");
  return count ? std::string(document_at_pointer(count->rows()[0], "/n/value")->as_string()) : count.error();
}

// Rows of the wrong JSON type are passed over; a class IRI no query may hold
// sends nothing and has no members, recorded as nothing.
TEST(SparqlOpen, OddRowsAndUnwritableIris) {
  ASSERT_GT(failing_fake().port(), 0);
  (void)take_source_error();
  auto opened = open_sparql_source("sparql:" + failing_fake().endpoint() + "/odd");
  ASSERT_TRUE(opened) << opened.error().message();
  const SparqlAdapter& source = **opened;
  EXPECT_EQ(paths_of(source, source.children(0)), (std::vector<std::string>{"/a b", "/C"}));
  const NodeId spaced = source.children(0)[0];
  const NodeId c = source.children(0)[1];
  EXPECT_TRUE(source.children(spaced).empty());
  EXPECT_EQ(shown(source.metadata(spaced, "complete")), "true");
  EXPECT_EQ(source.metadata(spaced, "n-rows"), std::nullopt);
  EXPECT_EQ(odd_count(), "1");
  EXPECT_EQ(paths_of(source, source.children(c)), (std::vector<std::string>{"/C/m"}));
  EXPECT_EQ(odd_count(), "2");
  EXPECT_EQ(take_source_error(), std::nullopt);
  // Sound form: a failed referrers read is recorded.
  EXPECT_TRUE(source.backlinks(source.children(c)[0]).empty());
  EXPECT_EQ(take_source_error(),
            "sparql: referrers of http://e.org/m: " + failing_fake().endpoint() + "/odd: status code 500");
}

// Sound form: a failed label query makes no node, and the listing that needed
// it keeps nothing, so the next call asks again.
TEST(SparqlOpen, AFailedLabelMakesNoNode) {
  ASSERT_GT(failing_fake().port(), 0);
  (void)take_source_error();
  auto opened = open_sparql_source("sparql:" + failing_fake().endpoint() + "/odd#key=rdfs:label");
  ASSERT_TRUE(opened) << opened.error().message();
  const SparqlAdapter& source = **opened;
  const NodeId c = source.children(0)[1];
  const std::size_t nodes = source.node_count();
  const std::string before = odd_count();
  EXPECT_TRUE(source.children(c).empty());
  const std::string labelling =
      "sparql: labelling http://e.org/m: " + failing_fake().endpoint() + "/odd: status code 500";
  EXPECT_EQ(take_source_error(), labelling);
  EXPECT_EQ(source.node_count(), nodes);
  EXPECT_TRUE(source.children(c).empty());
  EXPECT_EQ(take_source_error(), labelling);
  // Each call: the listing and the label query.
  EXPECT_EQ(std::stoi(odd_count()) - std::stoi(before), 4);
}

}  // namespace
}  // namespace nilvo
