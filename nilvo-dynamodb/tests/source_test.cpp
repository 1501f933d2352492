// The DynamoDB source against the loopback fake (server/dynamodb_fake.py),
// which checks every signature with botocore and serves the pages, markers
// and failures a real service does not give on demand.

#include "nilvo-dynamodb/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/loopback_child.hpp"

#include "nilvo-engine/src/source/paging/paging.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

testing::LoopbackChild& fake() {
  static testing::LoopbackChild running("nilvo-dynamodb/tests/server/dynamodb_fake.py");
  return running;
}

// The requests since the last call: one JSON list of [operation, body].
std::string requests() {
  fake().write_line("log");
  std::string line = fake().read_line();
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  return out;
}

class DynamodbSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(fake().port(), 0) << "no DynamoDB fake: " << fake().read_line();
    ::setenv("AWS_ACCESS_KEY_ID", "AK", 1);
    ::setenv("AWS_SECRET_ACCESS_KEY", "SK", 1);
    ::unsetenv("AWS_SESSION_TOKEN");
    (void)take_source_error();
    (void)requests();
  }
  void TearDown() override { EXPECT_EQ(take_source_error(), std::nullopt); }

  std::shared_ptr<const DynamodbAdapter> open(std::string_view path = "") {
    auto opened = open_dynamodb_source("dynamodb://eu-west-1?endpoint=" + fake().endpoint() + std::string(path));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  NodeId table(const DynamodbAdapter& source, std::string_view name) {
    for (NodeId id : source.children(0))
      if (source.name(id) == name) return id;
    ADD_FAILURE() << "no table " << name;
    return 0;
  }
  std::vector<std::string> paths(const DynamodbAdapter& source, const std::vector<NodeId>& ids) {
    std::vector<std::string> out;
    for (NodeId id : ids) out.push_back(source.node_path(id));
    return out;
  }
};

TEST_F(DynamodbSource, ListingPagesSignedAndSorted) {
  auto source = open();
  ASSERT_TRUE(source);
  EXPECT_EQ(requests(), R"([["ListTables", "{}"], ["ListTables", "{\"ExclusiveStartTableName\":\"b\"}"], )"
                        R"(["ListTables", "{\"ExclusiveStartTableName\":\"c\"}"]])");
  std::vector<std::string> names;
  for (NodeId id : source->children(0)) names.push_back(*source->name(id));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "M400", "a", "b", "big", "customers", "empties", "events", "exact", "fails",
                                             "html502", "m400", "nohash", "notjson", "nums", "orders", "repeat", "t",
                                             "twohash"}));
  EXPECT_EQ(source->node_path(0), "/");

  ::setenv("AWS_SECRET_ACCESS_KEY", "wrong", 1);
  auto refused = open_dynamodb_source("dynamodb://eu-west-1?endpoint=" + fake().endpoint());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "dynamodb: ListTables: 400: The request signature we calculated does not match");
  EXPECT_EQ(requests(), R"([["!unsigned", "{}"]])");

  ::setenv("AWS_SECRET_ACCESS_KEY", "SK", 1);
  auto repeated = open_dynamodb_source("dynamodb://eu-west-1?endpoint=" + fake().endpoint() + "/repeat");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().message(), "dynamodb: ListTables: the service repeated its page marker");

  // Two markers taking turns are a repeat too; ever new ones end at the page bound.
  auto alternate = open_dynamodb_source("dynamodb://eu-west-1?endpoint=" + fake().endpoint() + "/alternate");
  ASSERT_FALSE(alternate);
  EXPECT_EQ(alternate.error().message(), "dynamodb: ListTables: the service repeated its page marker");
  const std::uint64_t saved = listing_page_bound;
  listing_page_bound = 40;
  (void)requests();
  auto endless = open_dynamodb_source("dynamodb://eu-west-1?endpoint=" + fake().endpoint() + "/endless");
  listing_page_bound = saved;
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().message(), "dynamodb: ListTables: more than 40 pages");
  const std::string log = requests();
  EXPECT_EQ(std::count(log.begin(), log.end(), '['), 41);  // the list, then 40 requests
}

TEST_F(DynamodbSource, ScansPagesAndOrdersItems) {
  auto source = open();
  ASSERT_TRUE(source);
  (void)requests();
  const NodeId t = table(*source, "t");
  EXPECT_EQ(paths(*source, source->children(t)), (std::vector<std::string>{"/t/k1", "/t/k9"}));
  EXPECT_EQ(requests(), R"([["DescribeTable", "{\"TableName\":\"t\"}"], ["Scan", "{\"TableName\":\"t\"}"], )"
                        R"(["Scan", "{\"TableName\":\"t\",\"ExclusiveStartKey\":{\"id\":{\"S\":\"k9\"},\"a\":{\"N\":\"1\"}}}"]])");
  // Listed once: no request the second time.
  EXPECT_EQ(source->children(t).size(), 2u);
  EXPECT_EQ(requests(), "[]");

  // Text order of the key texts; an element that is no object has an empty label.
  EXPECT_EQ(paths(*source, source->children(table(*source, "nums"))),
            (std::vector<std::string>{"/nums/", "/nums/10", "/nums/9"}));
  // No HASH: empty labels in scan order; two HASH elements: the last.
  const std::vector<NodeId> unlabelled = source->children(table(*source, "nohash"));
  ASSERT_EQ(unlabelled.size(), 2u);
  EXPECT_EQ(source->name(unlabelled[0]), "");
  EXPECT_EQ(shown(source->property(unlabelled[0], "seq")), "2");
  EXPECT_EQ(paths(*source, source->children(table(*source, "twohash"))),
            (std::vector<std::string>{"/twohash/y", "/twohash/z"}));
  // Equal partition keys share a label, in sort key order.
  const std::vector<NodeId> events = source->children(table(*source, "events"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(source->name(events[0]), "u1");
  EXPECT_EQ(shown(source->property(events[0], "seq")), "1");
  EXPECT_EQ(shown(source->metadata(table(*source, "events"), "range-key")), "seq");
  EXPECT_EQ(shown(source->metadata(table(*source, "events"), "hash-key")), "user");
  EXPECT_EQ(shown(source->metadata(table(*source, "t"), "range-key")), "(none)");
  EXPECT_EQ(shown(source->metadata(events[0], "table")), "events");
  EXPECT_EQ(shown(source->metadata(events[0], "hash-key")), "(none)");
  EXPECT_EQ(source->traits(events[0]), std::vector<std::string>{"item"});
  EXPECT_EQ(source->traits(t), std::vector<std::string>{"table"});
  EXPECT_EQ(source->reference_label(events[0]), "events");
}

TEST_F(DynamodbSource, FailuresAreRecordedAndAskedAgain) {
  auto source = open();
  ASSERT_TRUE(source);
  const std::pair<const char*, const char*> failing[] = {
      {"m400", "dynamodb: DescribeTable: 400: lower"},
      {"M400", "dynamodb: DescribeTable: 400: upper"},
      {"html502", "dynamodb: DescribeTable: 502: <html><body>Bad gateway</body></html>"},
      {"repeat", "dynamodb: Scan: the service repeated its page marker"},
  };
  for (const auto& [name, message] : failing) {
    EXPECT_TRUE(source->children(table(*source, name)).empty()) << name;
    EXPECT_EQ(take_source_error(), "dynamodb: scanning table " + std::string(name) + ": " + message);
  }
  const NodeId notjson = table(*source, "notjson");
  EXPECT_TRUE(source->children(notjson).empty());
  const std::optional<std::string> parse = take_source_error();
  ASSERT_TRUE(parse);
  EXPECT_TRUE(parse->starts_with("dynamodb: scanning table notjson: dynamodb: Scan: parsing response: ")) << *parse;
  // Nothing stored: the next ask scans again.
  (void)requests();
  EXPECT_TRUE(source->children(notjson).empty());
  (void)take_source_error();
  EXPECT_EQ(requests(), R"([["Scan", "{\"TableName\":\"notjson\"}"]])");
  // A failed description answers none and is recorded.
  EXPECT_EQ(source->metadata(table(*source, "m400"), "hash-key"), std::nullopt);
  EXPECT_EQ(take_source_error(), "dynamodb: describing table m400: dynamodb: DescribeTable: 400: lower");
}

TEST_F(DynamodbSource, ResolveByPartitionKey) {
  auto source = open();
  ASSERT_TRUE(source);
  const std::vector<NodeId> items = source->children(table(*source, "nums"));
  const NodeId nine = items[2];
  (void)requests();
  // "id" names no table ("ids", "id"); a label names one.
  EXPECT_EQ(source->resolve(nine, "id", std::nullopt), std::nullopt);
  EXPECT_EQ(requests(), "[]");
  EXPECT_EQ(source->resolve(nine, "id", std::string_view("orders")), std::nullopt);
  EXPECT_EQ(requests(), R"([["DescribeTable", "{\"TableName\":\"orders\"}"], )"
                        R"(["GetItem", "{\"TableName\":\"orders\",\"Key\":{\"id\":{\"N\":\"9\"}}}"]])");
  // order_id tries "orders" (then "order"): a parentless item whose table is orders.
  (void)requests();
  auto order = source->resolve(nine, "order_id", std::nullopt);
  ASSERT_TRUE(order);
  EXPECT_EQ(requests(), R"([["GetItem", "{\"TableName\":\"orders\",\"Key\":{\"id\":{\"N\":\"5\"}}}"]])");
  EXPECT_EQ(source->parent(*order), std::nullopt);
  EXPECT_EQ(source->node_path(*order), "/5");
  EXPECT_EQ(shown(source->metadata(*order, "table")), "orders");
  EXPECT_EQ(shown(source->property(*order, "customer_id")), "c1");
  // Each resolve appends a node of its own.
  EXPECT_NE(source->resolve(nine, "order_id", std::nullopt), order);
  (void)requests();
  const NodeId ten = items[1];
  EXPECT_EQ(source->resolve(ten, "missing", std::string_view("orders")), std::nullopt);
  // A NaN key has no decimal text: nothing is sent.
  EXPECT_TRUE(std::isnan(source->property(ten, "ref")->as_float()));
  EXPECT_EQ(source->resolve(ten, "ref", std::string_view("orders")), std::nullopt);
  EXPECT_EQ(requests(), "[]");
  const std::vector<NodeId> events = source->children(table(*source, "events"));
  (void)requests();
  auto found = source->resolve(events[0], "user", std::string_view("events"));
  ASSERT_TRUE(found);
  EXPECT_EQ(source->parent(*found), std::nullopt);
  EXPECT_EQ(source->node_path(*found), "/u1");
  EXPECT_EQ(shown(source->metadata(*found, "table")), "events");
  // The schema was read by the listing: only the Query goes out.
  EXPECT_EQ(requests(), R"([["Query", )"
                        R"("{\"TableName\":\"events\",\"KeyConditionExpression\":\"#k = :v\",)"
                        R"(\"ExpressionAttributeNames\":{\"#k\":\"user\"},\"ExpressionAttributeValues\":)"
                        R"({\":v\":{\"S\":\"u1\"}},\"Limit\":1}"]])");
  // A failed lookup is recorded, not read as "not found".
  EXPECT_EQ(source->resolve(events[0], "user", std::string_view("customers")), std::nullopt);
  EXPECT_EQ(take_source_error(), "dynamodb: looking up in table customers: dynamodb: GetItem: 500: lookup broke");
  // A failed description is recorded and the candidate skipped.
  EXPECT_EQ(source->resolve(events[0], "user", std::string_view("m400")), std::nullopt);
  EXPECT_EQ(take_source_error(), "dynamodb: describing table m400: dynamodb: DescribeTable: 400: lower");
}

// One byte past the client's cap fails; exactly the cap is read.
TEST_F(DynamodbSource, BodyCap) {
  auto source = open();
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->children(table(*source, "big")).empty());
  EXPECT_EQ(take_source_error(), "dynamodb: scanning table big: dynamodb: Scan: reading response: the response body "
                                 "exceeds 268435456 bytes");
  EXPECT_EQ(paths(*source, source->children(table(*source, "exact"))), std::vector<std::string>{"/exact/e"});
}

// Every item is charged its slot beside its bytes: a million empty items in a
// small body pass a bound that counts the body alone, and are refused one slot short.
TEST_F(DynamodbSource, EmptyItemsChargedTheirSlot) {
  auto source = open();
  ASSERT_TRUE(source);
  const std::uint64_t items = 1000000;
  const std::uint64_t body = 3 * items + 11;  // {"Items":[{},{},…]}
  const std::uint64_t all = body + items * dynamodb_item_slot;
  source->set_scan_limit(all - 1);
  EXPECT_TRUE(source->children(table(*source, "empties")).empty());
  EXPECT_EQ(take_source_error(),
            "dynamodb: scanning table empties: dynamodb: Scan: the table exceeds " + std::to_string(all - 1) + " bytes");
  source->set_scan_limit(all);
  EXPECT_EQ(source->children(table(*source, "empties")).size(), items);

  // The table list at open: each name charged its slot too.
  const std::uint64_t saved = dynamodb_table_list_limit;
  const std::uint64_t names = 3 * items + 16 + items * dynamodb_table_slot;  // {"TableNames":["",…]}
  dynamodb_table_list_limit = names - 1;
  auto refused = open_dynamodb_source("dynamodb://eu-west-1?endpoint=" + fake().endpoint() + "/empties");
  dynamodb_table_list_limit = names;
  auto fits = open_dynamodb_source("dynamodb://eu-west-1?endpoint=" + fake().endpoint() + "/empties");
  dynamodb_table_list_limit = saved;
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "dynamodb: ListTables: the listing exceeds " + std::to_string(names - 1) + " bytes");
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ((*fits)->children(0).size(), items);
  (void)requests();
}

}  // namespace
}  // namespace nilvo
