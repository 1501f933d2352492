// The adapter, and the shared HTTP client under it, against the loopback
// stand-in of the services (loopback_server.py), started once for these tests
// and stopped after them.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/source/http/http.hpp"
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
  // A function-local static is built on the first call, so the child process starts when a test
  // first asks for it.
  static testing::LoopbackChild running("nilvo-objstore/tests/loopback_server.py");
  return running;
}

// The scenario posted through the store's own client would need a POST; curl's
// command-line tool is not assumed, so the scenario goes by a child python.
void set_up(const std::string& scenario) {
  const std::string python = std::string(NILVO_SOURCE_DIR) + "/.venv/bin/python";
  // The scenario travels on standard input, so its JSON quotes never meet the shell; just the
  // endpoint is put on the command line.
  const std::string command = python +
                              " -c \"import sys, urllib.request; urllib.request.urlopen(urllib.request.Request("
                              "sys.argv[1] + '/__setup', data=sys.stdin.buffer.read(), method='POST')).read()\" " +
                              server().endpoint();
  FILE* pipe = ::popen(command.c_str(), "w");
  // The ASSERT_ macros leave with a plain return, so this helper must return void. They end the
  // helper, not the test that called it.
  ASSERT_NE(pipe, nullptr);
  std::fwrite(scenario.data(), 1, scenario.size(), pipe);
  // pclose waits for the child, so the scenario is in place before the test's first request. A
  // refused POST raises in python, which shows up here as a nonzero status.
  ASSERT_EQ(::pclose(pipe), 0);
}

// A node without a name, such as the root, shows as "(none)" instead of being skipped, so
// positions still match the ids.
std::vector<std::string> names_of(const ObjstoreAdapter& store, const std::vector<NodeId>& ids) {
  std::vector<std::string> names;
  for (NodeId id : ids) names.push_back(store.name(id).value_or("(none)"));
  return names;
}

class Loopback : public ::testing::Test {
 protected:
  // Taking the recorded error and dropping it lets a test start with none pending; the tests
  // compare the exact text that is recorded.
  void SetUp() override {
    ASSERT_GT(server().port(), 0) << "the loopback server needs .venv (made by scripts/test, with botocore)";
    (void)take_source_error();
  }
  // The "anon=" option leaves the requests unsigned, so no credentials are needed. A failure is
  // noted but yields null, so the caller has to check the pointer before using it.
  std::shared_ptr<const ObjstoreAdapter> open(const std::string& bucket) {
    auto opened = objstore_open("s3://" + bucket + "?anon=&endpoint=" + server().endpoint());
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
};

TEST_F(Loopback, ListingsGrowTheTableAndFailuresLeaveNoTrace) {
  // The page_size of 2 is below the three entries at the top level. The listing of "d/" and the
  // text of "a.txt" have one failure apiece, so the first try fails and the second succeeds.
  set_up(R"({"buckets": {"b": {"page_size": 2, "fail": {"d/": [500], "a.txt": [503]},
             "keys": {"a.txt": "abc", "z.txt": "zz", "d/b.txt": "bee", "d/e/c.txt": "sea", "d/f/g": ""}}}})");
  auto store = open("b");
  ASSERT_TRUE(store);
  // The probe in objstore_open dropped its result, so the table holds just the root.
  EXPECT_EQ(store->node_count(), 1u);
  const std::vector<NodeId> top = store->children(0);
  // Prefixes come before objects, which is why "d" stands ahead of "a.txt".
  EXPECT_EQ(names_of(*store, top), (std::vector<std::string>{"d", "a.txt", "z.txt"}));
  EXPECT_EQ(store->traits(top[0]), std::vector<std::string>{"prefix"});
  EXPECT_EQ(store->traits(top[1]), std::vector<std::string>{"object"});
  // Equal ids show that the cache answered: a second listing would have appended new nodes with
  // ids 4 to 6.
  EXPECT_EQ(store->children(0), top);

  // The failed listing looks empty to the caller; the recorded error tells it apart from a prefix
  // with nothing below it.
  EXPECT_TRUE(store->children(top[0]).empty());
  EXPECT_EQ(take_source_error(),
            "objstore: listing d: GET " + server().endpoint() + "/b/ failed with status 500");
  // The failure was not cached, so this call lists again and appends ids 4, 5 and 6.
  const std::vector<NodeId> under_d = store->children(top[0]);
  EXPECT_EQ(names_of(*store, under_d), (std::vector<std::string>{"e", "f", "b.txt"}));
  EXPECT_EQ(store->metadata(under_d[0], "key")->as_text(), "d/e");
  EXPECT_EQ(store->parent(under_d[0]), top[0]);
  EXPECT_EQ(take_source_error(), std::nullopt);

  EXPECT_EQ(store->default_value(top[1]), std::nullopt);
  EXPECT_EQ(take_source_error(), "objstore: reading a.txt: GET " + server().endpoint() + "/b/a.txt failed with status 503");
  // A failed fetch is not remembered either, so the same node now gives its text.
  EXPECT_EQ(store->default_value(top[1])->as_text(), "abc");
  EXPECT_EQ(store->default_value(top[2])->as_text(), "zz");
  EXPECT_EQ(store->default_value(top[0]), std::nullopt);
  EXPECT_EQ(objstore_relative_key(*store, under_d[2]), "/d/b.txt");
  // Seven nodes exist by now: the root, three at the top and three under "d". Id 99 is therefore
  // no node.
  EXPECT_EQ(store->name(99), std::nullopt);
  EXPECT_TRUE(store->children(99).empty());
}

// POST and PUT bodies go out byte for byte with only the caller's headers
// and the transport's own; a response header is read back.
TEST_F(Loopback, TheClientSendsBodiesAsGiven) {
  const std::string echo = server().endpoint() + "/__echo";
  // The literal is split because "\xffc" would be read as one longer hex escape. The length of 9
  // is given because the NUL would otherwise end the string after "a".
  const std::string bytes("a\0b\xff" "c&=+ ", 9);
  // The last argument caps the response body, here at 1 MiB.
  auto posted = shared_web_client().request(WebMethod::post, echo, {{"X-Test", "1"}}, bytes, 1 << 20);
  ASSERT_TRUE(posted) << posted.error().message;
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(posted->header("x-echo-reply"), "yes");
  EXPECT_EQ(posted->header("X-Echo-Reply"), std::nullopt);  // names are kept lower-cased
  EXPECT_NE(posted->body.find(R"("method": "POST")"), std::string::npos) << posted->body;
  EXPECT_NE(posted->body.find(R"("body": "a\u0000b\u00ffc&=+ ")"), std::string::npos) << posted->body;
  EXPECT_NE(posted->body.find(R"(["X-Test", "1"])"), std::string::npos) << posted->body;
  EXPECT_NE(posted->body.find(R"(["Content-Length", "9"])"), std::string::npos) << posted->body;
  // Some HTTP libraries add a form type to a POST by themselves; here the header must be absent
  // unless the caller gives it.
  EXPECT_EQ(posted->body.find("Content-Type"), std::string::npos) << posted->body;

  // A long body is sent at once, without waiting on "Expect: 100-continue".
  const std::string long_body(5000, 'x');
  auto typed = shared_web_client().request(WebMethod::post, echo, {{"Content-Type", "text/plain"}}, long_body, 1 << 20);
  ASSERT_TRUE(typed) << typed.error().message;
  EXPECT_NE(typed->body.find(R"(["Content-Type", "text/plain"])"), std::string::npos) << typed->body;
  EXPECT_EQ(typed->body.find("Expect"), std::string::npos) << typed->body;
  EXPECT_NE(typed->body.find(long_body), std::string::npos);

  // An empty body still has its length announced, as 0.
  auto put = shared_web_client().request(WebMethod::put, echo, {}, {}, 1 << 20);
  ASSERT_TRUE(put) << put.error().message;
  EXPECT_NE(put->body.find(R"("method": "PUT")"), std::string::npos) << put->body;
  EXPECT_NE(put->body.find(R"(["Content-Length", "0"])"), std::string::npos) << put->body;
  EXPECT_NE(put->body.find(R"("body": "")"), std::string::npos) << put->body;
}

// A header that would split into two lines is refused before anything is sent.
TEST_F(Loopback, HeadersWithLineBreaksAreRefused) {
  const std::string echo = server().endpoint() + "/__echo";
  // Covers CR LF, a lone LF, a NUL and a break in the name. The NUL value needs its explicit
  // length, or it would shrink to a harmless "a".
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"X-Token", "a\r\nX-Admin: 1"}, {"X-Token", "a\nb"}, {"X-Token", std::string("a\0b", 3)}, {"X\r\nY", "1"}};
  for (const auto& [name, value] : bad) {
    auto sent = shared_web_client().request(WebMethod::get, echo, {{name, value}}, {}, 1 << 20);
    ASSERT_FALSE(sent) << value;
    EXPECT_EQ(sent.error().kind, WebFailure::Kind::transport);
    EXPECT_NE(sent.error().message.find("holds a line break or a NUL"), std::string::npos) << sent.error().message;
    // "X-Admin" is part of the first refused value, so this checks that the message does not quote
    // the value.
    EXPECT_EQ(sent.error().message.find("X-Admin"), std::string::npos);
  }
  // A tab is allowed. The raw string below matches the two characters backslash and t, as JSON
  // writes a tab.
  auto fine = shared_web_client().request(WebMethod::get, echo, {{"X-Token", "a b\tc"}}, {}, 1 << 20);
  ASSERT_TRUE(fine) << fine.error().message;
  EXPECT_NE(fine->body.find(R"(["X-Token", "a b\tc"])"), std::string::npos) << fine->body;
}

// An error status hands back its body under the same limit; the URL a
// failure names has no query and no password.
TEST_F(Loopback, AnErrorStatusKeepsItsBody) {
  const std::string base = server().endpoint();
  auto failed = shared_web_client().request(WebMethod::post, base + "/__status/500?token=x", {}, "q", 1 << 20);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, WebFailure::Kind::status);
  EXPECT_EQ(failed.error().status, 500);
  EXPECT_EQ(failed.error().url, base + "/__status/500");
  EXPECT_EQ(failed.error().body, "eeeee");
  EXPECT_EQ(read_response_text(failed.error()), "eeeee");

  // The body has 100 bytes against a limit of 10. The failure stays a status failure, with
  // body_failure telling why the body is empty.
  auto long_error = shared_web_client().get(base + "/__status/404?size=100", {}, 10);
  ASSERT_FALSE(long_error);
  EXPECT_EQ(long_error.error().kind, WebFailure::Kind::status);
  EXPECT_EQ(long_error.error().body_failure, WebFailure::Kind::too_large);
  EXPECT_EQ(long_error.error().body, "");
  // The text names the fixed limit of read_response_text, not the 10 passed above.
  EXPECT_EQ(read_response_text(long_error.error()).error(), "the response body exceeds 268435456 bytes");

  // With a status of 200 there is no status failure to report, so the same overrun becomes the
  // failure itself.
  auto too_long = shared_web_client().get(base + "/__status/200?size=100", {}, 10);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind, WebFailure::Kind::too_large);

  // Puts a user and password between the scheme and the host. In the reported URL the user stays,
  // and the password becomes three stars.
  const std::string with_password = "http://u:pw@" + base.substr(std::string_view("http://").size());
  auto masked = shared_web_client().get(with_password + "/__status/401?x=pw", {}, 1 << 20);
  ASSERT_FALSE(masked);
  EXPECT_EQ(masked.error().url, "http://u:***@" + base.substr(std::string_view("http://").size()) + "/__status/401");
  EXPECT_EQ(masked.error().body, "eeeee");
}

}  // namespace
}  // namespace nilvo
