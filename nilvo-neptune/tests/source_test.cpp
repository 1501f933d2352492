// The Neptune source against the loopback fake (server/neptune_server.py),
// which checks every signature with botocore: requests and their errors, the
// labels at open, the tree, relationships both ways and the key lookup.

#include "nilvo-neptune/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// One fake serves the whole test program, started by the first call. Its first output line is
// awaited once, before a caller can use the port.
testing::LoopbackChild& fake() {
  static testing::LoopbackChild running("nilvo-neptune/tests/server/neptune_server.py");
  static const bool ready = !running.read_line().empty();
  (void)ready;
  return running;
}

// The graph name becomes the last piece of the endpoint path, so statements for "main" go to
// "/main/openCypher". The host is left empty, which the parser allows beside an endpoint.
// `options` is appended as it stands and must start with "&".
std::string target(std::string_view graph, std::string_view options = "") {
  return "neptune://?endpoint=http://127.0.0.1:" + std::to_string(fake().port()) + "/" + std::string(graph) +
         "&region=us-east-1" + std::string(options);
}

// The statements since the last call.
std::vector<std::string> statements() {
  fake().write_line("log");
  auto log = read_json_document(fake().read_line());
  std::vector<std::string> out;
  if (!log || !log->is(DocumentKind::Array)) return out;
  for (const Document& each : log->as_array()) out.emplace_back(each.as_string());
  return out;
}

// Makes the next `times` statements containing `word` fail. The reply line has to be read here, or
// the next `statements()` would take it for the log.
void fail_next(std::string_view word, int times) {
  fake().write_line("fail " + std::string(word) + " " + std::to_string(times));
  (void)fake().read_line();
}

// "(none)" keeps an absent value apart from one whose text is empty, such as an empty label list.
std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  return out;
}

std::vector<std::string> paths_of(const NeptuneAdapter& source, const std::vector<NodeId>& ids) {
  std::vector<std::string> out;
  for (NodeId id : ids) out.push_back(source.node_path(id));
  return out;
}

// Gives each test known credentials, no pending source error and an empty statement log. The
// credentials go through the environment because `open_neptune_source` loads them itself.
class NeptuneSource : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so nothing runs without the fake.
    ASSERT_GT(fake().port(), 0) << "no Neptune fake";
    ::setenv("AWS_ACCESS_KEY_ID", "AKNEPTUNE", 1);
    ::setenv("AWS_SECRET_ACCESS_KEY", "neptune-secret", 1);
    ::unsetenv("AWS_SESSION_TOKEN");
    (void)take_source_error();
    (void)statements();
  }
  // A test that provokes a source error must take it itself, as one left over fails here. This
  // also proves that the remaining calls recorded nothing.
  void TearDown() override { EXPECT_EQ(take_source_error(), std::nullopt); }

  std::shared_ptr<const NeptuneAdapter> open(std::string_view graph, std::string_view options = "") {
    auto opened = open_neptune_source(target(graph, options));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  // Skips the open, so the request functions are tested alone, with no label lookup in the log.
  NeptuneConnection connection(std::string_view graph) {
    return NeptuneConnection{*parse_neptune_target(target(graph)), AwsCredentials{"AKNEPTUNE", "neptune-secret", {}}};
  }
};

// Works on `run_opencypher` directly: the encoded body, the signed header names, the wording of
// failures and a response without rows.
TEST_F(NeptuneSource, RequestsBodiesAndErrors) {
  // The form body, and headers the fake's signature check accepted.
  auto echo = run_opencypher(connection("errors"), "RETURN 'it\xc3\xa9' AS x");
  ASSERT_TRUE(echo) << echo.error().message();
  ASSERT_EQ(echo->rows().size(), 1u);
  // A space becomes "+", the quote "%27", and the accented letter its two UTF-8 bytes "%C3%A9".
  EXPECT_EQ(document_at_pointer(echo->rows()[0], "/body")->as_string(), "query=RETURN+%27it%C3%A9%27+AS+x");
  const Document* signed_names = document_at_pointer(echo->rows()[0], "/headers/authorization");
  ASSERT_NE(signed_names, nullptr);
  // The closing comma is part of the searched text, so the list must end at x-amz-date with no
  // further signed header.
  EXPECT_NE(signed_names->as_string().find("SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date,"),
            std::string::npos)
      << signed_names->as_string();
  // The second case has a "detailedMessage" that is no string: the whole body is shown and "m" is
  // not picked.
  const std::pair<const char*, const char*> failures[] = {
      {"string", "neptune: 400: bad statement"},
      {"number", R"(neptune: 400: {"detailedMessage": 5, "message": "m"})"},
      {"message", "neptune: 400: only a message"},
  };
  for (const auto& [query, message] : failures) {
    auto failed = run_opencypher(connection("errors"), query);
    ASSERT_FALSE(failed) << query;
    EXPECT_EQ(failed.error().message(), message);
  }
  auto html = run_opencypher(connection("errors"), "notjson");
  // The exchange itself succeeded and only the decoding failed. Just the prefix is compared, since
  // the JSON reader words the rest.
  ASSERT_FALSE(html);
  EXPECT_TRUE(html.error().message().starts_with("neptune: decoding response: ")) << html.error().message();
  auto empty = run_opencypher(connection("errors"), "noresults");
  ASSERT_TRUE(empty);
  // Zero rows are a success here, so callers have to handle an empty range.
  EXPECT_TRUE(empty->rows().empty());
  // A wrong secret is refused by the signature check.
  NeptuneConnection wrong = connection("errors");
  // Only the secret differs from the accepted connection, so the 403 comes from the signature. The
  // message must not repeat the secret either.
  wrong.credentials.secret_access_key = "not-the-secret";
  auto refused = run_opencypher(wrong, "RETURN 1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "neptune: 403: signature mismatch");
  EXPECT_EQ(refused.error().message().find("not-the-secret"), std::string::npos);
}

// Covers the ways an open can end: labels from the summary, labels from the fallback statement, no
// labels at all, and a failure.
TEST_F(NeptuneSource, LabelsAtOpen) {
  auto main = open("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->labels(), (std::vector<std::string>{"Movie", "Person"}));
  EXPECT_TRUE(statements().empty());  // the summary answered
  auto odd = open("odd");
  ASSERT_TRUE(odd);
  // The order is by bytes, so capitals come before small letters and "Ti`ck" stands before "a".
  EXPECT_EQ(odd->labels(), (std::vector<std::string>{"A", "B", "Ti`ck", "a", "b"}));
  EXPECT_EQ(statements(), std::vector<std::string>{std::string(neptune_label_query)});
  // Having no labels is no error: the root exists, with no children and an empty label list.
  auto empty = open("empty");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->children(0).empty());
  EXPECT_EQ(shown(empty->metadata(0, "labels")), "");
  // When the fallback statement fails too, its error is returned by the open and not recorded as a
  // source error, which TearDown confirms.
  auto none = open_neptune_source(target("nolabels"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "neptune: 500: no graph");
}

// Uses labels and keys with awkward values to check naming, parents, quoting and what happens
// after a failure.
TEST_F(NeptuneSource, TreeNamesParentsAndAttributes) {
  auto source = open("odd", "&key=title,name");
  ASSERT_TRUE(source);
  // The root is 0 and the groups take 1 to 5 in this order; the literal ids below rely on it.
  EXPECT_EQ(paths_of(*source, source->children(0)), (std::vector<std::string>{"/A", "/B", "/Ti`ck", "/a", "/b"}));
  (void)statements();
  // Listed under A, its parent B (its first label).
  const std::vector<NodeId> a_members = source->children(1);
  ASSERT_EQ(a_members.size(), 1u);
  const NodeId x = a_members[0];
  EXPECT_EQ(source->node_path(x), "/B/X");
  EXPECT_EQ(source->reference_label(x), "B");
  EXPECT_EQ(source->traits(x), (std::vector<std::string>{"B", "A"}));
  // The node carries both labels, so listing B finds it again under the same id instead of making
  // a second node.
  EXPECT_EQ(source->children(2), a_members);
  // title wins over name; no properties: the id; a null key: its display text.
  EXPECT_EQ(paths_of(*source, source->children(3)), std::vector<std::string>{"/Ti`ck/7"});
  EXPECT_EQ(paths_of(*source, source->children(4)), (std::vector<std::string>{"/a/o3", "/a/"}));
  const std::vector<std::string> sent = statements();
  // The earlier `children` calls account for these four statements. Group 5 has not been listed
  // yet, which the failure check below needs.
  ASSERT_EQ(sent.size(), 4u);  // A, B, Ti`ck, a: one each
  EXPECT_EQ(sent[0], "MATCH (m:`A`) RETURN m ORDER BY coalesce(m.`title`, m.`name`, id(m))");
  // A backtick inside a label is doubled, so it cannot end the quoted name.
  EXPECT_EQ(sent[2], "MATCH (m:`Ti``ck`) RETURN m ORDER BY coalesce(m.`title`, m.`name`, id(m))");
  // The null key gave this node an empty name, yet `property` reports no value for it, and its id
  // stays readable as metadata.
  const NodeId null_named = source->children(4)[1];
  EXPECT_EQ(source->property(null_named, "name"), std::nullopt);
  EXPECT_EQ(shown(source->metadata(null_named, "id")), "o4");
  EXPECT_EQ(shown(source->metadata(null_named, "labels")), "a");
  EXPECT_EQ(source->traits(1), std::vector<std::string>{"label"});
  EXPECT_TRUE(source->traits(0).empty());
  EXPECT_EQ(source->property(1, "name"), std::nullopt);
  // "n-rows" exists for label groups only, so the root answers none and sends nothing.
  EXPECT_EQ(source->metadata(0, "n-rows"), std::nullopt);
  // The count is a statement per call, quoted.
  EXPECT_EQ(shown(source->metadata(3, "n-rows")), "1");
  EXPECT_EQ(shown(source->metadata(3, "n-rows")), "1");
  EXPECT_EQ(statements(), (std::vector<std::string>(2, "MATCH (m:`Ti``ck`) RETURN count(m) AS c")));
  // Failures are recorded and asked again.
  fail_next("`b`", 2);
  // Of the two failures set up, the listing uses one and the count the other. The third statement
  // succeeds, which shows that the failed listing was not stored as an empty group.
  EXPECT_TRUE(source->children(5).empty());
  EXPECT_EQ(take_source_error(), "neptune: listing label b: neptune: 500: boom");
  EXPECT_EQ(source->metadata(5, "n-rows"), std::nullopt);
  EXPECT_EQ(take_source_error(), "neptune: counting a label: neptune: 500: boom");
  EXPECT_EQ(paths_of(*source, source->children(5)), std::vector<std::string>{"/b/Z"});
  // An id that was never issued answers empty and takes the root's path, without a source error.
  EXPECT_TRUE(source->children(99999).empty());
  EXPECT_EQ(source->node_path(99999), "/");
}

// Follows the edge cache and the property table through both directions, counting statements to
// show which calls are answered from memory.
TEST_F(NeptuneSource, RelationshipsAndTheirProperties) {
  auto source = open("main", "&key=name");
  ASSERT_TRUE(source);
  const std::vector<NodeId> people = source->children(2);
  ASSERT_EQ(paths_of(*source, people), (std::vector<std::string>{"/Person/Ann", "/Person/Bob"}));
  const NodeId ann = people[0];
  const NodeId bob = people[1];
  (void)statements();
  // The root and a label group have no relationships and cost no statement.
  EXPECT_TRUE(source->links(0).empty());
  EXPECT_TRUE(source->links(1).empty());
  EXPECT_TRUE(statements().empty());
  const std::vector<Link> out = source->links(ann);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].label, "DIRECTED");
  // Two parallel edges of one type reach the same movie. Both stay in the list, although they
  // share start, type and end.
  EXPECT_EQ(out[0].node, out[1].node);
  const NodeId heat = out[0].node;
  EXPECT_EQ(source->node_path(heat), "/Movie/Heat");
  // The repeated call is served from the cache, so the log below holds a single statement.
  EXPECT_EQ(source->links(ann), out);
  EXPECT_EQ(statements(), std::vector<std::string>{
                              "MATCH (n)-[r]->(m) WHERE id(n) = 'p1' RETURN r, m ORDER BY type(r), id(m)"});
  EXPECT_EQ(shown(source->link_property(ann, "DIRECTED", heat, "role")), "director");
  EXPECT_EQ(shown(source->link_property(ann, "DIRECTED", heat, "missing")), "(none)");
  // Incoming edges fill the property table too.
  const std::vector<Link> in = source->backlinks(heat);
  // Sorted by type and then by far id, so ACTED_IN comes before the two DIRECTED edges.
  EXPECT_EQ(in, (std::vector<Link>{{"ACTED_IN", bob}, {"DIRECTED", ann}, {"DIRECTED", ann}}));
  EXPECT_EQ(statements().size(), 1u);
  // Bob's outgoing edges were never read; the backlinks of Heat filed this triple under Bob, so
  // the lookup needs no statement.
  EXPECT_EQ(shown(source->link_property(bob, "ACTED_IN", heat, "role")), "(none)");
  EXPECT_TRUE(statements().empty());
  // A missing triple: the outgoing edges of its start once, then nothing.
  EXPECT_EQ(source->link_property(heat, "DIRECTED", ann, "role"), std::nullopt);
  EXPECT_EQ(source->link_property(heat, "DIRECTED", ann, "role"), std::nullopt);
  EXPECT_EQ(statements().size(), 1u);
  // A failure stores nothing: the next call asks again.
  const NodeId quoted = source->children(1)[1];
  fail_next("'m2'", 1);
  EXPECT_TRUE(source->backlinks(quoted).empty());
  EXPECT_EQ(take_source_error(), "neptune: reading the relationships of a node: neptune: 500: boom");
  // The single failure is used up and no empty list was cached, so the same call now reaches the
  // server and finds the edge.
  EXPECT_EQ(source->backlinks(quoted), (std::vector<Link>{{"DIRECTED", bob}}));
  // A property that is present but null gives a Null value, unlike a missing one, which gives
  // none.
  EXPECT_EQ(source->link_property(bob, "DIRECTED", quoted, "role")->tag(), ValueTag::Null);
}

// Checks which inputs send a statement, how the compared value is written, and that a resolved
// node is the one a listing returns.
TEST_F(NeptuneSource, ResolveByKeyOrId) {
  auto source = open("main", "&key=name,born");
  ASSERT_TRUE(source);
  const std::vector<NodeId> movies = source->children(1);
  ASSERT_EQ(paths_of(*source, movies), (std::vector<std::string>{"/Movie/Heat", "/Movie/It's \\ here"}));
  (void)statements();
  // A missing label and a missing property both end the lookup before any request, as the empty
  // log shows.
  EXPECT_EQ(source->resolve(movies[0], "director", std::nullopt), std::nullopt);
  EXPECT_EQ(source->resolve(movies[0], "absent", "Person"), std::nullopt);
  EXPECT_TRUE(statements().empty());
  const std::optional<NodeId> ann = source->resolve(movies[0], "director", "Person");
  ASSERT_TRUE(ann);
  EXPECT_EQ(source->node_path(*ann), "/Person/Ann");
  // Two keys are configured, but only the first, "name", is compared.
  EXPECT_EQ(statements(), std::vector<std::string>{"MATCH (m:`Person`) WHERE m.`name` = 'Ann' RETURN m LIMIT 1"});
  // Resolving came first and the listing second, and both give one id, so resolving ahead of a
  // listing makes no duplicate.
  EXPECT_EQ(source->children(2)[0], *ann);
  // A value with a quote and a backslash travels as a literal.
  EXPECT_EQ(source->resolve(movies[1], "title", "Movie"), movies[1]);
  // `back()` is used because the log also holds the Person listing from `children(2)`. In the
  // statement the quote and the backslash each gain a backslash, and the C++ literal doubles those
  // again.
  EXPECT_EQ(statements().back(), "MATCH (m:`Movie`) WHERE m.`name` = 'It\\'s \\\\ here' RETURN m LIMIT 1");
  fail_next("Person", 1);
  // A failure and a missing match both return none; only the recorded source error tells them
  // apart.
  EXPECT_EQ(source->resolve(movies[0], "director", "Person"), std::nullopt);
  EXPECT_EQ(take_source_error(), "neptune: resolving into label Person: neptune: 500: boom");
  // Without keys the id is compared.
  auto by_id = open("main");
  ASSERT_TRUE(by_id);
  const NodeId heat = by_id->children(1)[0];
  EXPECT_EQ(by_id->node_path(heat), "/Movie/m1");
  (void)statements();
  // The value "Ann" is a name and not an id, so no Person matches. That is no error, and TearDown
  // would catch one.
  EXPECT_EQ(by_id->resolve(heat, "director", "Person"), std::nullopt);
  EXPECT_EQ(statements(), std::vector<std::string>{"MATCH (m:`Person`) WHERE id(m) = 'Ann' RETURN m LIMIT 1"});
}

}  // namespace
}  // namespace nilvo
