// The adapter against the loopback stand-in of the services
// (loopback_server.py), started once for these tests and stopped after them.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-objstore/src/tree/tree.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nilvo {
namespace {

// The server as a child: its port read from its first line, stopped by
// closing its standard input.
class LoopbackServer {
 public:
  LoopbackServer() {
    const std::string python = std::string(NILVO_SOURCE_DIR) + "/.venv/bin/python";
    const std::string script = std::string(NILVO_SOURCE_DIR) + "/nilvo-objstore/tests/loopback_server.py";
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()), nullptr};
    const int spawned = ::posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_server_ = in[1];
    if (spawned != 0) {
      pid_ = -1;
      ::close(out[0]);
      return;
    }
    FILE* from = ::fdopen(out[0], "r");
    char line[32] = {};
    if (from != nullptr && std::fgets(line, sizeof line, from) != nullptr) port_ = std::atoi(line);
    if (from != nullptr) std::fclose(from);
  }
  ~LoopbackServer() {
    if (to_server_ >= 0) ::close(to_server_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  int port() const noexcept { return port_; }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int to_server_ = -1;
  int port_ = 0;
};

LoopbackServer& server() {
  static LoopbackServer running;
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
