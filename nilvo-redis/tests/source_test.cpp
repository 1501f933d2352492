// The Redis source: target parsing, the key tree, values by type and the
// adapter operations, against the real server (database 5, seeded from
// server/source_seed.redis) and the fake's scripted databases.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-redis/src/adapter/adapter.hpp"
#include "nilvo-redis/src/client/client.hpp"
#include "nilvo-redis/src/target/target.hpp"
#include "nilvo-redis/tests/server/redis_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::redis_server;
using testing::resp_fake;

std::string value_text(const std::optional<Value>& value) {
  if (!value) return "none";
  std::string text;
  switch (value->tag()) {
    case ValueTag::Null: return "Null";
    case ValueTag::Boolean: text = "Bool "; break;
    case ValueTag::Integer: text = "Int "; break;
    case ValueTag::Float: text = "Float "; break;
    case ValueTag::Text: text = "Text "; break;
    default: break;
  }
  display_value(*value, text);
  return text;
}

// ---------------------------------------------------------------- target

TEST(RedisTarget, BadTargetsAreRefusedWithTheirSecretHidden) {
  const std::string expected = " (expected redis://[USER:PASS@]HOST[:PORT][/DB])";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"redis:/host", "redis:/host"},
      {"redis:host", "redis:host"},
      {"REDIS://h", "REDIS://h"},
      {"memcached://u:secret@h", "memcached://u:***@h"},
  };
  for (const auto& [target, shown_target] : rows) {
    auto parsed = parse_redis_target(target);
    ASSERT_FALSE(parsed) << target;
    EXPECT_EQ(parsed.error().message(), "redis target: " + shown_target + expected);
    auto opened = open_redis_source(target);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "redis target: " + shown_target + expected);
  }
}

TEST(RedisTarget, TheFirstScanOptionGivesThePatternUndecoded) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"redis://h", std::nullopt},
      {"redis://h?scan=user:*", "user:*"},
      {"rediss://h?x=1&scan=a*&scan=b*", "a*"},
      {"redis://h?scan=", ""},
      {"redis://h?scan", std::nullopt},
      {"redis://h?scanx=1", std::nullopt},
      {"redis://h?scan=%2A", "%2A"},
  };
  for (const auto& [target, pattern] : rows) {
    auto parsed = parse_redis_target(target);
    ASSERT_TRUE(parsed) << target;
    EXPECT_EQ(parsed->url, target.substr(0, target.find('?'))) << target;
    EXPECT_EQ(parsed->pattern, pattern) << target;
  }
}

// ---------------------------------------------------------------- key tree

struct TreeView {
  RedisKeyTree tree;
  std::vector<std::string> labels(NodeId node) const {
    std::vector<std::string> out;
    for (NodeId child : tree.nodes[node].children.value_or(std::vector<NodeId>{})) out.push_back(*tree.nodes[child].label);
    return out;
  }
  NodeId child(NodeId node, std::string_view label) const {
    for (NodeId id : tree.nodes[node].children.value_or(std::vector<NodeId>{}))
      if (tree.nodes[id].label == label) return id;
    ADD_FAILURE() << "no child " << label;
    return 0;
  }
};

TEST(RedisKeyTree, KeysSplitAtColonsIntoSortedPrefixNodes) {
  TreeView view{build_key_tree({"b", "a:y", "a:x", "a", "a:y"})};
  EXPECT_EQ(view.labels(0), (std::vector<std::string>{"a", "b"}));
  const NodeId a = view.child(0, "a");
  EXPECT_EQ(view.labels(a), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(view.tree.keys[view.tree.nodes[a].key], "a");  // a key and a parent
  EXPECT_EQ(view.tree.keys.size(), 4u);                    // the repeat is one key
  EXPECT_EQ(view.tree.key_index.at("a:x"), view.child(a, "x"));

  TreeView labels{build_key_tree({"a:b", "a-c"})};
  EXPECT_EQ(labels.labels(0), (std::vector<std::string>{"a", "a-c"}));
  EXPECT_EQ(labels.tree.nodes[labels.child(0, "a")].key, redis_no_key);

  TreeView empty_segments{build_key_tree({"a::b", ":x", "x", "a:"})};
  EXPECT_EQ(empty_segments.labels(0), (std::vector<std::string>{"", "a", "x"}));
  const NodeId under_a = empty_segments.child(empty_segments.child(0, "a"), "");
  EXPECT_EQ(empty_segments.labels(under_a), (std::vector<std::string>{"b"}));
  EXPECT_EQ(empty_segments.tree.keys[empty_segments.tree.nodes[under_a].key], "a:");
  EXPECT_EQ(empty_segments.labels(empty_segments.child(0, "")), (std::vector<std::string>{"x"}));

  TreeView none{build_key_tree({})};
  EXPECT_EQ(none.tree.nodes.size(), 1u);
  EXPECT_FALSE(none.tree.nodes[0].children);
}

// Keys of a few short segments over a small alphabet, so prefixes come back
// after longer siblings ("a", "a-c", "a:b"): every key's path, read down from
// the root by its segments, ends at the node that holds it, and no two nodes
// under one parent share a label.
TEST(RedisKeyTree, EveryKeyEndsAtItsOwnPathWhateverTheOrderOfPrefixes) {
  std::mt19937 random(7);
  const std::string alphabet = "a-:b";
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> keys(1 + random() % 40);
    for (std::string& key : keys)
      for (std::size_t n = random() % 6; n > 0; --n) key += alphabet[random() % alphabet.size()];
    const TreeView view{build_key_tree(keys)};
    for (NodeId id = 0; id < view.tree.nodes.size(); ++id) {
      std::vector<std::string> labels = view.labels(id);
      std::sort(labels.begin(), labels.end());
      EXPECT_EQ(std::adjacent_find(labels.begin(), labels.end()), labels.end()) << round;
    }
    for (std::size_t k = 0; k < view.tree.keys.size(); ++k) {
      const std::string& key = view.tree.keys[k];
      NodeId node = 0;
      for (std::size_t start = 0;;) {
        const std::size_t end = std::min(key.find(':', start), key.size());
        node = view.child(node, key.substr(start, end - start));
        if (end == key.size()) break;
        start = end + 1;
      }
      EXPECT_EQ(view.tree.nodes[node].key, k) << key;
      EXPECT_EQ(view.tree.key_index.at(key), node) << key;
    }
  }
}

// ---------------------------------------------------------------- against the server

class RedisSource : public ::testing::Test {
 protected:
  void SetUp() override {
    NILVO_NEED_TOOL("redis-server", "redis-server");
    NILVO_NEED_TOOL("openssl", "openssl");
    ASSERT_TRUE(redis_server().running()) << redis_server().failure();
    take_source_error();
  }
  void TearDown() override { take_source_error(); }

  static std::string url(std::string_view rest = "") {
    return "redis://:" + redis_server().password() + "@127.0.0.1:" + std::to_string(redis_server().port()) + "/5" +
           std::string(rest);
  }
  std::shared_ptr<const RedisAdapter> open(std::string_view rest = "") {
    auto opened = open_redis_source(url(rest));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  // The node at the slash path of labels; an Item is "#N".
  static NodeId at(const RedisAdapter& source, std::string_view path) {
    NodeId node = 0;
    std::size_t start = 1;
    while (start <= path.size() && path.size() > 1) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      const std::string_view step = path.substr(start, end - start);
      const std::vector<NodeId> list = source.children(node);
      std::optional<NodeId> found;
      if (step.starts_with('#')) {
        const std::size_t n = std::stoul(std::string(step.substr(1)));
        if (n < list.size()) found = list[n];
      } else {
        for (NodeId id : list)
          if (source.name(id) == step) found = id;
      }
      if (!found) {
        ADD_FAILURE() << "no node " << path;
        return 0;
      }
      node = *found;
      start = end + 1;
    }
    return node;
  }
  static std::vector<std::string> names(const RedisAdapter& source, NodeId node) {
    std::vector<std::string> out;
    for (NodeId id : source.children(node)) out.push_back(source.name(id).value_or("(none)"));
    return out;
  }
};

TEST_F(RedisSource, AStringKeysTextReadsByItsShape) {
  auto source = open();
  ASSERT_TRUE(source);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"/plain", "Text hello"}, {"/n42", "Text 42"},          {"/ntrue", "Text true"},
      {"/nnull", "Text null"},  {"/nquoted", "Text \"x\""},    {"/broken", "Text   {\"a\":"},
      {"/bin", "Text \xef\xbf\xbd"},         {"/empty", "Text "},          {"/arr", "none"},
      {"/spaced", "none"},      {"/user/1", "none"},          {"/user", "none"},
  };
  for (const auto& [path, expected] : rows) EXPECT_EQ(value_text(source->default_value(at(*source, path))), expected) << path;
  EXPECT_EQ(names(*source, at(*source, "/arr")), (std::vector<std::string>{"(none)", "(none)"}));
  EXPECT_EQ(value_text(source->default_value(at(*source, "/arr/#1"))), "Int 2");
  EXPECT_EQ(value_text(source->property(at(*source, "/spaced"), "a")), "Int 1");
  EXPECT_EQ(take_source_error(), std::nullopt);
}

TEST_F(RedisSource, CollectionsBecomeChildrenInTheirOrder) {
  auto source = open();
  ASSERT_TRUE(source);
  EXPECT_EQ(names(*source, 0), (std::vector<std::string>{"arr", "bad", "bin", "board", "broken", "doc", "empty", "events",
                                                         "letters", "mixed", "n42", "nnull", "nquoted", "ntrue",
                                                         "order", "plain", "queue", "spaced", "user"}));
  EXPECT_EQ(names(*source, at(*source, "/user")), (std::vector<std::string>{"1", "2"}));
  // The longer keys first, then the hash's fields sorted.
  EXPECT_EQ(names(*source, at(*source, "/user/1")), (std::vector<std::string>{"tags", "age", "name"}));
  EXPECT_EQ(value_text(source->property(at(*source, "/user/1"), "name")), "Text Ann");
  EXPECT_EQ(value_text(source->property(at(*source, "/user/1"), "age")), "Text 30");
  EXPECT_EQ(names(*source, at(*source, "/user/1/tags")), (std::vector<std::string>{"(none)", "(none)"}));
  EXPECT_EQ(value_text(source->default_value(at(*source, "/user/1/tags/#0"))), "Text a");

  EXPECT_EQ(names(*source, at(*source, "/mixed")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(value_text(source->property(at(*source, "/mixed"), "a")), "none");  // an Array
  EXPECT_EQ(value_text(source->default_value(at(*source, "/mixed/a/#0"))), "Int 3");
  EXPECT_EQ(value_text(source->property(at(*source, "/mixed"), "b")), "Text 2");

  std::vector<std::string> letters, queue;
  for (NodeId id : source->children(at(*source, "/letters"))) letters.push_back(value_text(source->default_value(id)));
  for (NodeId id : source->children(at(*source, "/queue"))) queue.push_back(value_text(source->default_value(id)));
  EXPECT_EQ(letters, (std::vector<std::string>{"Text a", "Text b", "Text c"}));
  EXPECT_EQ(queue, (std::vector<std::string>{"Text c", "Text a", "Text b"}));

  EXPECT_EQ(names(*source, at(*source, "/board")), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(value_text(source->metadata(at(*source, "/board/x"), "score")), "Float 2");
  EXPECT_EQ(value_text(source->default_value(at(*source, "/board/x"))), "Text x");

  // A JSON object in document order.
  const NodeId doc = at(*source, "/doc");
  EXPECT_EQ(names(*source, doc), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(value_text(source->property(doc, "b")), "Int 1");
  EXPECT_EQ(value_text(source->property(doc, "a")), "none");
  EXPECT_EQ(value_text(source->default_value(doc)), "none");
  EXPECT_EQ(value_text(source->default_value(at(*source, "/doc/a/#0"))), "Bool true");
  EXPECT_EQ(take_source_error(), std::nullopt);
}

// Bytes that are not UTF-8 read as U+FFFD in a value of every type, as in a
// stream: the key still reads, and so do the other values beside them.
TEST_F(RedisSource, InvalidUtf8ReadsAsTheReplacementCharacterInEveryType) {
  auto source = open();
  ASSERT_TRUE(source);
  const std::string bad = "Text \xef\xbf\xbd";
  EXPECT_EQ(value_text(source->property(at(*source, "/bad/hash"), "f")), bad);
  EXPECT_EQ(value_text(source->property(at(*source, "/bad/hash"), "g")), "Text ok");
  EXPECT_EQ(value_text(source->default_value(at(*source, "/bad/list/#0"))), "Text a\xef\xbf\xbd" "b");
  EXPECT_EQ(value_text(source->default_value(at(*source, "/bad/set/#0"))), bad);
  EXPECT_EQ(names(*source, at(*source, "/bad/zset")), std::vector<std::string>{"\xef\xbf\xbd"});
  const std::vector<NodeId> entries = source->children(at(*source, "/bad/stream"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(value_text(source->property(entries[0], "f")), bad);
  EXPECT_EQ(take_source_error(), std::nullopt);
}

TEST_F(RedisSource, StreamsTraitsAndAttributes) {
  auto source = open();
  ASSERT_TRUE(source);
  const NodeId events = at(*source, "/events");
  EXPECT_EQ(names(*source, events), (std::vector<std::string>{"1500-3", "2000-0"}));
  const NodeId entry = at(*source, "/events/1500-3");
  EXPECT_EQ(source->traits(entry), (std::vector<std::string>{"entry"}));
  EXPECT_EQ(names(*source, entry), (std::vector<std::string>{"a", "z", "z"}));
  EXPECT_EQ(value_text(source->property(entry, "z")), "Text 1");
  auto ts = source->metadata(entry, "ts");
  ASSERT_TRUE(ts && ts->is(ValueTag::Instant));
  EXPECT_EQ(ts->as_instant(), (Instant{1, 500000000, std::nullopt}));

  const NodeId user = at(*source, "/user/1");
  EXPECT_EQ(source->traits(user), (std::vector<std::string>{"hash"}));
  EXPECT_EQ(source->traits(events), (std::vector<std::string>{"stream"}));
  EXPECT_EQ(value_text(source->metadata(user, "key")), "Text user:1");
  EXPECT_EQ(value_text(source->metadata(user, "type")), "Text hash");
  EXPECT_EQ(value_text(source->metadata(user, "ttl")), "none");
  EXPECT_EQ(source->reference_label(at(*source, "/user/1/name")), "1");

  // A prefix that is no key has nothing of its own.
  const NodeId prefix = at(*source, "/user");
  EXPECT_TRUE(source->traits(prefix).empty());
  EXPECT_EQ(value_text(source->default_value(prefix)), "none");
  EXPECT_TRUE(source->properties(prefix).empty());
  EXPECT_EQ(value_text(source->metadata(prefix, "key")), "none");
  EXPECT_TRUE(source->metadata_names(prefix).empty());

  EXPECT_EQ(source->node_path(at(*source, "/user/1/name")), "/user/1/name");
  EXPECT_EQ(source->node_path(at(*source, "/user/1/tags/#0")), "/user/1/tags");
  EXPECT_EQ(source->node_path(0), "/");
  // Ids never issued answer empty.
  const NodeId never = source->node_count() + 5;
  EXPECT_TRUE(source->children(never).empty());
  EXPECT_EQ(source->name(never), std::nullopt);
  EXPECT_EQ(source->parent(never), std::nullopt);
  EXPECT_EQ(value_text(source->metadata(never, "key")), "none");
  EXPECT_EQ(take_source_error(), std::nullopt);
}

TEST_F(RedisSource, TtlAndReferences) {
  auto writer = connect_redis(url());
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->command("EXPIRE", {"user:2", "90"}));
  auto source = open();
  ASSERT_TRUE(source);
  auto ttl = source->metadata(at(*source, "/user/2"), "ttl");
  ASSERT_TRUE(ttl && ttl->is(ValueTag::Duration));
  EXPECT_LE(ttl->as_duration().seconds, 90);
  EXPECT_GT(ttl->as_duration().seconds, 0);
  ASSERT_TRUE(writer->command("PERSIST", {"user:2"}));

  const NodeId order = at(*source, "/order/7");
  EXPECT_EQ(source->resolve(order, "owner", "user"), at(*source, "/user/1"));
  EXPECT_EQ(source->resolve(order, "owner", std::nullopt), std::nullopt);  // no key "1"
  EXPECT_EQ(source->resolve(order, "total", "user"), std::nullopt);
  EXPECT_EQ(source->resolve(at(*source, "/n42"), "nothing", std::nullopt), std::nullopt);
}

TEST_F(RedisSource, TheScanPatternNarrowsTheTree) {
  auto users = open("?scan=user:*");
  ASSERT_TRUE(users);
  EXPECT_EQ(names(*users, 0), (std::vector<std::string>{"user"}));
  auto nothing = open("?scan=zzz*");
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(users->children(at(*users, "/")).size() == 1 && nothing->children(0).empty());
}

TEST_F(RedisSource, AWrongPasswordFailsWithoutShowingIt) {
  auto opened = open_redis_source("redis://:not-the-pw@127.0.0.1:" + std::to_string(redis_server().port()) + "/5");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().message().starts_with("redis: WRONGPASS")) << opened.error().message();
  EXPECT_EQ(opened.error().message().find("not-the-pw"), std::string::npos);
}

// A TYPE the ACL refuses fails every read of the key (children, text, traits,
// attribute) until one succeeds, never an empty key; a dropped connection the same.
TEST_F(RedisSource, ARefusedTypeFailsEveryReadUntilOneSucceeds) {
  auto admin = connect_redis(url());
  ASSERT_TRUE(admin) << admin.error();
  ASSERT_TRUE(admin->command("ACL", {"SETUSER", "typeless", "reset", "on", ">typeless-pw", "~*", "+@all", "-type"}));
  auto opened = open_redis_source("redis://typeless:typeless-pw@127.0.0.1:" + std::to_string(redis_server().port()) + "/5");
  ASSERT_TRUE(opened) << opened.error().message();
  const RedisAdapter& source = **opened;
  const NodeId user = at(source, "/user/1");
  take_source_error();
  for (int round = 0; round < 2; ++round) {
    // Only the key below it ("user:1:tags"); the hash's fields are not known.
    EXPECT_EQ(names(source, user), std::vector<std::string>{"tags"}) << round;
    EXPECT_TRUE(take_source_error().value_or("").starts_with("redis: TYPE user:1: NOPERM")) << round;
    EXPECT_EQ(source.default_value(user), std::nullopt);
    EXPECT_TRUE(take_source_error().value_or("").starts_with("redis: TYPE user:1: NOPERM")) << round;
    EXPECT_EQ(source.traits(user), std::vector<std::string>{});
    EXPECT_TRUE(take_source_error().value_or("").starts_with("redis: TYPE user:1: NOPERM")) << round;
    EXPECT_EQ(source.metadata(user, "type"), std::nullopt);
    EXPECT_TRUE(take_source_error().value_or("").starts_with("redis: TYPE user:1: NOPERM")) << round;
  }
  ASSERT_TRUE(admin->command("ACL", {"SETUSER", "typeless", "+type"}));
  EXPECT_EQ(names(source, user), (std::vector<std::string>{"tags", "age", "name"}));
  EXPECT_EQ(source.traits(user), std::vector<std::string>{"hash"});
  EXPECT_EQ(take_source_error(), std::nullopt);

  // Dropped: every later read of a key not yet read fails, and says so.
  const NodeId other = at(source, "/user/2");
  ASSERT_TRUE(admin->command("CLIENT", {"KILL", "USER", "typeless"}));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(source.default_value(other), std::nullopt) << round;
    EXPECT_TRUE(take_source_error().value_or("").starts_with("redis: TYPE user:2: ")) << round;
  }
  ASSERT_TRUE(admin->command("ACL", {"DELUSER", "typeless"}));
}

// ---------------------------------------------------------------- against the fake

class RedisFake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(resp_fake().port(), 0);
    take_source_error();
    commands();
  }
  void TearDown() override { take_source_error(); }
  static std::string url(int db, std::string_view rest = "") {
    return "redis://127.0.0.1:" + std::to_string(resp_fake().port()) + "/" + std::to_string(db) + std::string(rest);
  }
  // The commands the scripted databases received since the last call.
  static std::vector<std::string> commands() {
    auto log = connect_redis("redis://127.0.0.1:" + std::to_string(resp_fake().port()));
    if (!log) return {log.error()};
    auto reply = log->command("COMMANDS");
    if (!reply) return {reply.error()};
    auto texts = reply_to_texts(std::move(*reply));
    return texts ? *texts : std::vector<std::string>{texts.error()};
  }
  static NodeId key(const RedisAdapter& source, std::string_view name) {
    for (NodeId id : source.children(0))
      if (source.name(id) == name) return id;
    ADD_FAILURE() << "no key " << name;
    return 0;
  }
};

TEST_F(RedisFake, PagesAreWalkedWithTheirPatternAndRepeatsFold) {
  auto opened = open_redis_source(url(1, "?scan=%2A"));
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(commands(), (std::vector<std::string>{"SCAN 0 COUNT 1000 MATCH %2A",
                                                  "SCAN 7 COUNT 1000 MATCH %2A", "SCAN 3 COUNT 1000 MATCH %2A"}));
  const RedisAdapter& source = **opened;
  std::vector<std::string> top;
  for (NodeId id : source.children(0)) top.push_back(*source.name(id));
  EXPECT_EQ(top, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(source.children(key(source, "a")).size(), 2u);
}

TEST_F(RedisFake, ScanFailuresFailTheOpen) {
  auto repeated = open_redis_source(url(2));
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().message(), "redis: SCAN returned cursor 7 a second time");
  auto walk = connect_redis(url(1));
  ASSERT_TRUE(walk) << walk.error();
  auto paged = walk_redis_keys(*walk, std::nullopt, redis_max_key_bytes, 2);
  ASSERT_FALSE(paged);
  EXPECT_EQ(paged.error(), "SCAN sent more than 2 pages");
  auto small = connect_redis(url(1));
  ASSERT_TRUE(small) << small.error();
  auto bounded = walk_redis_keys(*small, std::nullopt, 4);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error(), "the key space passes 4 bytes of keys \u2014 narrow it with '?scan=PATTERN'");
  // Empty names hold no bytes, but each key its slot: five pass four slots, four fit.
  auto empty_names = connect_redis(url(5));
  ASSERT_TRUE(empty_names) << empty_names.error();
  auto slots = walk_redis_keys(*empty_names, std::nullopt, 4 * redis_key_slot);
  ASSERT_FALSE(slots);
  EXPECT_EQ(slots.error(), "the key space passes " + std::to_string(4 * redis_key_slot) +
                               " bytes of keys \u2014 narrow it with '?scan=PATTERN'");
  auto fits = walk_redis_keys(*empty_names, std::nullopt, 5 * redis_key_slot);
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits->size(), 5u);
  auto failed = open_redis_source(url(3));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "redis: ERR scripted failure");
}

TEST_F(RedisFake, ReadFailuresAreRecordedAndReadAgain) {
  auto opened = open_redis_source(url(4));
  ASSERT_TRUE(opened) << opened.error().message();
  const RedisAdapter& source = **opened;
  commands();

  EXPECT_TRUE(source.children(key(source, "mod")).empty());  // a module type: Missing
  EXPECT_EQ(source.traits(key(source, "mod")), (std::vector<std::string>{"ReJSON-RL"}));
  EXPECT_EQ(take_source_error(), std::nullopt);

  // Malformed entries are left out silently; an odd field list drops its last name.
  std::vector<std::string> entries;
  for (NodeId id : source.children(key(source, "s"))) entries.push_back(*source.name(id));
  EXPECT_EQ(entries, (std::vector<std::string>{"+42"}));
  const NodeId entry = source.children(key(source, "s"))[0];
  std::vector<std::string> fields;
  for (NodeId id : source.children(entry)) fields.push_back(*source.name(id) + "=" + value_text(source.default_value(id)));
  EXPECT_EQ(fields, (std::vector<std::string>{"a=Text 2", "z=Text 1", "z=Text 3"}));
  EXPECT_EQ(source.metadata(entry, "ts")->as_instant(), (Instant{0, 42000000, std::nullopt}));
  EXPECT_EQ(take_source_error(), std::nullopt);

  const std::vector<std::pair<std::string, std::string>> failures = {
      {"t", "redis: TYPE t: ERR scripted failure"},
      {"g", "redis: GET g: ERR scripted failure"},
      {"xs", "redis: XRANGE xs: ERR scripted failure"},
      {"h", "redis: HGETALL h: ERR scripted failure"},
  };
  for (const auto& [name, message] : failures) {
    EXPECT_TRUE(source.children(key(source, name)).empty()) << name;
    EXPECT_EQ(take_source_error(), message);
  }
  EXPECT_EQ(source.metadata(key(source, "ttlk"), "ttl"), std::nullopt);
  EXPECT_EQ(take_source_error(), "redis: TTL ttlk: ERR scripted failure");
  // A member that is not UTF-8 reads as U+FFFD; the others read.
  std::vector<std::string> members;
  for (NodeId id : source.children(key(source, "set"))) members.push_back(value_text(source.default_value(id)));
  EXPECT_EQ(members, (std::vector<std::string>{"Text ok", "Text \xef\xbf\xbd"}));
  EXPECT_EQ(take_source_error(), std::nullopt);

  // A failed TYPE is asked again; a failed first read is read again, then kept.
  EXPECT_EQ(value_text(source.default_value(key(source, "t"))), "Text later");
  commands();
  std::vector<std::string> hash = {};
  for (NodeId id : source.children(key(source, "h"))) hash.push_back(*source.name(id));
  EXPECT_EQ(hash, (std::vector<std::string>{"f"}));
  EXPECT_EQ(source.children(key(source, "h")).size(), 1u);
  EXPECT_EQ(commands(), (std::vector<std::string>{"HGETALL h"}));  // the second children sent nothing
  EXPECT_EQ(take_source_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
