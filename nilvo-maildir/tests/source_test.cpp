// Maildir folders and mbox files written into a scratch directory, opened as
// the mailbox source: reading order, names, attributes, decoding, reply links
// and the open's failures.

#include "nilvo-maildir/src/adapter/adapter.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace nilvo {
namespace {

namespace fs = std::filesystem;

class Mailboxes : public testing::ScratchDirectoryTest {
 protected:
  static std::shared_ptr<const MaildirAdapter> open(const std::string& path, DecodeOptions decoding = {}) {
    auto opened = MaildirAdapter::open(path, decoding);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  static std::string failure(const std::string& path, DecodeOptions decoding = {}) {
    auto opened = MaildirAdapter::open(path, decoding);
    return opened ? "opened" : opened.error().message();
  }
  static DecodeOptions mail_decoding(std::optional<std::string> label = std::nullopt) {
    return DecodeOptions{std::move(label),
                         [](std::string_view, std::string_view bytes) { return header_charset(bytes); }};
  }
  static std::vector<std::string> names(const MaildirAdapter& source) {
    std::vector<std::string> out;
    for (NodeId id : source.children(source.root())) out.push_back(*source.name(id));
    return out;
  }
  static std::string shown(const std::optional<Value>& value) {
    if (!value) return "none";
    std::string text;
    switch (value->tag()) {
      case ValueTag::Boolean: text = "Bool "; break;
      case ValueTag::Integer: text = "Int "; break;
      case ValueTag::Text: text = "Text "; break;
      case ValueTag::Instant: text = "Instant "; break;
      default: break;
    }
    display_value(*value, text);
    return text;
  }
  static std::string text_of(const std::optional<Value>& value) { return value ? value->as_text() : "<none>"; }
};

TEST_F(Mailboxes, MaildirReadsCurThenNewInNameOrder) {
  fs::create_directories("box/cur");
  fs::create_directories("box/new");
  fs::create_directories("box/tmp");
  fs::create_directories("box/cur/sub");
  write("box/cur/2.b", "Subject: two\n\nb2");
  write("box/cur/1700000000.M1P2.host:2,S", "Subject: one\n\nb1");
  write("box/cur/.dot", "Subject: dot\n\n");
  write("box/new/0.c", "Subject: fresh\n\n");
  write("box/tmp/9.z", "Subject: never\n\n");
  write("box/other", "Subject: never\n\n");
  auto source = open("box");
  ASSERT_TRUE(source);
  EXPECT_EQ(names(*source), (std::vector<std::string>{".dot", "1700000000.M1P2.host", "2.b", "0.c"}));
  const std::vector<NodeId> ids = source->children(0);
  EXPECT_EQ(text_of(source->property(ids[1], "subject")), "one");
  EXPECT_EQ(shown(source->property(ids[1], "Subject")), "none");
  EXPECT_EQ(text_of(source->default_value(ids[1])), "b1");
  EXPECT_EQ(shown(source->metadata(ids[1], "new")), "Bool false");
  EXPECT_EQ(shown(source->metadata(ids[3], "new")), "Bool true");
  EXPECT_EQ(shown(source->metadata(0, "n-messages")), "Int 4");
  EXPECT_EQ(shown(source->metadata(ids[0], "n-messages")), "none");
  EXPECT_EQ(source->node_path(ids[1]), "/1700000000.M1P2.host");
  EXPECT_EQ(source->node_path(0), "/");
  EXPECT_EQ(source->traits(ids[0]), std::vector<std::string>{"message"});
  EXPECT_TRUE(source->traits(0).empty());
  EXPECT_EQ(source->parent(ids[2]), NodeId{0});
  EXPECT_EQ(source->messages()[1].path, std::optional<std::string>("box/cur/1700000000.M1P2.host:2,S"));
  // Ids never issued answer empty.
  for (NodeId stale : {NodeId{5}, NodeId{99}}) {
    EXPECT_EQ(source->name(stale), std::nullopt);
    EXPECT_EQ(source->parent(stale), std::nullopt);
    EXPECT_EQ(shown(source->property(stale, "subject")), "none");
    EXPECT_EQ(shown(source->metadata(stale, "new")), "none");
    EXPECT_TRUE(source->children(stale).empty());
    EXPECT_TRUE(source->backlinks(stale).empty());
  }
}

TEST_F(Mailboxes, NewAloneIsAMaildirAndNeitherIsRefused) {
  fs::create_directories("fresh/new");
  write("fresh/new/a", "Subject: a\n\n");
  auto source = open("fresh");
  ASSERT_TRUE(source);
  EXPECT_EQ(names(*source), std::vector<std::string>{"a"});
  EXPECT_EQ(shown(source->metadata(1, "new")), "Bool true");
  fs::create_directories("empty/cur");
  auto empty = open("empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(shown(empty->metadata(0, "n-messages")), "Int 0");
  fs::create_directories("plain");
  EXPECT_EQ(failure("plain"), "maildir: plain is neither a Maildir (cur/ + new/) nor an mbox file");
}

// Only what lies inside the folder is read: a message link out of it (a file
// elsewhere, one that cannot be read) is skipped and said, as a dangling one
// is; a link to a message inside reads it; a cur/ leading elsewhere is not
// entered.
TEST_F(Mailboxes, LinksOutOfTheFolderAndDanglingOnesAreSkippedAndSaid) {
  fs::create_directories("box/cur");
  fs::create_directories("elsewhere");
  write("box/cur/a", "Subject: a\n\n");
  write("elsewhere/x", "Subject: outside\n\n");
  fs::create_symlink("/proc/self/mem", "box/cur/b");
  fs::create_symlink("box/cur/nowhere", "box/cur/c");
  fs::create_symlink("../../elsewhere/x", "box/cur/d");
  fs::create_symlink("a", "box/cur/e");
  take_notices();
  auto source = open("box");
  ASSERT_TRUE(source);
  EXPECT_EQ(names(*source), (std::vector<std::string>{"a", "e"}));
  EXPECT_EQ(text_of(source->property(2, "subject")), "a");
  EXPECT_EQ(take_notices(), (std::vector<std::string>{"maildir: box/cur/b: a link out of the folder; skipped",
                                                      "maildir: box/cur/c: No such file or directory; skipped",
                                                      "maildir: box/cur/d: a link out of the folder; skipped"}));

  fs::create_directories("linked");
  fs::create_symlink(fs::absolute("elsewhere"), "linked/cur");
  EXPECT_EQ(failure("linked"), "maildir: linked is neither a Maildir (cur/ + new/) nor an mbox file");
  EXPECT_EQ(take_notices(), std::vector<std::string>{"maildir: linked/cur: a link out of the folder; skipped"});
}

TEST_F(Mailboxes, MboxSplitsAtEveryFromLine) {
  write("two.mbox", "From a\nX: 1\n\nb1\n\nFrom b\nY: 2\n\nb2\n");
  auto source = open("two.mbox");
  ASSERT_TRUE(source);
  EXPECT_EQ(names(*source), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(text_of(source->property(1, "x")), "1");
  EXPECT_EQ(text_of(source->default_value(1)), "b1\n");
  EXPECT_EQ(text_of(source->default_value(2)), "b2");
  EXPECT_EQ(source->messages()[0].path, std::nullopt);

  write("split.mbox", "From a\nSubject: 1\n\nbody\nFrom here on\n>From there\n");
  auto split = open("split.mbox");
  ASSERT_TRUE(split);
  EXPECT_EQ(names(*split), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(text_of(split->default_value(1)), "body");
  // The envelope line is dropped; ">From " neither splits nor is unescaped.
  EXPECT_EQ(split->messages()[1].headers.size(), 0u);
  EXPECT_EQ(text_of(split->default_value(2)), "");

  write("body.mbox", "From a\nS: 1\n\n>From there\nx\n");
  EXPECT_EQ(text_of(open("body.mbox")->default_value(1)), ">From there\nx");

  write("bare.mbox", "From ");
  auto bare = open("bare.mbox");
  ASSERT_TRUE(bare);
  EXPECT_EQ(names(*bare), std::vector<std::string>{"1"});
  EXPECT_EQ(text_of(bare->default_value(1)), "");

  write("lower.mbox", "from a\n\n");
  write("empty.mbox", "");
  EXPECT_EQ(failure("lower.mbox"), "maildir: lower.mbox is neither a Maildir (cur/ + new/) nor an mbox file");
  EXPECT_EQ(failure("empty.mbox"), "maildir: empty.mbox is neither a Maildir (cur/ + new/) nor an mbox file");
  EXPECT_EQ(failure("missing"), "maildir: No such file or directory");
  EXPECT_EQ(MaildirAdapter::open("missing", {}).error().cause(), nullptr);
}

TEST_F(Mailboxes, MessagesDecodeByTheirOwnCharset) {
  write("latin.mbox", "From a\nContent-Type: text/plain; charset=iso-8859-1\nSubject: caf\xe9\n\nna\xefve\n");
  auto source = open("latin.mbox", mail_decoding());
  ASSERT_TRUE(source);
  EXPECT_EQ(text_of(source->property(1, "subject")), "café");
  EXPECT_EQ(text_of(source->default_value(1)), "naïve");
  EXPECT_EQ(shown(source->metadata(1, "encoding")), "Text windows-1252");
  EXPECT_EQ(shown(source->metadata(1, "replaced")), "Int 0");

  write("raw.mbox", "From a\nSubject: x\n\nok\nFrom b\nSubject: caf\xe9\n\n");
  EXPECT_EQ(failure("raw.mbox", mail_decoding()),
            "maildir: raw.mbox:2: not valid UTF-8 at byte 12 (no byte-order mark, no declaration); say its "
            "encoding with ?encoding=LABEL");
  auto declared = open("raw.mbox", mail_decoding("latin1"));
  ASSERT_TRUE(declared);
  EXPECT_EQ(text_of(declared->property(2, "subject")), "café");

  fs::create_directories("box/cur");
  write("box/cur/1", "Content-Type: text/plain; charset=x-foo\n\nx");
  const std::string unknown = failure("box", mail_decoding());
  EXPECT_TRUE(unknown.starts_with("maildir: box/cur/1: unknown encoding label \"x-foo\" (labels are the Encoding "
                                  "Standard's: "))
      << unknown;

  write("utf8.mbox", "From a\nSubject: =?utf-8?q?caf=C3=A9?=\n\n");
  auto plain = open("utf8.mbox", mail_decoding());
  ASSERT_TRUE(plain);
  EXPECT_EQ(text_of(plain->property(1, "subject")), "café");
  EXPECT_EQ(shown(plain->metadata(1, "encoding")), "Text UTF-8");
}

TEST_F(Mailboxes, DatesAndCounts) {
  write("d.mbox",
        "From a\nDate: Tue, 2 Jan 2024 10:00:00 +0100\nReceived: 1\nReceived: 2\n\n"
        "From b\nDate: not a date\n\nFrom c\nSubject: none\n\n");
  auto source = open("d.mbox");
  ASSERT_TRUE(source);
  EXPECT_EQ(shown(source->metadata(1, "date")), "Instant 2024-01-02T10:00:00+01:00");
  EXPECT_EQ(source->metadata(1, "date")->as_instant(), (Instant{1704186000, 0, std::int16_t{60}}));
  EXPECT_EQ(shown(source->metadata(1, "epoch")), "Int 1704186000");
  EXPECT_EQ(shown(source->metadata(1, "n-headers")), "Int 3");
  EXPECT_EQ(shown(source->metadata(2, "date")), "none");
  EXPECT_EQ(shown(source->metadata(2, "epoch")), "none");
  EXPECT_EQ(shown(source->metadata(3, "date")), "none");
  EXPECT_EQ(shown(source->metadata(1, "Date")), "none");
  EXPECT_EQ(source->metadata_names(1).size(), 6u);
  EXPECT_EQ(source->metadata_names(0).size(), 1u);
}

TEST_F(Mailboxes, RepliesLinkByMessageId) {
  write("t.mbox",
        "From a\nMessage-ID: <id-1>\nSubject: A\n\n"
        "From b\nMessage-ID: <id-2>\nIn-Reply-To: <id-1>\nReferences: <id-0> <id-1>\n\n"
        "From c\nMessage-ID: <id-1>\nIn-Reply-To: <id-1>\n\n"
        "From d\nIn-Reply-To: <nobody>\nIn-Reply-To: <id-2>\n\n");
  auto source = open("t.mbox");
  ASSERT_TRUE(source);
  // Two messages share <id-1>: the index keeps the later, the referrers list both's replies.
  EXPECT_EQ(source->links(2), (std::vector<Link>{{"in-reply-to", 3}}));
  EXPECT_EQ(source->resolve(2, "references", std::nullopt), NodeId{3});
  EXPECT_EQ(source->resolve(2, "References", std::nullopt), std::nullopt);
  EXPECT_EQ(source->resolve(1, "in-reply-to", std::nullopt), std::nullopt);
  EXPECT_EQ(source->backlinks(1), (std::vector<Link>{{"in-reply-to", 2}, {"in-reply-to", 3}}));
  EXPECT_EQ(source->backlinks(3), (std::vector<Link>{{"in-reply-to", 2}, {"in-reply-to", 3}}));
  // Every In-Reply-To field counts for the referrers; only the first for the link.
  EXPECT_EQ(source->referrers_of(2, std::nullopt, std::nullopt), std::vector<NodeId>{4});
  EXPECT_EQ(source->links(4), std::vector<Link>{});
  EXPECT_EQ(source->referrers_of(1, std::string_view("in-reply-to"), std::nullopt), (std::vector<NodeId>{2, 3}));
  EXPECT_EQ(source->referrers_of(1, std::string_view("subject"), std::nullopt), std::nullopt);
  EXPECT_EQ(source->referrers_of(4, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(source->reference_property(1), std::nullopt);
  EXPECT_EQ(source->reference_property(2), std::optional<std::string>("in-reply-to"));
  EXPECT_EQ(source->may_link(2, 1), std::optional<bool>(true));
  EXPECT_EQ(source->may_link(1, 2), std::nullopt);
  EXPECT_EQ(source->link_properties(2, 1), std::vector<std::string>{"in-reply-to"});
  EXPECT_EQ(source->message_id_index().at("id-1"), 2u);
}

}  // namespace
}  // namespace nilvo
