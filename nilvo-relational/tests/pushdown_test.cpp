// Pushed-down scoped reverse lookups and the reference prefetch.

#include "nilvo-relational/src/adapter/relational_adapter.hpp"
#include "nilvo-relational/src/rows/rows.hpp"
#include "nilvo-relational/tests/row_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// customers keyed by id (with a second column "alt"), orders referring to them.
struct Shop {
  RowSource source;
  // Passing "alt" as target_column makes orders.customer refer to customers.alt; the same rows
  // then serve both kinds of reference.
  Shop(std::string target_column = "") {
    // Customer 2 is the odd one out: its alt is 9 while its id is 2. Customers 1 and 3 have the
    // same number in both columns.
    source.add(schema("customers", {"id", "alt"}, 0), {row({I(1), I(1)}), row({I(2), I(9)}), row({I(3), I(3)})});
    // Order 103 refers to customer 7, which is not in customers. Order 101 carries the text "1" as
    // its note, so a lookup on note can match customer 1 without a reference, and order 102 has a
    // Null note.
    source.add(schema("orders", {"id", "customer", "note"}, 0, {{"customers", 1, target_column}}),
               {row({I(100), I(1), T("a")}), row({I(101), I(2), T("1")}), row({I(102), I(1), N()}),
                row({I(103), I(7), T("b")})});
  }
};

TEST(Pushdown, ScopedReverseLookupIsOneKeyedRead) {
  Shop shop;
  // The readers handed to the adapter capture a pointer to shop.source, so shop is declared first
  // and must neither move nor die while the adapter is in use.
  RelationalAdapter adapter(shop.source.lazy(), {});
  const NodeId c1 = adapter.children_named(table_node_id(0), "1").front();
  const auto got = adapter.match_by_value("/orders/*", "customer", std::nullopt, c1);
  EXPECT_EQ(paths_of(adapter.model(), got), (std::vector<std::string>{"/orders/100", "/orders/102"}));
  // A fatal assertion, because the checks after it call calls.back(), which is undefined on an
  // empty log.
  ASSERT_EQ(shop.source.keyed_reads(1), 1u);
  EXPECT_TRUE(shop.source.calls.back().by_column);
  EXPECT_EQ(shop.source.calls.back().values, (std::vector<std::string>{"1"}));
  EXPECT_EQ(shop.source.whole_reads(1), 0u);
  // Asked again: answered from the index, no read.
  EXPECT_EQ(paths_of(adapter.model(), adapter.match_by_value("/orders/*", "customer", "x", c1)),
            (std::vector<std::string>{"/orders/100", "/orders/102"}));
  // The second ask passed "x" as its third argument and still got the same rows, so the count
  // stays at the one read made for customer 1.
  EXPECT_EQ(shop.source.keyed_reads(1), 1u);
  // No reference on orders.note: rows whose note reads as the row's key.
  EXPECT_EQ(paths_of(adapter.model(), adapter.match_by_value("/orders/*", "note", std::nullopt, c1)),
            (std::vector<std::string>{"/orders/101"}));
  // Rows fetched early keep their ids when the table is read whole.
  const std::vector<NodeId> listed = adapter.children(table_node_id(1));
  // The listing follows the source's order, even though orders 100 and 102 entered the store
  // before 101 and 103.
  EXPECT_EQ(paths_of(adapter.model(), listed), (std::vector<std::string>{"/orders/100", "/orders/101", "/orders/102",
                                                              "/orders/103"}));
  // got was filled before the whole read. Its two ids must still equal those listed for 100 (index
  // 0) and 102 (index 2), so callers may hold ids across a load.
  EXPECT_EQ(*got, (std::vector<NodeId>{listed[0], listed[2]}));
  // Loaded now: the engine walks the scope itself.
  EXPECT_EQ(adapter.match_by_value("/orders/*", "customer", std::nullopt, c1), std::nullopt);
}

// A declined lookup returns nullopt, which differs from an empty list: it says "walk the scope
// yourself", not "no rows match". Declining must also cost no read.
TEST(Pushdown, ScopedLookupDeclinesWhatItCannotAnswer) {
  Shop shop;
  RelationalAdapter adapter(shop.source.lazy(), {});
  const NodeId c1 = adapter.children_named(table_node_id(0), "1").front();
  // Counted after customer 1 has been found, so that any growth comes from the declined lookups
  // alone.
  const std::size_t calls = shop.source.calls.size();
  for (std::string_view scope : {"/orders", "/orders/100/*", "/*", "orders/*", "/nope/*", ""}) {
    EXPECT_EQ(adapter.match_by_value(scope, "customer", std::nullopt, c1), std::nullopt) << scope;
  }
  EXPECT_EQ(adapter.match_by_value("/orders/*", "missing", std::nullopt, c1), std::nullopt);
  // The target has to be a stored row. A table node, a row id with its low bit set and position 50
  // of a three-row table are each turned down.
  EXPECT_EQ(adapter.match_by_value("/orders/*", "customer", std::nullopt, table_node_id(0)), std::nullopt);
  EXPECT_EQ(adapter.match_by_value("/orders/*", "customer", std::nullopt, c1 | 1), std::nullopt);
  EXPECT_EQ(adapter.match_by_value("/orders/*", "customer", std::nullopt, row_node_id(0, 50)), std::nullopt);
  EXPECT_EQ(shop.source.calls.size(), calls);

  // A model without a keyed reader never pushes down.
  Shop eager_like;
  // lazy(false) leaves out the keyed reader, so the model can only read tables whole.
  RelationalAdapter whole(eager_like.source.lazy(false), {});
  const NodeId w1 = whole.children_named(table_node_id(0), "1").front();
  EXPECT_EQ(whole.match_by_value("/orders/*", "customer", std::nullopt, w1), std::nullopt);
  const std::vector<NodeId> batch = whole.children(table_node_id(0));
  whole.prefetch(batch, LinkDirection::incoming);
  whole.prefetch(batch, LinkDirection::outgoing);
  // Prefetch does not fall back to a whole read: without a keyed reader both directions leave
  // orders untouched.
  EXPECT_EQ(eager_like.source.whole_reads(1), 0u);
  EXPECT_EQ(eager_like.source.keyed_reads(1), 0u);

  auto eager = new_eager_relational_model(
      {LoadedTable{0, "customers", {"id"}, {}, {row({I(1)})}},
       LoadedTable{0, "orders", {"id", "customer"}, {{"customers", 1, ""}}, {row({I(5), I(1)})}}},
      max_mounted_table_number);
  ASSERT_TRUE(eager.has_value());
  RelationalAdapter book(std::move(*eager), {});
  // An eager model has its rows in memory from the start, so there is nothing to push down.
  // referrers_of still finds order 5 from those rows.
  EXPECT_EQ(book.match_by_value("/orders/*", "customer", std::nullopt, row_node_id(0, 0)), std::nullopt);
  EXPECT_EQ(paths_of(book.model(), book.referrers_of(row_node_id(0, 0), std::nullopt, std::nullopt)),
            (std::vector<std::string>{"/orders/5"}));
}

// With the reference aimed at alt, a row can be matched by its alt or by its key. The lookup
// answers only when both read the same: customer 1 has 1 and 1, customer 2 has alt 9 but key 2 and
// is declined.
TEST(Pushdown, ReferenceToANonKeyColumnAnswersOnlyWhereItReadsAsTheKey) {
  Shop shop("alt");
  RelationalAdapter adapter(shop.source.lazy(), {});
  const NodeId c1 = adapter.children_named(table_node_id(0), "1").front();
  const NodeId c2 = adapter.children_named(table_node_id(0), "2").front();
  EXPECT_EQ(paths_of(adapter.model(), adapter.match_by_value("/orders/*", "customer", std::nullopt, c1)),
            (std::vector<std::string>{"/orders/100", "/orders/102"}));
  EXPECT_EQ(adapter.match_by_value("/orders/*", "customer", std::nullopt, c2), std::nullopt);
}

TEST(Pushdown, PrefetchFetchesWhatTheStepWillReachOnce) {
  RowSource source;
  source.add(schema("customers", {"id"}, 0), {row({I(1)}), row({I(2)}), row({I(3)})});
  // Only the first reference can be fetched. The second names a table that does not exist, the
  // third a column that customers lacks.
  source.add(schema("orders", {"id", "customer", "ghost", "misc"}, 0,
                    {{"customers", 1, ""}, {"nowhere", 2, ""}, {"customers", 3, "nope"}}),
             {row({I(100), I(1), I(1), I(1)}), row({I(101), I(2), I(1), I(1)}), row({I(102), I(1), N(), N()}),
              row({I(103), N(), N(), N()})});
  RelationalAdapter adapter(source.lazy(), {});
  const std::vector<NodeId> orders = adapter.children(table_node_id(1));
  ASSERT_EQ(orders.size(), 4u);
  // The batch mixes in repeats and ids that are not stored rows, to show that prefetch filters its
  // input rather than relying on the caller.
  std::vector<NodeId> batch = orders;
  batch.push_back(orders[0]);            // listed twice
  batch.push_back(table_node_id(1));     // not rows: ignored
  batch.push_back(orders[0] | 1);
  batch.push_back(row_node_id(1, 40));
  batch.push_back(0);
  adapter.prefetch(batch, LinkDirection::outgoing);
  ASSERT_EQ(source.keyed_reads(0), 1u);  // the missing table and column are skipped
  // The customer cells are 1, 2, 1 and Null. The repeat and the Null are dropped before the read,
  // leaving two values.
  EXPECT_EQ(source.calls.back().values, (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(source.calls.back().by_column);
  // The links now answer from the store.
  const std::size_t calls = source.calls.size();
  // The returned links are ignored here; what matters is that asking for them adds no call to the
  // log.
  for (NodeId order : orders) adapter.links(order);
  EXPECT_EQ(source.calls.size(), calls);
  EXPECT_EQ(source.whole_reads(0), 0u);
}

TEST(Pushdown, IncomingPrefetchReadsReferringRowsByColumn) {
  RowSource source;
  source.add(schema("customers", {"id", "alt"}, 0), {row({I(1), T("p")}), row({I(2), T("q")})});
  source.add(schema("orders", {"id", "customer", "by_alt"}, 0, {{"customers", 1, ""}, {"customers", 2, "alt"}}),
             {row({I(100), I(1), T("q")}), row({I(101), I(2), N()}), row({I(102), I(1), T("p")})});
  RelationalAdapter adapter(source.lazy(), {});
  // This whole read of customers is calls[0], so the two keyed reads of orders checked below are
  // calls[1] and calls[2].
  const std::vector<NodeId> customers = adapter.children(table_node_id(0));
  adapter.prefetch(customers, LinkDirection::incoming);
  // One read per reference, in the order they are declared: first by customer with the ids, then
  // by by_alt with the alt texts.
  ASSERT_EQ(source.keyed_reads(1), 2u);
  EXPECT_EQ(source.calls[1].column, 1u);
  EXPECT_EQ(source.calls[1].values, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(source.calls[2].column, 2u);
  EXPECT_EQ(source.calls[2].values, (std::vector<std::string>{"p", "q"}));
  const std::size_t calls = source.calls.size();
  // Backlinks count references, not rows. Customer 1 is reached from 100 and 102 through customer
  // and again from 102 through by_alt, making three; customer 2 from 101 and 100, making two.
  EXPECT_EQ(adapter.backlinks(customers[0]).size(), 3u);
  EXPECT_EQ(adapter.backlinks(customers[1]).size(), 2u);
  EXPECT_EQ(source.calls.size(), calls);
}

}  // namespace
}  // namespace nilvo
