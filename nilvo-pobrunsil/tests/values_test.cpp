/*
 * Checks what state, entry and fact nodes answer as properties, metadata and default text, from
 * mounted vaults with chosen fact bodies. Each test puts its facts, builds the states and mounts
 * the last one, then compares answers as strings made by one helper. Many cases sit at the edges:
 * times before 1970, numbers beyond the signed 64-bit range, removed or altered blobs and content
 * past the text bound.
 */
#include "nilvo-pobrunsil/src/adapter/adapter.hpp"
#include "nilvo-pobrunsil/src/values/values.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "pobrunsil/tests/vault_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using pobrunsil::testing::v7_id;
using pobrunsil::testing::VaultFixture;

EntryId entry_of(std::uint64_t n) { return *pobrunsil::parse_entry_id(v7_id(n)); }

// Text gets a prefix so that the text "2" and the number 2 cannot be mixed up, and no value at all
// shows as "(none)", distinct from a null value, which shows as "null".
std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  if (value->is(ValueTag::Text)) return "text:" + value->as_text();
  return value_to_json(*value);
}

// The vault outlives the mount, so a test can put, remove or alter blobs while source_ is open and
// see what is read late.
class ValuesTest : public nilvo::testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    vault_.emplace(dir_ / "v");
  }
  ContentHash fact(std::uint64_t entry, std::string_view kind, std::string_view body) const {
    return vault_->fact(kind, v7_id(entry), body);
  }
  // Sets the head first, since the open takes its head from the vault at that moment.
  void mount(const ContentHash& head) {
    vault_->set_head(head);
    auto opened = open_pobrunsil_source((dir_ / "v").string(), DecodeOptions{});
    ASSERT_TRUE(opened) << opened.error().message();
    source_ = *opened;
  }
  std::optional<VaultFixture> vault_;
  std::shared_ptr<const PobrunsilAdapter> source_;
};

TEST_F(ValuesTest, States) {
  // The times are nanoseconds and test the split into seconds: -1 lies just before 1970, and
  // 3'000'000'005 is 3 s and 5 ns.
  const ContentHash s1 = vault_->state(std::nullopt, {fact(1, "x/a", "{}")}, -1);
  const ContentHash s2 = vault_->state(s1, {}, 2'000'000'000);
  const ContentHash s3 = vault_->state(s2, {fact(1, "x/b", "{}"), fact(2, "x/b", "{}")}, 3'000'000'005);
  mount(s3);
  const NodeId n1 = source_->state_node(s1), n2 = source_->state_node(s2), n3 = source_->state_node(s3);
  const auto at = source_->property(n3, "at");
  ASSERT_TRUE(at && at->is(ValueTag::Instant));
  EXPECT_EQ(at->as_instant(), (Instant{3, 5, std::nullopt}));
  // Seconds are rounded down so that the nanoseconds stay non-negative: -1 ns becomes second -1
  // plus 999,999,999 ns.
  EXPECT_EQ(source_->property(n1, "at")->as_instant(), (Instant{-1, 999'999'999, std::nullopt}));
  EXPECT_EQ(shown(source_->property(n3, "hash")), "text:" + hash_to_hex(s3));
  EXPECT_EQ(shown(source_->property(n3, "n-facts")), "2");
  EXPECT_EQ(shown(source_->property(n2, "previous")), "text:" + hash_to_hex(s1));
  // Genesis has the property with a null value, whereas an unknown name like "nope" gives no value
  // at all.
  EXPECT_EQ(shown(source_->property(n1, "previous")), "null");
  EXPECT_FALSE(source_->resolve(n1, "previous", std::nullopt));
  EXPECT_EQ(shown(source_->property(n3, "nope")), "(none)");
  EXPECT_EQ(shown(source_->property(PobrunsilAdapter::head_node, "hash")), "text:" + hash_to_hex(s3));

  // The sequence number counts from genesis at 0, so the third state has 2.
  EXPECT_EQ(shown(source_->metadata(PobrunsilAdapter::head_node, "seq")), "2");
  EXPECT_EQ(shown(source_->metadata(n1, "seq")), "0");
  EXPECT_EQ(shown(source_->metadata(n2, "short")), "text:" + hash_to_hex(s2).substr(0, 12));
  EXPECT_EQ(shown(source_->metadata(n3, "n-facts")), "2");
  // A state outside the head's chain has no sequence number, but its own properties, such as the
  // time of 7 ns, still read.
  const ContentHash off = vault_->state(std::nullopt, {}, 7);
  EXPECT_EQ(shown(source_->metadata(source_->state_node(off), "seq")), "(none)");
  EXPECT_EQ(shown(source_->property(source_->state_node(off), "at")), "\"1970-01-01T00:00:00.000000007\"");

  // A state whose blob went after the open: none for every name once off the chain's record.
  const ContentHash gone = vault_->state(std::nullopt, {}, 9);
  const NodeId gone_node = source_->state_node(gone);
  // The node is made before the blob goes, so the id stays valid while its content cannot be read.
  // Even "hash" then gives nothing.
  vault_->remove(gone);
  for (const char* name : {"at", "hash", "n-facts", "previous"})
    EXPECT_EQ(shown(source_->property(gone_node, name)), "(none)") << name;
}

TEST_F(ValuesTest, EntriesAndFacts) {
  // The text is six bytes long, with the accented letter taking two, while the facts below record
  // other sizes. A "size" answer of 12 B therefore comes from the fact and not from the blob.
  const ContentHash content = vault_->put("h\xc3\xa9llo");
  const std::string blob = hash_to_hex(content);
  struct Row {
    std::uint64_t entry;
    std::string kind;
    std::string body;
  };
  // The order matters: the first seven rows are entry 1's facts, and the checks below pick them by
  // index. The number 18446744073709551615 is 2^64 - 1, beyond the signed 64-bit range, and -1
  // tests a negative size and a time before 1970.
  const Row rows[] = {
      {1, "core/path", R"({"path":"docs/a.txt","linked":true})"},
      {1, "core/path", R"({"path":"docs/z.txt","linked":true})"},
      {1, "core/mime", R"({"mime_type":"text/plain"})"},
      {1, "core/blob-ref", R"({"blob":")" + blob + R"(","size":12})"},
      {1, "core/fs-metadata", R"({"mtime_ns":-1,"mode":420,"source_path":"/src/a.txt","ctime_ns":18446744073709551615})"},
      {1, "x/pair", R"({"a":1,"b":[2,{"c":"\b\u001f"}]})"},
      {1, "x/big", R"({"n":18446744073709551615})"},
      {2, "core/mime", R"({"mime_type":"text/plain","charset":"utf-8"})"},
      {2, "core/blob-ref", R"({"blob":")" + blob + R"(","size":-1})"},
      {3, "core/blob-ref", R"({"blob":")" + blob + R"(","size":18446744073709551615})"},
      {4, "core/path", R"({"path":"gone","linked":true})"},
  };
  std::vector<ContentHash> first;
  for (const Row& row : rows) first.push_back(fact(row.entry, row.kind, row.body));
  const ContentHash s1 = vault_->state(std::nullopt, first, 1'000);
  // s2 only unlinks the path of entry 4, so that entry has a path under s1 and none at the head.
  const ContentHash s2 = vault_->state(s1, {fact(4, "core/path", R"({"path":"gone","linked":false})")}, 2'000);
  mount(s2);

  const NodeId e1 = source_->entry_node(s2, entry_of(1));
  const NodeId e2 = source_->entry_node(s2, entry_of(2));
  const NodeId e3 = source_->entry_node(s2, entry_of(3));
  const NodeId e4 = source_->entry_node(s2, entry_of(4));
  // The same entry seen from s1, where "gone" is still linked; its answers must differ from those
  // of e4.
  const NodeId e4_old = source_->entry_node(s1, entry_of(4));
  struct Case {
    NodeId node;
    const char* name;
    std::string expected;
  };
  // A kind's name gives the body of its current fact: a one-member body answers as that member, so
  // entry 1's mime is plain text, while entry 2's two members come as compact JSON. Integer-only
  // readings give nothing for 2^64 - 1, as with e3's size and e1's ctime, but the same number
  // under "x/big" becomes a floating-point value. With two paths linked, "path" is the first and
  // "paths" both; an entry without paths has no "path" but an empty "paths" list.
  const Case cases[] = {
      {e1, "id", "text:" + v7_id(1)},
      {e1, "core/mime", "text:text/plain"},
      {e2, "core/mime", R"(text:{"mime_type":"text/plain","charset":"utf-8"})"},
      {e1, "mime", "text:text/plain"},
      {e1, "blob", "text:" + blob},
      {e1, "size", "\"12 B\""},
      {e2, "size", "\"-1 B\""},
      {e3, "size", "(none)"},
      {e1, "mode", "420"},
      {e1, "mtime", "\"1969-12-31T23:59:59.999999999\""},
      {e1, "ctime", "(none)"},
      {e1, "birthtime", "(none)"},
      {e1, "source-path", "text:/src/a.txt"},
      {e1, "path", "text:docs/a.txt"},
      {e1, "paths", R"(["docs/a.txt", "docs/z.txt"])"},
      {e4, "path", "(none)"},
      {e4, "paths", "[]"},
      {e4_old, "path", "text:gone"},
      {e1, "", "(none)"},
      {e1, "x/none", "(none)"},
      {e1, "x/pair", R"(text:{"a":1,"b":[2,{"c":"\b\u001f"}]})"},
      {e1, "x/big", "1.8446744073709552e+19"},
      {e1, "nope", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(source_->property(c.node, c.name)), c.expected) << c.name;

  // Counts depend on the state looked from: entry 4 has two facts at s2 and one at s1. The states
  // were made at 1,000 and 2,000 ns, hence 1 and 2 microseconds. "id" is a property and not
  // metadata, so it gives nothing here.
  const Case attributes[] = {
      {e1, "n-paths", "2"},
      {e4, "n-paths", "0"},
      {e1, "n-facts", "7"},
      {e4, "n-facts", "2"},
      {e4_old, "n-facts", "1"},
      {e1, "first-at", "\"1970-01-01T00:00:00.000001\""},
      {e4, "last-at", "\"1970-01-01T00:00:00.000002\""},
      {e1, "blob", "text:" + blob},
      {e1, "size", "\"12 B\""},
      {e1, "id", "(none)"},
  };
  for (const Case& c : attributes) EXPECT_EQ(shown(source_->metadata(c.node, c.name)), c.expected) << c.name;

  // Facts: their own kind and body; attributes place them.
  const auto facts = source_->children(e1);
  // Stops the test before the fixed indexes below could reach past the end.
  ASSERT_EQ(facts.size(), 7u);
  const NodeId mime = facts[2], blob_ref = facts[3], pair = facts[5], big = facts[6];
  EXPECT_EQ(shown(source_->property(mime, "kind")), "text:core/mime");
  EXPECT_EQ(shown(source_->property(mime, "entry")), "text:" + v7_id(1));
  EXPECT_EQ(shown(source_->property(mime, "at")), "\"1970-01-01T00:00:00.000001\"");
  EXPECT_EQ(shown(source_->property(pair, "body")), R"(text:{"a":1,"b":[2,{"c":"\b\u001f"}]})");
  EXPECT_EQ(shown(source_->property(pair, "b")), R"(text:[2,{"c":"\b\u001f"}])");
  // A blob-ref's size reads with its unit on the fact too, not as the bare number in the body.
  EXPECT_EQ(shown(source_->property(blob_ref, "size")), "\"12 B\"");
  EXPECT_EQ(shown(source_->property(mime, "mime_type")), "text:text/plain");
  EXPECT_EQ(shown(source_->property(big, "n")), "1.8446744073709552e+19");
  EXPECT_EQ(shown(source_->property(mime, "nope")), "(none)");
  // Counted from zero: the mime fact is the third of entry 1 and the third put into s1.
  EXPECT_EQ(shown(source_->metadata(mime, "seq")), "2");
  EXPECT_EQ(shown(source_->metadata(mime, "hash")), "text:" + hash_to_hex(first[2]));
  EXPECT_EQ(shown(source_->metadata(mime, "short")), "text:" + hash_to_hex(first[2]).substr(0, 12));
  EXPECT_EQ(shown(source_->metadata(mime, "state")), "text:" + hash_to_hex(s1));
  EXPECT_EQ(shown(source_->metadata(mime, "state-short")), "text:" + hash_to_hex(s1).substr(0, 12));

  // Texts: the content decoded, a fact's compact JSON, nothing for the rest.
  EXPECT_EQ(shown(source_->default_value(e1)), "text:h\xc3\xa9llo");
  EXPECT_EQ(shown(source_->default_value(mime)),
            R"(text:{"kind":"core/mime","entry":")" + v7_id(1) + R"(","body":{"mime_type":"text/plain"}})");
  for (NodeId other : {NodeId{0}, PobrunsilAdapter::states_node, PobrunsilAdapter::head_node, source_->state_node(s1)})
    EXPECT_EQ(shown(source_->default_value(other)), "(none)");
  EXPECT_EQ(shown(source_->default_value(1'000'000)), "(none)");
  EXPECT_EQ(shown(source_->property(1'000'000, "id")), "(none)");
}

TEST_F(ValuesTest, EntryTexts) {
  // The lengths are given because the bytes contain zeros, at which a plain C string would end.
  // The first two bytes mark little-endian UTF-16, and the rest spells "hi".
  const std::string utf16 = std::string("\xff\xfe", 2) + std::string("h\0i\0", 4);
  // A lone 0xE9 at the end is not valid UTF-8, so this blob needs a guess at its encoding.
  const std::string latin = "caf\xe9";
  const ContentHash c16 = vault_->put(utf16), c1252 = vault_->put(latin), altered = vault_->put("to be altered");
  // A blob past the text bound: a sparse file with a meta that records its size.
  const std::string big_name(64, 'b');
  vault_->put_named(big_name, "x");
  {
    // One byte past the bound: 2^28 is 268435456, and the meta written next records 268435457. The
    // blob has to be put first, because that makes the cell whose file is stretched.
    std::filesystem::resize_file(vault_->cell_dir(big_name) / "bytes", (std::uint64_t{1} << 28) + 1);
    VaultFixture::put_file(vault_->cell_dir(big_name) / "meta",
                           "size 268435457\nsha256 " + std::string(64, '0') + "\n");
  }
  const auto blob_fact = [&](std::uint64_t entry, const std::string& hex) {
    // Every fact claims size 1, whatever the blob holds, so the claim can neither cut a text short
    // nor let the big blob through.
    return fact(entry, "core/blob-ref", R"({"blob":")" + hex + R"(","size":1})");
  };
  // The upper-case form of a hash that reads well for entry 1; as a blob reference it must give no
  // text.
  std::string upper = hash_to_hex(c16);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  const ContentHash s = vault_->state(std::nullopt,
                                      {blob_fact(1, hash_to_hex(c16)), blob_fact(2, hash_to_hex(c1252)),
                                       blob_fact(3, upper), blob_fact(4, hash_to_hex(altered)), blob_fact(5, big_name),
                                       fact(6, "core/mime", "{}")},
                                      1);
  mount(s);
  // Altered after the mount, so the mismatch has to be noticed when the text is read and not at
  // the open.
  vault_->alter(altered);
  const auto text = [&](std::uint64_t entry) { return shown(source_->default_value(source_->entry_node(s, entry_of(entry)))); };
  EXPECT_EQ(text(1), "text:hi");
  // Without a charset label, bytes that are not UTF-8 get what the decoder answers.
  const auto decoded = decode_text_bytes(DecodeOptions{}, hash_to_hex(c1252), latin);
  EXPECT_EQ(text(2), decoded ? "text:" + decoded->text : std::string("(none)"));
  EXPECT_EQ(text(3), "(none)");
  EXPECT_EQ(text(4), "(none)");
  // The counter is shared by the whole program and earlier reads have raised it, so the check
  // compares before and after and not with a fixed number.
  const std::uint64_t reads = vault_text_reads;
  EXPECT_EQ(text(5), "(none)");
  EXPECT_EQ(vault_text_reads, reads);  // weighed by its meta, never read
  // Entry 6 has no blob-ref and so no text, yet its one fact still shows as JSON, with an empty
  // body.
  EXPECT_EQ(text(6), "(none)");
  const auto facts = source_->children(source_->entry_node(s, entry_of(6)));
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(shown(source_->default_value(facts[0])),
            R"(text:{"kind":"core/mime","entry":")" + v7_id(6) + R"(","body":{}})");
}

}  // namespace
}  // namespace nilvo
