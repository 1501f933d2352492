// The Google database rows end to end: the opener's entry mounts the fake
// services (the sources' tests' servers, reached through their base-address
// seams) bare, shows nodes by their label paths, and queries answer from them.

#include "nilvo-open/src/entry/open_entry.hpp"

#include "nilvo-datastore/src/query/query.hpp"
#include "nilvo-datastore/tests/server/datastore_server.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/query_lines.hpp"
#include "nilvo-firebase/src/target/target.hpp"
#include "nilvo-firebase/tests/server/firebase_server.hpp"
#include "nilvo-firestore/src/request/request.hpp"
#include "nilvo-firestore/tests/server/firestore_server.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using Lines = std::vector<std::string>;

// Passing the opener's locator along makes a query that ends on nodes print their label paths,
// such as /bob, while one that ends on values prints the values.
Lines run(const OpenedSource& opened, const std::string& text) {
  return testing::query_lines(*opened.adapter, text, opened.locator);
}

// The token lives in the process environment, so it is set before a test body runs and removed
// after it, and no later test finds it there. The value "tok" matters: the Firestore test later
// sets the fake up with a different token to get its refusal.
class GoogleRoutes : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("NILVO_GCP_TOKEN", "tok", 1); }
  void TearDown() override { ::unsetenv("NILVO_GCP_TOKEN"); }
};

TEST_F(GoogleRoutes, FirestoreThroughTheOpener) {
  auto& server = testing::firestore_server();
  ASSERT_GT(server.port(), 0) << "the fake service needs .venv (made by scripts/test)";
  ASSERT_TRUE(server.set_up("{}"));
  // The base address is shared state outside the fixture. The call hands back the earlier one,
  // which is kept so that the end of the test can restore it, and it must come before the open,
  // which already sends requests.
  const std::string previous = replace_firestore_api_base(server.base());
  auto opened = open_entry("firestore://p/d", OpenOptions{});
  ASSERT_TRUE(opened.has_value()) << opened.error().chain_text();
  EXPECT_EQ(opened->kind, "firestore");
  ASSERT_TRUE(opened->locator);
  // The first query ends on a field and prints its value. The second follows the manager reference
  // with the arrow and ends on a node, so it prints a path.
  EXPECT_EQ(run(*opened, "/users/alice/orders/o1::total"), Lines{"42"});
  EXPECT_EQ(run(*opened, "/users/alice::manager-->"), Lines{"/bob"});
  // The fake now wants another token than the "tok" of the environment. The open itself fails with
  // 401 on listing the collections, so a bad credential shows before any query is run.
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
  // The outer parentheses keep the commas inside the braces from being read as separators of the
  // macro's arguments.
  EXPECT_EQ(run(*opened, "/Task/*::done"), (Lines{"true", "false", "true"}));
  EXPECT_EQ(run(*opened, "/Task/5::owner-->"), Lines{"/Customer/ann"});
  // The rule refuses only queries on __kind__. That the open fails with this 403 shows that it
  // asks for the kinds before handing back a source.
  ASSERT_TRUE(server.set_up(R"({"rules": [{"kind": "__kind__", "status": 403}]})"));
  auto refused = open_entry("datastore://proj", OpenOptions{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().chain_text(),
            "connecting to Datastore: datastore: " + server.base() + "/v1/projects/proj:runQuery: status code 403");
  replace_datastore_api_base(previous);
}

class FirebaseRoute : public testing::ScratchDirectoryTest {};

// The row reads the refs file, parses it under its own label, then opens
// under "connecting to Firebase"; nodes are shown by their label paths.
TEST_F(FirebaseRoute, RefsFileLabelsAndQueries) {
  auto& server = testing::firebase_server();
  ASSERT_GT(server.port(), 0) << "the fake service needs .venv (made by scripts/test)";
  ASSERT_TRUE(server.set_up(R"({"query": "auth=s3cret"})"));
  // The fake speaks plain HTTP on the loopback address, so the scheme put before the target's host
  // is swapped for the length of the test; the earlier one is restored at the end.
  const std::string previous = replace_firebase_scheme("http://");
  const std::string target = "firebase://127.0.0.1:" + std::to_string(server.port()) + "/shop?auth=s3cret";
  // The refs say which container a field's value is a key of: author points to users, so the arrow
  // from post p1 arrives at /users/alice. The next three files are each wrong in another way: a
  // target that is no string, no "refs" member, and text that is no JSON.
  write("refs.json", R"({"refs": {"author": "users", "tags/*": "tags"}})");
  write("three.json", R"({"refs": {"author": 3}})");
  write("none.json", R"({"links": {}})");
  write("broken.json", "{x");
  OpenOptions options;
  options.refs_path = "refs.json";
  auto opened = open_entry(target, options);
  ASSERT_TRUE(opened.has_value()) << opened.error().chain_text();
  EXPECT_EQ(opened->kind, "firebase");
  EXPECT_EQ(run(*opened, "/users/*::age"), (Lines{"31", "40"}));
  EXPECT_EQ(run(*opened, "/posts/p1::author-->"), Lines{"/users/alice"});
  // A source can fail while a query runs and still yield lines; the error left behind is taken
  // here to show that the two queries caused none.
  EXPECT_EQ(take_source_error(), std::nullopt);

  // Both files are valid JSON of the wrong shape, so the message comes from checking the refs and
  // can be compared whole.
  const std::pair<const char*, std::string> refused[] = {
      {"three.json", "parsing refs: refs document: 'author' target must be a string"},
      {"none.json", "parsing refs: refs document: expected {\"refs\": {\"field\": \"container\"}}"},
  };
  for (const auto& [file, message] : refused) {
    options.refs_path = file;
    auto failed = open_entry(target, options);
    ASSERT_FALSE(failed.has_value()) << file;
    EXPECT_EQ(failed.error().chain_text(), message);
  }
  // In "{x" the brace is column 1 and the offending x column 2. Only the label and the position
  // are compared, not the JSON parser's wording between them.
  options.refs_path = "broken.json";
  const std::string broken = open_entry(target, options).error().chain_text();
  EXPECT_TRUE(broken.starts_with("parsing refs: refs document: ") && broken.ends_with(" at line 1 column 2")) << broken;
  options.refs_path = "missing.json";
  EXPECT_TRUE(open_entry(target, options).error().chain_text().starts_with("reading refs file missing.json: "));

  // The open's own failure, under its label, the query hidden.
  ASSERT_TRUE(server.set_up(R"({"query": "auth=s3cret", "status": {"shop": 404}})"));
  // Default options name no refs file, so nothing is read before the connection and the failure is
  // that of the probe. The target still carries auth=s3cret, which the exact comparison below
  // proves absent from the message.
  auto missing = open_entry(target, OpenOptions{});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().chain_text(), "connecting to Firebase: firebase: probing the database root: status code 404");
  replace_firebase_scheme(previous);
}

}  // namespace
}  // namespace nilvo
