// FalkorDB's compact result sets read from hand-built replies, and the target.

#include "nilvo-falkordb/src/reply/reply.hpp"
#include "nilvo-falkordb/src/target/target.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using Kind = RedisReply::Kind;

RedisReply bulk(std::string text) { return RedisReply{Kind::BulkString, std::move(text), 0, {}}; }
RedisReply integer(std::int64_t n) { return RedisReply{Kind::Integer, "", n, {}}; }
RedisReply array(std::vector<RedisReply> items) { return RedisReply{Kind::Array, "", 0, std::move(items)}; }

// `display_value` appends to the string it is given, so each call starts from an empty one.
std::string shown(const Value& value) {
  std::string out;
  display_value(value, out);
  return out;
}

// Wraps a payload as the server does, type number first: a `string` cell holding "x" becomes [2,
// "x"].
RedisReply cell(FalkorType type, RedisReply value) { return array({integer(static_cast<std::int64_t>(type)), std::move(value)}); }

// Each value read by the type the server wrote before it: a string stays a
// string whatever it looks like, a number or a list is one.
TEST(FalkorReply, CellsReadByTheirType) {
  // The schema is empty, so any id looked up would set `unknown_id`; the check after the loop
  // shows that these cells look up none.
  const FalkorSchema schema;
  FalkorDecoding d{schema};
  struct Case {
    RedisReply cell;
    const char* shown;
    ValueTag tag;
  };
  // In "a\xff" the stray byte cannot be UTF-8, so the expected text ends in the three bytes of
  // U+FFFD.
  const Case cases[] = {
      {cell(FalkorType::string, bulk("0150")), "0150", ValueTag::Text},
      {cell(FalkorType::string, bulk("+4712345678")), "+4712345678", ValueTag::Text},
      {cell(FalkorType::string, bulk("true")), "true", ValueTag::Text},
      {cell(FalkorType::string, bulk("a\xff")), "a\xef\xbf\xbd", ValueTag::Text},
      {cell(FalkorType::integer, integer(-7)), "-7", ValueTag::Integer},
      {cell(FalkorType::boolean, bulk("true")), "true", ValueTag::Boolean},
      {cell(FalkorType::real, bulk("2.5")), "2.5", ValueTag::Float},
      {cell(FalkorType::real, bulk("1e3")), "1000", ValueTag::Float},
      {cell(FalkorType::null, RedisReply{}), "", ValueTag::Null},
      {cell(FalkorType::array, array({cell(FalkorType::string, bulk("Frogner")), cell(FalkorType::string, bulk("Gamle Oslo"))})),
       "Frogner, Gamle Oslo", ValueTag::List},
      {cell(FalkorType::map, array({bulk("k"), cell(FalkorType::integer, integer(1))})), "", ValueTag::Record},
      // Malformed: a boolean that is no boolean, a double that is no number, a type unknown.
      {cell(FalkorType::boolean, bulk("yes")), "", ValueTag::Null},
      {cell(FalkorType::real, bulk("x")), "", ValueTag::Null},
      {cell(static_cast<FalkorType>(99), bulk("later")), "later", ValueTag::Text},
      {bulk("not a cell"), "", ValueTag::Null},
  };
  for (const Case& c : cases) {
    const Value value = falkor_value(c.cell, d);
    EXPECT_EQ(value.tag(), c.tag) << c.shown;
    // Null and Record cases are compared by tag alone; their `shown` text here is only a
    // placeholder.
    if (c.tag != ValueTag::Null && c.tag != ValueTag::Record) EXPECT_EQ(shown(value), c.shown);
  }
  EXPECT_FALSE(d.unknown_id);
  EXPECT_EQ(falkor_text(cell(FalkorType::string, bulk("Person"))), "Person");
  EXPECT_EQ(falkor_text(cell(FalkorType::integer, integer(-3))), "-3");
  EXPECT_EQ(falkor_text(cell(FalkorType::array, array({}))), std::nullopt);
}

TEST(FalkorReply, EntitiesNamedThroughTheSchemaAndRows) {
  // Positions are the ids: label 0 is "Person" and 1 "Actor", key 0 is "name" and 1 "zip".
  const FalkorSchema schema{{"Person", "Actor"}, {"KNOWS"}, {"name", "zip"}};
  FalkorDecoding d{schema};
  // Node 4 with label ids 1 and 0, two whole properties and two malformed ones: an array of one
  // element and a bare string. Both are skipped, which leaves two properties.
  const RedisReply node = cell(
      FalkorType::node,
      array({integer(4), array({integer(1), integer(0)}),
             array({array({integer(0), integer(2), bulk("Ann")}), array({integer(1), integer(2), bulk("0150")}),
                    array({integer(1)}), bulk("not a property")})}));
  auto entity = decode_node(node, d);
  ASSERT_TRUE(entity);
  EXPECT_EQ(entity->id, 4);
  // Label ids [1, 0] come out as Actor, then Person: the reply's order is kept.
  EXPECT_EQ(entity->labels, (std::vector<std::string>{"Actor", "Person"}));
  ASSERT_EQ(entity->properties.size(), 2u);
  EXPECT_EQ(entity->properties[1].first, "zip");
  EXPECT_EQ(entity->properties[1].second.as_text(), "0150");
  // Must come before the `newer` node is decoded, because `d` is shared and its flag stays set
  // once raised.
  EXPECT_FALSE(d.unknown_id);
  // The payload is id 0, type id 0, source 4, destination 5 and no properties; type 0 is "KNOWS".
  const RedisReply relationship =
      cell(FalkorType::edge, array({integer(0), integer(0), integer(4), integer(5), array({})}));
  EXPECT_EQ(decode_relationship(relationship, d)->type, "KNOWS");
  EXPECT_EQ(decode_node(relationship, d), std::nullopt);
  // An id past the schema: the entity without that name, and the schema said to be old.
  const RedisReply newer = cell(FalkorType::node, array({integer(9), array({integer(2)}), array({})}));
  ASSERT_TRUE(decode_node(newer, d));
  // Label id 2 is one past the two known labels, so the node comes back with no labels at all.
  EXPECT_TRUE(decode_node(newer, d)->labels.empty());
  EXPECT_TRUE(d.unknown_id);
  // A negative node id refuses the whole entity, unlike an unknown label, which costs only that
  // name.
  EXPECT_EQ(decode_node(cell(FalkorType::node, array({integer(-1), array({}), array({})})), d), std::nullopt);
  EXPECT_EQ(decode_node(bulk("x"), d), std::nullopt);
  // Rows: the arrays of the second element of a reply of three or more.
  EXPECT_TRUE(graph_rows(array({array({bulk("m")}), array({array({node})})})).empty());
  // The second element holds an array, a string and an empty array. Only "odd" is dropped, since
  // an empty array still counts as a row, so two remain.
  const auto rows = graph_rows(array({array({bulk("m")}), array({array({node}), bulk("odd"), array({})}), array({})}));
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_TRUE(graph_rows(bulk("OK")).empty());
}

TEST(FalkorTarget, FormsAndRefusals) {
  auto plain = parse_falkor_target("falkor://h/g");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->url, "redis://h");
  EXPECT_EQ(plain->graph, "g");
  EXPECT_TRUE(plain->keys.empty());
  // Everything before the last slash stays in the URL, so "/a" goes to the client and only "b" is
  // the graph.
  auto secure = parse_falkor_target("falkors://u:p@h:7/a/b?key=name,title");
  ASSERT_TRUE(secure);
  EXPECT_EQ(secure->url, "rediss://u:p@h:7/a");
  EXPECT_EQ(secure->graph, "b");
  EXPECT_EQ(secure->keys, (std::vector<std::string>{"name", "title"}));
  // An option that is present but empty gives one empty name, unlike the absent option above,
  // which gives none.
  EXPECT_EQ(parse_falkor_target("falkor://h/g?key=")->keys, std::vector<std::string>{""});
  // Other options are passed over, and the first of two `key` options wins.
  EXPECT_EQ(parse_falkor_target("falkor://h/g?a=1&key=x&key=y")->keys, std::vector<std::string>{"x"});
  // Each pair is a target and the form its message must show: no graph, an empty graph, an
  // incomplete scheme, a password to be masked and a scheme of another source.
  const std::pair<const char*, const char*> refused[] = {
      {"falkor://h", "falkor://h"}, {"falkor://h/", "falkor://h/"}, {"falkor:/", "falkor:/"},
      {"falkor://u:secret@h", "falkor://u:***@h"}, {"redis://h/g", "redis://h/g"},
  };
  for (const auto& [target, expected] : refused) {
    auto parsed = parse_falkor_target(target);
    ASSERT_FALSE(parsed) << target;
    EXPECT_EQ(parsed.error().message(), "falkordb target: " + std::string(expected) +
                                            " (expected falkor://[USER:PASS@]HOST[:PORT]/GRAPH[?key=PROP])");
  }
}

}  // namespace
}  // namespace nilvo
