// The adapter against the loopback stand-in of the services
// (loopback_server.py), started once for these tests and stopped after them.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/loopback_child.hpp"
#include "nilvo-objstore/src/tree/tree.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// Stopped by closing its standard input when the program ends.
testing::LoopbackChild& server() {
  static testing::LoopbackChild running("nilvo-objstore/tests/loopback_server.py");
  return running;
}

// The scenario posted through the store's own client would need a POST; curl's
// command-line tool is not assumed, so the scenario goes by a child python.
void set_up(const std::string& scenario) {
  const std::string python = std::string(NILVO_SOURCE_DIR) + "/.venv/bin/python";
  const std::string command = python +
                              " -c \"import sys, urllib.request; urllib.request.urlopen(urllib.request.Request("
                              "sys.argv[1] + '/__setup', data=sys.stdin.buffer.read(), method='POST')).read()\" " +
                              server().endpoint();
  FILE* pipe = ::popen(command.c_str(), "w");
  ASSERT_NE(pipe, nullptr);
  std::fwrite(scenario.data(), 1, scenario.size(), pipe);
  ASSERT_EQ(::pclose(pipe), 0);
}

std::vector<std::string> names_of(const ObjstoreAdapter& store, const std::vector<NodeId>& ids) {
  std::vector<std::string> names;
  for (NodeId id : ids) names.push_back(store.name(id).value_or("(none)"));
  return names;
}

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(server().port(), 0) << "the loopback server needs .venv (made by scripts/test, with botocore)";
    (void)take_source_error();
  }
  std::shared_ptr<const ObjstoreAdapter> open(const std::string& bucket) {
    auto opened = objstore_open("s3://" + bucket + "?anon=&endpoint=" + server().endpoint());
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
};

TEST_F(Loopback, ListingsGrowTheTableAndFailuresLeaveNoTrace) {
  set_up(R"({"buckets": {"b": {"page_size": 2, "fail": {"d/": [500], "a.txt": [503]},
             "keys": {"a.txt": "abc", "z.txt": "zz", "d/b.txt": "bee", "d/e/c.txt": "sea", "d/f/g": ""}}}})");
  auto store = open("b");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->node_count(), 1u);
  const std::vector<NodeId> top = store->children(0);
  EXPECT_EQ(names_of(*store, top), (std::vector<std::string>{"d", "a.txt", "z.txt"}));
  EXPECT_EQ(store->traits(top[0]), std::vector<std::string>{"prefix"});
  EXPECT_EQ(store->traits(top[1]), std::vector<std::string>{"object"});
  EXPECT_EQ(store->children(0), top);

  EXPECT_TRUE(store->children(top[0]).empty());
  EXPECT_EQ(take_source_error(),
            "objstore: listing d: GET " + server().endpoint() + "/b/ failed with status 500");
  const std::vector<NodeId> under_d = store->children(top[0]);
  EXPECT_EQ(names_of(*store, under_d), (std::vector<std::string>{"e", "f", "b.txt"}));
  EXPECT_EQ(store->metadata(under_d[0], "key")->as_text(), "d/e");
  EXPECT_EQ(store->parent(under_d[0]), top[0]);
  EXPECT_EQ(take_source_error(), std::nullopt);

  EXPECT_EQ(store->default_value(top[1]), std::nullopt);
  EXPECT_EQ(take_source_error(), "objstore: reading a.txt: GET " + server().endpoint() + "/b/a.txt failed with status 503");
  EXPECT_EQ(store->default_value(top[1])->as_text(), "abc");
  EXPECT_EQ(store->default_value(top[2])->as_text(), "zz");
  EXPECT_EQ(store->default_value(top[0]), std::nullopt);
  EXPECT_EQ(objstore_relative_key(*store, under_d[2]), "/d/b.txt");
  EXPECT_EQ(store->name(99), std::nullopt);
  EXPECT_TRUE(store->children(99).empty());
}

}  // namespace
}  // namespace nilvo
