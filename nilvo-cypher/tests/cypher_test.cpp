// The Cypher helpers: identifiers, literals, the relationship statement and
// the relationship cache.

#include "nilvo-cypher/src/edge_cache/edge_cache.hpp"
#include "nilvo-cypher/src/text/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace nilvo {
namespace {

TEST(CypherText, ListingOrderAndResolveStatement) {
  // With no key properties the order falls back to the server's id.
  EXPECT_EQ(key_order_text({}), "id(m)");
  EXPECT_EQ(key_order_text({"name", "ti`tle"}), "m.`name`, m.`ti``tle`");
  // Two keys are given but only the first enters the condition. The backtick in the label is
  // doubled, while the quote in the value takes a backslash.
  EXPECT_EQ(resolve_statement_text("Mo`vie", {"name", "title"}, Value::text("it's")),
            "MATCH (m:`Mo``vie`) WHERE m.`name` = 'it\\'s' RETURN m LIMIT 1");
  EXPECT_EQ(resolve_statement_text("Movie", {}, Value::integer(-5)), "MATCH (m:`Movie`) WHERE id(m) = -5 RETURN m LIMIT 1");
}

TEST(CypherText, IdentifiersAndLiterals) {
  EXPECT_EQ(quote_cypher_identifier("a`b"), "`a``b`");
  EXPECT_EQ(quote_cypher_identifier(""), "``");
  // The backtick inside the name is doubled, so everything after it remains part of one identifier
  // instead of becoming Cypher.
  EXPECT_EQ(quote_cypher_identifier("A`) DETACH DELETE (n"), "`A``) DETACH DELETE (n`");
  EXPECT_EQ(quote_cypher_identifier("a b:c"), "`a b:c`");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The smallest integer has no positive counterpart in 64 bits, so it would break a writer that
  // negates first. Reals drop an empty fraction (3.0 gives 3), are written without an exponent
  // (1e21 in full) and keep the sign of zero. Backslash and quote are escaped separately, so the
  // two characters \' become four between the outer quotes. Null becomes an empty quoted text.
  const std::pair<Value, const char*> cases[] = {
      {Value::integer(-5), "-5"},
      {Value::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value::real(2.5), "2.5"},
      {Value::real(3.0), "3"},
      {Value::real(0.1), "0.1"},
      {Value::real(1e21), "1000000000000000000000"},
      {Value::real(-0.0), "-0"},
      {Value::real(nan), "NaN"},
      {Value::real(inf), "inf"},
      {Value::real(-inf), "-inf"},
      {Value::text("it's"), "'it\\'s'"},
      {Value::text("\\"), "'\\\\'"},
      {Value::text("\\'"), "'\\\\\\''"},
      {Value::boolean(false), "false"},
      {Value::null(), "''"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(cypher_literal(value), expected) << expected;
}

// The flag turns only the arrow: `n` remains the node in the condition and `m` the other end.
// Ordering by type and then id gives the rows a fixed order by those two.
TEST(CypherText, RelationshipStatement) {
  EXPECT_EQ(edge_query_text("id(n) = 7", false),
            "MATCH (n)-[r]->(m) WHERE id(n) = 7 RETURN r, m ORDER BY type(r), id(m)");
  EXPECT_EQ(edge_query_text("id(n) = 7", true),
            "MATCH (n)<-[r]-(m) WHERE id(n) = 7 RETURN r, m ORDER BY type(r), id(m)");
}

TEST(CypherText, ResolveStatementQuotesKeyAndValue) {
  EXPECT_EQ(resolve_statement_text("Per`son", {"na`me", "other"}, Value::text("B'ob")),
            "MATCH (m:`Per``son`) WHERE m.`na``me` = 'B\\'ob' RETURN m LIMIT 1");
  EXPECT_EQ(resolve_statement_text("Person", {}, Value::integer(7)), "MATCH (m:`Person`) WHERE id(m) = 7 RETURN m LIMIT 1");
}

TEST(EdgeCache, AbsentEmptyReplacedAndPerDirection) {
  EdgeCache cache;
  EXPECT_EQ(edge_cache_get(cache, 3, LinkDirection::outgoing), std::nullopt);
  // A stored empty list must differ from no entry, so that a node without relationships counts as
  // already read.
  edge_cache_put(cache, 3, LinkDirection::outgoing, {});
  ASSERT_TRUE(edge_cache_get(cache, 3, LinkDirection::outgoing));
  EXPECT_TRUE(edge_cache_get(cache, 3, LinkDirection::outgoing)->empty());
  edge_cache_put(cache, 3, LinkDirection::outgoing, {{"A", 4}});
  // A second put replaces the list, so "A" must not appear beside "B" and "C".
  edge_cache_put(cache, 3, LinkDirection::outgoing, {{"B", 5}, {"C", 6}});
  EXPECT_EQ(edge_cache_get(cache, 3, LinkDirection::outgoing), (EdgeList{{"B", 5}, {"C", 6}}));
  // Each direction has its own entry: filling outgoing leaves incoming absent, and the put below
  // must not disturb the two outgoing edges.
  EXPECT_EQ(edge_cache_get(cache, 3, LinkDirection::incoming), std::nullopt);
  edge_cache_put(cache, 3, LinkDirection::incoming, {{"D", 1}});
  EXPECT_EQ(edge_cache_get(cache, 3, LinkDirection::incoming), (EdgeList{{"D", 1}}));
  EXPECT_EQ(edge_cache_get(cache, 3, LinkDirection::outgoing)->size(), 2u);
}

}  // namespace
}  // namespace nilvo
