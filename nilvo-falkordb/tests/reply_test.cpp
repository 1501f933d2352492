// FalkorDB's verbose result sets read from hand-built replies, and the target.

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

std::string shown(const Value& value) {
  std::string out;
  display_value(value, out);
  return out;
}

TEST(FalkorReply, BulkStringNumbers) {
  const std::pair<const char*, ValueTag> cases[] = {
      {"42", ValueTag::Integer},   {"-7", ValueTag::Integer},    {"+5", ValueTag::Integer},
      {"3.25", ValueTag::Float},   {"1e3", ValueTag::Float},     {"nan", ValueTag::Float},
      {"Infinity", ValueTag::Float}, {"9223372036854775808", ValueTag::Float},
      {"true", ValueTag::Boolean}, {"True", ValueTag::Text},     {"+", ValueTag::Text},
      {" 5", ValueTag::Text},      {"", ValueTag::Text},         {"0x10", ValueTag::Text},
      {"5 ", ValueTag::Text},      {"+-5", ValueTag::Text},
  };
  for (const auto& [text, tag] : cases) EXPECT_EQ(falkor_value(bulk(text)).tag(), tag) << '"' << text << '"';
  EXPECT_EQ(falkor_value(bulk("+5")).as_int(), 5);
  EXPECT_EQ(falkor_value(bulk("1e3")).as_float(), 1000.0);
  EXPECT_EQ(falkor_value(RedisReply{}).tag(), ValueTag::Null);
  EXPECT_EQ(shown(falkor_value(array({bulk("1"), bulk("x")}))), "1, x");
  EXPECT_EQ(falkor_text(bulk("a\xff")), "a\xef\xbf\xbd");
  EXPECT_EQ(falkor_text(integer(-3)), "-3");
  EXPECT_EQ(falkor_text(array({})), std::nullopt);
}

TEST(FalkorReply, EntitiesAndRows) {
  const RedisReply node = array({array({bulk("id"), integer(4)}), array({bulk("labels"), array({bulk("A"), integer(2)})}),
                                 array({bulk("properties"),
                                        array({array({bulk("name"), bulk("Ann")}), array({bulk("only")}),
                                               array({integer(7), bulk("42")}), bulk("not a pair")})})});
  auto entity = decode_entity(node);
  ASSERT_TRUE(entity);
  EXPECT_EQ(entity->id, 4);
  EXPECT_EQ(entity->labels, (std::vector<std::string>{"A", "2"}));
  ASSERT_EQ(entity->properties.size(), 2u);
  EXPECT_EQ(entity->properties[1].first, "7");
  EXPECT_EQ(entity->properties[1].second.as_int(), 42);
  // An empty pair ends the walk: no entity, even after an id; no integer id, none.
  EXPECT_EQ(decode_entity(array({array({bulk("id"), integer(1)}), array({})})).has_value(), false);
  EXPECT_EQ(decode_entity(array({array({bulk("id"), bulk("1")})})).has_value(), false);
  EXPECT_EQ(decode_entity(bulk("x")).has_value(), false);
  const RedisReply relationship = array({array({bulk("id"), integer(0)}), array({bulk("type"), bulk("KNOWS")})});
  EXPECT_EQ(decode_entity(relationship)->type, "KNOWS");
  // Rows: the arrays of the second element of a reply of three or more.
  EXPECT_TRUE(graph_rows(array({array({bulk("m")}), array({array({node})})})).empty());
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
  auto secure = parse_falkor_target("falkors://u:p@h:7/a/b?key=name,title");
  ASSERT_TRUE(secure);
  EXPECT_EQ(secure->url, "rediss://u:p@h:7/a");
  EXPECT_EQ(secure->graph, "b");
  EXPECT_EQ(secure->keys, (std::vector<std::string>{"name", "title"}));
  EXPECT_EQ(parse_falkor_target("falkor://h/g?key=")->keys, std::vector<std::string>{""});
  EXPECT_EQ(parse_falkor_target("falkor://h/g?a=1&key=x&key=y")->keys, std::vector<std::string>{"x"});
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
