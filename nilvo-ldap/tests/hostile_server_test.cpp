// The LDAP source against a server that misbehaves (server/ldap_script.py):
// malformed replies, silence, listings that never end and trees without a bottom.

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-ldap/src/adapter/adapter.hpp"
#include "nilvo-ldap/src/client/client.hpp"
#include "nilvo-ldap/tests/server/slapd_server.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nilvo {
namespace {

testing::LoopbackChild& script_server() { return testing::ldap_script(); }

class LdapHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(script_server().port(), 0);
    take_source_error();
  }
  void TearDown() override {
    take_source_error();
    set_ldap_bounds_for_tests();
  }
  static void mode(std::string_view name) {
    ASSERT_TRUE(script_server().write_line(name));
    ASSERT_EQ(script_server().read_line(), "ok\n");
  }
  // One of the server's counts: "connections", "searches", "abandons" or "ended".
  static long count(const std::string& name) {
    script_server().write_line("stats");
    const std::string line = script_server().read_line();
    const std::size_t at = line.find("\"" + name + "\": ");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + name.size() + 4));
  }
  static std::shared_ptr<const LdapAdapter> mount() {
    auto opened = LdapAdapter::open("ldap://127.0.0.1:" + std::to_string(script_server().port()) + "/dc=x");
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
};

// A reply the client cannot decode (a result cut short, then a message without
// an id), a reply that never comes and a listing that never ends each fail the
// listing and the connection: the request is abandoned, later listings are
// refused without a word to the server, and freeing the source ends nothing.
TEST_F(LdapHostile, AFailedReplyFailsTheListingAndTheConnection) {
  set_ldap_bounds_for_tests(1, 1 << 20);
  const struct Case {
    const char* mode;
    const char* failure;
  } cases[] = {
      {"malformed:1", "Decoding error"},
      {"silent", "no reply within 1 second"},
      {"endless", "more than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    mode(c.mode);
    const long abandons = count("abandons");
    const long connections = count("connections");
    const long ended = count("ended");
    auto source = mount();
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->children(0).empty()) << c.mode;
    EXPECT_EQ(take_source_error(), std::string("ldap: listing under dc=x: ") + c.failure) << c.mode;
    const std::uint64_t searched = source->search_count();
    for (int again = 0; again < 2; ++again) {
      EXPECT_TRUE(source->children(0).empty());
      EXPECT_EQ(take_source_error(), std::string("ldap: the connection failed earlier: ") + c.failure) << c.mode;
    }
    EXPECT_EQ(source->search_count(), searched);
    source.reset();
    // The server counts what it read on its own thread: its counts are read
    // once it has read the client's last message and seen the connection end.
    EXPECT_EQ(testing::poll_until([] { return count("ended"); }, [&](long n) { return n > ended; }), ended + 1)
        << c.mode << ": the server saw the connection end";
    EXPECT_EQ(count("connections"), connections + 1) << c.mode;
    if (std::string_view(c.mode) != "endless")  // that server no longer reads
      EXPECT_EQ(count("abandons"), abandons + 1) << c.mode;
  }
}

// A server that answers every listing with one child more: the tree is read
// down to 1000 levels below the base and no further.
TEST_F(LdapHostile, ATreeWithoutABottomStopsAtTheDepthBound) {
  mode("deep");
  auto source = mount();
  ASSERT_TRUE(source);
  NodeId node = 0;
  std::size_t levels = 0;
  for (; levels < 1100; ++levels) {
    const std::vector<NodeId> below = source->children(node);
    if (below.empty()) break;
    ASSERT_EQ(below.size(), 1u);
    node = below.front();
  }
  EXPECT_EQ(levels, 1000u);
  const auto error = take_source_error();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("ldap: cn=a,cn=a,")) << *error;
  EXPECT_TRUE(error->ends_with("…: deeper than 1000 levels")) << *error;
  EXPECT_EQ(source->search_count(), 1001u);  // the base entry, then one listing a level
}

}  // namespace
}  // namespace nilvo
