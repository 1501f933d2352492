// A bucket under the composing source, against the loopback stand-in of the
// services (nilvo-objstore/tests/loopback_server.py), started once for these
// tests and stopped after them.

#include "nilvo-compose/tests/compose/compose_fixtures.hpp"

#include "nilvo-engine/tests/source/loopback_child.hpp"
#include "nilvo-objstore/src/tree/tree.hpp"

#include <cstdio>

namespace nilvo::compose_tests {
namespace {

testing::LoopbackChild& bucket_server() {
  static testing::LoopbackChild running("nilvo-objstore/tests/loopback_server.py");
  return running;
}

// The scenario and the request log go by a child python: no HTTP client is
// assumed beside the store's own.
std::string bucket_python(const std::string& code, const std::string& input = {}) {
  const std::string command = std::string(NILVO_SOURCE_DIR) + "/.venv/bin/python -c \"" + code + "\" " +
                              bucket_server().endpoint();
  FILE* pipe = ::popen(command.c_str(), input.empty() ? "r" : "w");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return {};
  std::string out;
  if (input.empty()) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  } else {
    std::fwrite(input.data(), 1, input.size(), pipe);
  }
  EXPECT_EQ(::pclose(pipe), 0);
  return out;
}

void set_up_bucket(const std::string& scenario) {
  (void)bucket_python(
      "import sys, urllib.request; urllib.request.urlopen(urllib.request.Request("
      "sys.argv[1] + '/__setup', data=sys.stdin.buffer.read(), method='POST')).read()",
      scenario);
}

// How many requests fetched the object at that path of the server.
int fetches_of(const std::string& path) {
  const std::string count = bucket_python(
      "import sys, json, urllib.request; log = json.loads(urllib.request.urlopen(sys.argv[1] + '/__log').read()); "
      "print(sum(1 for e in log if e['path'] == '" + path + "'))");
  return std::atoi(count.c_str());
}

class ComposedBucket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(bucket_server().port(), 0) << "the loopback server needs .venv (made by scripts/test)";
    (void)take_source_error();
  }
  void TearDown() override { (void)take_source_error(); }

  std::shared_ptr<ComposeAdapter<ObjstoreAdapter>> open(const std::string& bucket) {
    auto opened = objstore_open("s3://" + bucket + "?anon=&endpoint=" + bucket_server().endpoint());
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    if (!opened) return nullptr;
    auto composed = std::make_shared<ComposeAdapter<ObjstoreAdapter>>(*opened);
    composed->set_decode_options(*text_decode_options("windows-1251"));
    return composed;
  }
};

TEST_F(ComposedBucket, ObjectsGraftFromTheStoresText) {
  // Only the archive's name matters: a bucket never opens one.
  set_up_bucket(R"({"buckets": {"b": {"keys": {"data.json": "{\"k\": 1}", "site.zip": "PK, as if zipped",
                 "notes.weird": "{\"n\": 2}", "broken.json": "{\"k\": 2}"},
                 "fail": {"broken.json": [503]}}}})");
  auto composed = open("b");
  ASSERT_TRUE(composed);
  const NodeId top = composed->root();
  EXPECT_EQ(top, 0u);
  auto object = [&](std::string_view name) { return *child_named(*composed, top, name); };

  // An archive in a bucket stays a plain object.
  EXPECT_TRUE(composed->children(object("site.zip")).empty());
  EXPECT_EQ(fetches_of("/b/site.zip"), 0) << "no archive is opened from a bucket";

  // data.json is grafted from the store's text, with no report and no names.
  const NodeId data = object("data.json");
  const std::vector<NodeId> kids = composed->children(data);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(composed->default_value(kids[0])->as_int(), 1);
  EXPECT_EQ(composed->metadata(data, "encoding"), std::nullopt) << "the declared label plays no part";
  EXPECT_TRUE(composed->metadata_names(data).empty());
  EXPECT_TRUE(composed->metadata(data, "size").has_value());
  EXPECT_TRUE(composed->origins(kids[0]).records.empty());
  EXPECT_EQ(composed->origin(kids[0]).path, "/k");
  EXPECT_FALSE(composed->estimate_step({}, ChildStep{}).has_value());
  EXPECT_EQ(fetches_of("/b/data.json"), 1);

  // A name step on an object no reader knows fetches it once and finds nothing.
  const NodeId weird = object("notes.weird");
  EXPECT_TRUE(composed->children_named(weird, "n").empty());
  EXPECT_TRUE(composed->children_named(weird, "n").empty());
  EXPECT_EQ(fetches_of("/b/notes.weird"), 1);
  EXPECT_EQ(composed->graft_count(), 1u);

  // A failed fetch is the run's error, and the next access grafts.
  const NodeId broken = object("broken.json");
  EXPECT_TRUE(composed->children(broken).empty());
  const std::optional<std::string> error = take_source_error();
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->starts_with("objstore: reading broken.json: ")) << *error;
  EXPECT_EQ(composed->children(broken).size(), 1u);
  EXPECT_EQ(take_source_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo::compose_tests
