// The Google database rows end to end: the opener's entry mounts the fake
// services (the sources' tests' servers, reached through their base-address
// seams) bare, shows nodes by their label paths, and queries answer from them.

#include "nilvo-open/src/entry/open_entry.hpp"

#include "nilvo-datastore/src/query/query.hpp"
#include "nilvo-datastore/tests/server/datastore_server.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-firestore/src/request/request.hpp"
#include "nilvo-firestore/tests/server/firestore_server.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using Lines = std::vector<std::string>;

Lines run(const OpenedSource& opened, const std::string& text) {
  auto lexed = lex_query(text);
  EXPECT_TRUE(lexed) << text;
  if (!lexed) return {};
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  EXPECT_TRUE(query) << text;
  if (!query) return {};
  const ResultRows rows = run_query(*query, *opened.adapter, module_call_settings());
  Lines out;
  if (const auto* nodes = std::get_if<NodeRows>(&rows)) {
    for (NodeId node : nodes->nodes) out.push_back(opened.locator(node));
  } else {
    for (const Value& value : std::get<ValueRows>(rows).values) out.push_back(display_text(value));
  }
  return out;
}

class GoogleRoutes : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("NILVO_GCP_TOKEN", "tok", 1); }
  void TearDown() override { ::unsetenv("NILVO_GCP_TOKEN"); }
};

TEST_F(GoogleRoutes, FirestoreThroughTheOpener) {
  auto& server = testing::firestore_server();
  ASSERT_GT(server.port(), 0) << "the fake service needs .venv (made by scripts/test)";
  ASSERT_TRUE(server.set_up("{}"));
  const std::string previous = replace_firestore_api_base(server.base());
  auto opened = open_entry("firestore://p/d", OpenOptions{});
  ASSERT_TRUE(opened.has_value()) << opened.error().chain_text();
  EXPECT_EQ(opened->kind, "firestore");
  ASSERT_TRUE(opened->locator);
  EXPECT_EQ(run(*opened, "/users/alice/orders/o1::total"), Lines{"42"});
  EXPECT_EQ(run(*opened, "/users/alice::manager-->"), Lines{"/bob"});
  ASSERT_TRUE(server.set_up(R"({"token": "other"})"));
  auto refused = open_entry("firestore://p/d", OpenOptions{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().chain_text(), "connecting to Firestore: firestore: " + server.base() +
                                              "/v1/projects/p/databases/d/documents:listCollectionIds: status code 401");
  replace_firestore_api_base(previous);
}

TEST_F(GoogleRoutes, DatastoreThroughTheOpener) {
  auto& server = testing::datastore_server();
  ASSERT_GT(server.port(), 0) << "the fake service needs .venv (made by scripts/test)";
  ASSERT_TRUE(server.set_up("{}"));
  const std::string previous = replace_datastore_api_base(server.base());
  auto opened = open_entry("datastore://proj", OpenOptions{});
  ASSERT_TRUE(opened.has_value()) << opened.error().chain_text();
  EXPECT_EQ(opened->kind, "datastore");
  EXPECT_EQ(run(*opened, "/Task/*::done"), (Lines{"true", "false", "true"}));
  EXPECT_EQ(run(*opened, "/Task/5::owner-->"), Lines{"/Customer/ann"});
  ASSERT_TRUE(server.set_up(R"({"rules": [{"kind": "__kind__", "status": 403}]})"));
  auto refused = open_entry("datastore://proj", OpenOptions{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().chain_text(),
            "connecting to Datastore: datastore: " + server.base() + "/v1/projects/proj:runQuery: status code 403");
  replace_datastore_api_base(previous);
}

}  // namespace
}  // namespace nilvo
