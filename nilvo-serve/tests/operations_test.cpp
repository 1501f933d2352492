/*
 * Runs ServeAdapter against scripted programs and checks what its operations return, which
 * requests reach the program, and how failures show. A test builds a Plan of request and reply
 * texts, opens a source on it, calls the operations and compares results, sometimes also the
 * recorded requests. Two rules run through the cases: a reply member of the wrong kind reads as
 * absent, and a request answered once is not written again. Operations have no error result of
 * their own, so the bounded and timed tests look for the failure in take_source_error.
 */
#include "nilvo-serve/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-serve/tests/served_program.hpp"
#include "nilvo-base/tests/support/heap_peak.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using testing::hello_request;
using testing::Plan;

// Adds the opening handshake to a test's plan and takes it out of the recorded requests, so the
// tests deal with their own operations alone.
class ServeOperations : public testing::ScriptedProgramTest {
 protected:
  // The hello is added here, so a plan passed in must not carry its own. A failed open is reported
  // and gives null, which is why callers assert on the pointer before using it.
  std::shared_ptr<ServeAdapter> open(Plan plan) {
    auto opened = serve_open(scripted(plan.hello().text()));
    EXPECT_TRUE(opened) << opened.error().message();
    return opened ? *opened : nullptr;
  }
  // The requests after the hello.
  std::vector<std::string> asked() const {
    std::vector<std::string> all = requests();
    // Just the first request is dropped, and just when it is the hello; a second hello would stay
    // visible to the test.
    if (!all.empty() && all.front() == hello_request) all.erase(all.begin());
    return all;
  }
};

TEST_F(ServeOperations, RootAndTheFlagAcceptOnlyTheirOwnForm) {
  // -1, 7.0, the text "7", a missing member, a bare array and an error reply all give 0, the same
  // answer as a real root of 0, so the accepted case uses 7.
  const std::pair<std::string_view, NodeId> roots[] = {
      {"{\"node\":7}\n", 7}, {"{\"node\":-1}\n", 0}, {"{\"node\":7.0}\n", 0}, {"{\"node\":\"7\"}\n", 0},
      {"{}\n", 0},           {"[7]\n", 0},          {"{\"error\":\"no\"}\n", 0},
  };
  for (const auto& [reply, want] : roots) {
    // A fresh source per row is needed: the request text is the same each time, and a source would
    // answer the second row from its cache.
    auto source = open(Plan().reply(R"({"op":"root"})", reply));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->root(), want) << reply;
  }
  // Only the JSON boolean true sets the flag; the text "true" and the number 1 do not.
  const std::pair<std::string_view, bool> flags[] = {
      {"{\"value\":\"true\"}\n", false}, {"{\"value\":1}\n", false}, {"{\"value\":true}\n", true},
      {"{\"error\":\"no\"}\n", false},
  };
  for (const auto& [reply, want] : flags) {
    auto source = open(Plan().reply(R"({"op":"walks_for_references"})", reply));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->walks_for_references(), want) << reply;
  }
}

TEST_F(ServeOperations, EachOperationReadsOneMemberOfItsReply) {
  auto source = open(
      Plan()
          .reply(R"({"op":"children","node":1})", R"({"nodes":[3,"x",4.5,-2,5]})" "\n")
          .reply(R"({"op":"children","node":2})", R"({"nodes":{"a":1}})" "\n")
          .reply(R"({"op":"name","node":1})", R"({"name":""})" "\n")
          .reply(R"({"op":"name","node":2})", R"({"name":5})" "\n")
          .reply(R"({"op":"name","node":3})", R"({"name":"Readme"})" "\n")
          .reply(R"({"op":"parent","node":1})", R"({"node":null})" "\n")
          .reply(R"({"op":"parent","node":2})", R"({"node":1})" "\n")
          .reply(R"({"op":"traits","node":1})", R"({"traits":["a",1,"b"]})" "\n")
          .reply(R"({"op":"child_host","node":1})", "{}\n")
          .reply(R"({"op":"child_host","node":2})", R"({"node":9})" "\n")
          .reply(R"({"op":"property","node":1,"name":"p"})", R"({"value":null})" "\n")
          .reply(R"({"op":"property","node":1,"name":"q"})", R"({"value":{"t":"int","v":4}})" "\n")
          .reply(R"({"op":"properties","node":1})",
                 R"({"properties":[{"name":"a","value":null},{"name":"b"},{"value":1}]})" "\n")
          .reply(R"({"op":"links","node":1})", R"({"links":[{"label":"x","node":1},{"label":"y"},{"node":2}]})" "\n")
          .reply(R"({"op":"backlinks","node":1})", R"({"links":[{"label":"in","node":4}],"nodes":[1]})" "\n")
          .reply(R"({"op":"non_tree_nodes"})", R"({"nodes":[8]})" "\n")
          .reply(R"({"op":"children_named","node":1,"name":"a"})", R"({"nodes":[3]})" "\n")
          .reply(R"({"op":"default_value","node":1})", R"({"value":[1,"x"]})" "\n")
          .reply(R"({"op":"default_value","node":2})", R"({"value":null})" "\n")
          .reply(R"({"op":"metadata","node":1,"name":"size"})", R"({"value":{"t":"float","v":3}})" "\n")
          .reply(R"({"op":"resolve","node":1,"name":"ref"})", R"({"node":4})" "\n")
          .reply(R"({"op":"resolve","node":1,"name":"ref","hint":""})", R"({"node":5})" "\n")
          .reply(R"({"op":"resolve","node":1,"name":"ref","hint":"h"})", R"({"node":6})" "\n")
          .reply(R"({"op":"link_property","source":1,"label":"x","target":2,"name":"w"})", R"({"value":2.5})" "\n")
          .reply(R"({"op":"locator","node":1})", R"({"locator":"/one"})" "\n")
          .reply(R"({"op":"locator","node":2})", R"({"locator":2})" "\n")
          .reply(R"({"op":"locator","node":4})", "{}\n"));
  ASSERT_TRUE(source);
  // "x", 4.5 and -2 are dropped from the reply and the order of the others is kept.
  EXPECT_EQ(source->children(1), (std::vector<NodeId>{3, 5}));
  EXPECT_TRUE(source->children(2).empty());
  // The plan has no reply for node 99. The list is empty, and the calls after it still get their
  // answers.
  EXPECT_TRUE(source->children(99).empty());
  // An empty text is a name, while the number 5 for node 2 is no name at all.
  EXPECT_EQ(source->name(1), "");
  EXPECT_EQ(source->name(2), std::nullopt);
  EXPECT_EQ(source->parent(1), std::nullopt);
  EXPECT_EQ(source->parent(2), 1u);
  EXPECT_EQ(source->traits(1), (std::vector<std::string>{"a", "b"}));
  // The plan has no request for a single trait; the answer comes from the traits list.
  EXPECT_TRUE(source->has_trait(1, "b"));
  // With no "node" in the reply the host is the node itself. Node 3, which the plan does not
  // answer, gives the same result below.
  EXPECT_EQ(source->child_host(1), 1u);
  EXPECT_EQ(source->child_host(2), 9u);
  EXPECT_EQ(source->child_host(3), 3u);
  // A null value means no property here, yet in the properties list further down the null entry
  // "a" is kept as a field holding Null.
  EXPECT_EQ(source->property(1, "p"), std::nullopt);
  EXPECT_EQ(source->property(1, "q")->as_int(), 4);
  const std::vector<Field> fields = source->properties(1);
  // "b" has no value and the last item has no name, so one field is left of three.
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "a");
  EXPECT_TRUE(fields[0].value.is_null());
  EXPECT_EQ(source->links(1), (std::vector<Link>{{"x", 1}}));
  // The reply also holds "nodes", which this operation ignores.
  EXPECT_EQ(source->backlinks(1), (std::vector<Link>{{"in", 4}}));
  EXPECT_EQ(source->non_tree_nodes(), (std::vector<NodeId>{8}));
  EXPECT_EQ(source->children_named(1, "a"), (std::vector<NodeId>{3}));
  EXPECT_EQ(source->default_value(1)->as_list().size(), 2u);
  EXPECT_EQ(source->default_value(2), std::nullopt);
  // The reply carries the integer 3 under the type "float", and it arrives as 3.0.
  EXPECT_EQ(source->metadata(1, "size")->as_float(), 3.0);
  // Three distinct requests: no hint leaves the member out, while an empty hint is written as
  // "hint":"". Merging the first two would give 4 for both.
  EXPECT_EQ(source->resolve(1, "ref", std::nullopt), 4u);
  EXPECT_EQ(source->resolve(1, "ref", ""), 5u);
  EXPECT_EQ(source->resolve(1, "ref", "h"), 6u);
  EXPECT_EQ(source->link_property(1, "x", 2, "w")->as_float(), 2.5);
  // Names compare with case, so "readme" does not match "Readme".
  EXPECT_FALSE(source->name_is(3, "readme"));
  EXPECT_TRUE(source->name_is(3, "Readme"));
  EXPECT_EQ(source->node_path(1), "/one");
  // A locator that is a number, one the plan does not answer and one missing from its reply all
  // fall back to "/".
  EXPECT_EQ(source->node_path(2), "/");
  EXPECT_EQ(source->node_path(3), "/");
  EXPECT_EQ(source->node_path(4), "/");
}

TEST_F(ServeOperations, RequestsAreWrittenOnceAndFailuresAgain) {
  auto source = open(Plan()
                         .reply(R"({"op":"name","node":1})", R"({"name":"a"})" "\n")
                         .replies(R"({"op":"name","node":2})", {"{\"error\":\"no such node\"}\n", R"({"name":"b"})" "\n"}));
  ASSERT_TRUE(source);
  // Five calls make three writes. Node 1 is asked once and then answered from the cache; node 2
  // first gets an error, which is not kept, so its second call writes again and the third finds
  // "b" kept.
  EXPECT_EQ(source->name(1), "a");
  EXPECT_EQ(source->name(1), "a");
  EXPECT_EQ(source->name(2), std::nullopt);
  EXPECT_EQ(source->name(2), "b");
  EXPECT_EQ(source->name(2), "b");
  EXPECT_EQ(asked(), (std::vector<std::string>{R"({"op":"name","node":1})", R"({"op":"name","node":2})",
                                               R"({"op":"name","node":2})"}));
}

TEST_F(ServeOperations, DefaultsAskThroughTheServedOperations) {
  auto source = open(Plan()
                         .reply(R"({"op":"properties","node":10})", R"({"properties":[{"name":"p","value":1}]})" "\n")
                         .reply(R"({"op":"children","node":10})", R"({"nodes":[11,12]})" "\n")
                         .reply(R"({"op":"name","node":11})", R"({"name":"c"})" "\n")
                         .reply(R"({"op":"name","node":12})", R"({"name":"p"})" "\n")
                         .reply(R"({"op":"root"})", R"({"node":0})" "\n")
                         .reply(R"({"op":"parent","node":11})", R"({"node":10})" "\n"));
  ASSERT_TRUE(source);
  // Property names come first, then child names. The child named "p" adds nothing, because the
  // property already gave that name.
  EXPECT_EQ(source->field_names(10), (std::vector<std::string>{"p", "c"}));
  // Checked before the is_attached calls, which write requests of their own and would lengthen the
  // list.
  EXPECT_EQ(asked(), (std::vector<std::string>{R"({"op":"properties","node":10})", R"({"op":"children","node":10})",
                                               R"({"op":"name","node":11})", R"({"op":"name","node":12})"}));
  // 0 is the root and 11 has a parent, while the plan gives 13 neither.
  EXPECT_TRUE(source->is_attached(0));
  EXPECT_TRUE(source->is_attached(11));
  EXPECT_FALSE(source->is_attached(13));
}

TEST_F(ServeOperations, NodeListsAreBoundedAndKept) {
  // Opened directly, since the fixture's open takes no limits. With a limit of 2, the list [3,4]
  // sits exactly on the bound and is accepted.
  auto opened = serve_open(scripted(Plan()
                                        .hello()
                                        .reply(R"({"op":"children","node":1})", R"({"nodes":[3,4]})" "\n")
                                        .reply(R"({"op":"children","node":2})", R"({"nodes":[5,6,7]})" "\n")
                                        .reply(R"({"op":"children","node":3})", R"({"nodes":[5,"x",6,7]})" "\n")
                                        .text()),
                           ServeLimits{.reply_nodes = 2});
  ASSERT_TRUE(opened) << opened.error().message();
  const ServeAdapter& source = **opened;
  nilvo::testing::on_fresh_thread([&] {
    EXPECT_EQ(source.children(1), (std::vector<NodeId>{3, 4}));
    EXPECT_EQ(source.children(1), (std::vector<NodeId>{3, 4}));
    EXPECT_FALSE(take_source_error().has_value());
    EXPECT_TRUE(source.children(2).empty());
    EXPECT_EQ(take_source_error(), "serve: reply lists more than 2 nodes");
    // "x" keeps this line from being read as a plain list, so it goes through the document, where
    // the ids 5, 6 and 7 are still one too many.
    EXPECT_TRUE(source.children(3).empty()) << "counted through the document too";
    EXPECT_EQ(take_source_error(), "serve: reply lists more than 2 nodes");
  });
  // The two reads of node 1 share one exchange, so 1 + 3 makes 4.
  EXPECT_EQ(source.exchanges(), 4u) << "the hello, then each list once";
}

TEST(ServeFailures, AProgramThatStopsAnsweringIsTheRunsSourceErrorNotAnEmptyAnswer) {
  // The program answers the hello and then stays alive without writing, so it is the 300 ms
  // deadline that ends the wait, not the end of the stream.
  auto opened = serve_open("printf '{\"serve\":1}\\n'; exec sleep 600", ServeLimits{.reply_deadline = std::chrono::milliseconds(300)});
  ASSERT_TRUE(opened) << opened.error().message();
  (void)take_source_error();
  EXPECT_TRUE((*opened)->children(0).empty());
  EXPECT_EQ(take_source_error(), "serve: no reply within 300 ms");
  // A different request fails with the same text: the first timeout ended the conversation, and
  // its failure is handed out again without another wait.
  EXPECT_FALSE((*opened)->name(3).has_value());
  EXPECT_EQ(take_source_error(), "serve: no reply within 300 ms");
}

// A long reply costs what it holds: the line it came on is given back once
// read, and grows by half at a time, so a value of 40 MB peaks within three
// times its size, and holds twice (the kept reply and the value made of it).
TEST_F(ServeOperations, ALongReplyPeaksWithinThreeTimesItsSize) {
  constexpr std::size_t size = 40'000'000;
  const std::string reply = "{\"value\":\"" + std::string(size, 'x') + "\"}\n";
  auto source = open(Plan().reply(R"({"op":"default_value","node":1})", reply));
  ASSERT_TRUE(source);
  // Declared after the test's own 40 MB reply string is built and the source is open, so that
  // measuring starts just before the call.
  testing::HeapPeak heap;
  const std::optional<Value> value = source->default_value(1);
  ASSERT_TRUE(value && value->is(ValueTag::Text));
  EXPECT_EQ(value->as_text().size(), size);
  // Where allocations are not counted the bounds are skipped, and the checks on the value above
  // still hold the test. The held bound is 80,000,000 bytes plus 1 MiB for small allocations.
  if (heap.counting()) {
    EXPECT_LE(heap.peak(), 3 * size);
    EXPECT_LE(heap.held(), static_cast<std::int64_t>(2 * size + (1u << 20)));
  }
}

}  // namespace
}  // namespace nilvo
