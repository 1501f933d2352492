// The IMAP source against a real server (dovecot) through the real curl:
// folders, UIDs, header blocks fetched alone, bodies, a declared charset,
// the caches, TLS with the test's own CA, and a mailbox left unread.

#include "nilvo-imap/src/adapter/adapter.hpp"

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-imap/src/curl/curl.hpp"
#include "nilvo-imap/tests/server/dovecot_server.hpp"
#include "nilvo-imap/tests/support/shown.hpp"
#include "nilvo-maildir/src/message/message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace nilvo {
namespace {

using testing::shown;

// Fixture for the tests against the smaller server. Each test opens an ImapAdapter through the
// code under test, while flags() asks the server directly, so that what the adapter did to a
// mailbox is checked without the adapter's help.
class Dovecot : public ::testing::Test {
 protected:
  void SetUp() override {
    NILVO_NEED_TOOL("dovecot", "dovecot-imapd");
    NILVO_NEED_TOOL("curl", "curl");
    NILVO_NEED_TOOL("openssl", "openssl");
    // A fatal failure in SetUp keeps the test body from running, so the tests can count on a live
    // server.
    ASSERT_TRUE(server().running()) << server().failure();
    // Drains notices left from before, so that a test that expects none sees only its own.
    take_notices();
  }
  static testing::TlsServerChild& server() { return testing::dovecot_server(); }
  static std::string url(bool tls, const std::string& path = "") { return testing::dovecot_url(tls, path); }
  // The flags the server holds for a message, read back with a curl run of the test's own.
  static std::string flags(const std::string& folder, std::uint64_t uid) {
    // The folder is encoded here because this URL goes to curl as it stands: "Sent Items" must
    // become "Sent%20Items", while the slash of "INBOX/Sub" is kept.
    auto ran = run_tool({"curl", "-s", "--url", url(false, percent_encode_path(folder)), "-u",
                         "tester:secret", "-X", "UID FETCH " + std::to_string(uid) + " FLAGS"},
                        std::nullopt);
    // A run that could not start gives an empty string, which also holds no \Seen; a caller must
    // first see that there was an answer.
    return ran ? ran->output : "";
  }
  // No charset is fixed; the callback takes it from the header of the bytes being decoded and
  // ignores the URL.
  static DecodeOptions mail_decoding() {
    return DecodeOptions{std::nullopt, [](std::string_view, std::string_view bytes) { return header_charset(bytes); }};
  }
  // Gives null after a failed open. ASSERT_TRUE cannot be used in a function that returns a value,
  // so the failure is only recorded here and the caller has to test the pointer before using it.
  static std::shared_ptr<const ImapAdapter> open(const std::string& target) {
    auto opened = ImapAdapter::open(target, mail_decoding(), curl_credentials("tester", "secret"));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  static std::vector<std::string> names(const ImapAdapter& source, const std::vector<NodeId>& ids) {
    std::vector<std::string> out;
    for (const NodeId id : ids) out.push_back(source.name(id).value_or("<none>"));
    return out;
  }
};

// Node 0 is the root: its children are the folders, and theirs are the messages.
TEST_F(Dovecot, FoldersAndUids) {
  auto source = open(url(false));
  ASSERT_TRUE(source);
  std::vector<std::string> folders = names(*source, source->children(0));
  // Sorted because the test does not depend on the order in which the server lists folders.
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"INBOX", "INBOX/Sub", "Sent Items"}));
  for (const NodeId folder : source->children(0)) {
    const std::string name = *source->name(folder);
    const std::vector<std::string> uids = names(*source, source->children(folder));
    // The gap shows that messages are named by UID: sequence numbers would read 1, 2, 3.
    if (name == "INBOX") EXPECT_EQ(uids, (std::vector<std::string>{"1", "2", "7"}));
    if (name == "Sent Items") EXPECT_EQ(uids, std::vector<std::string>{"4"});
    if (name == "INBOX/Sub") EXPECT_EQ(uids, std::vector<std::string>{"9"});
  }
  // When the target names a folder, that folder is node 1 and its single message becomes node 2,
  // with the folder's full name in the path.
  auto sub = open(url(false, "INBOX/Sub"));
  ASSERT_EQ(sub->children(1), std::vector<NodeId>{2});
  EXPECT_EQ(sub->node_path(2), "/INBOX/Sub/9");
}

TEST_F(Dovecot, HeadersAloneThenBodiesEachFetchedOnce) {
  auto source = open(url(false, "INBOX"));
  ASSERT_TRUE(source);
  const std::vector<NodeId> messages = source->children(1);
  ASSERT_EQ(messages.size(), 3u);
  // Taken after children(1), so that the launches spent on listing the messages are not counted.
  const std::uint64_t before = child_launch_count();
  EXPECT_EQ(shown(source->property(messages[1], "subject")), "Text Invoice");
  EXPECT_EQ(shown(source->property(messages[1], "from")), "Text shop@example.org");
  // The name is matched byte for byte against lower-cased fields, so this finds nothing although
  // "subject" does.
  EXPECT_EQ(shown(source->property(messages[1], "Subject")), "none");
  EXPECT_EQ(child_launch_count(), before + 2);  // one header fetch and its unseen mark put back, no body
  // 1 July 2003, 08:52:37 UTC.
  EXPECT_EQ(shown(source->metadata(messages[0], "epoch")), "Int 1057049557");
  EXPECT_EQ(shown(source->metadata(messages[0], "uid")), "Int 1");
  EXPECT_EQ(shown(source->default_value(messages[0])), "Text a\nb\rc");
  EXPECT_EQ(shown(source->default_value(messages[1])), "Text second\n");
  EXPECT_EQ(shown(source->property(messages[2], "subject")), "Text café");
  EXPECT_EQ(shown(source->metadata(1, "n-messages")), "Int 3");
  // By now all three header blocks and the bodies of messages 0 and 1 have been read. Of the
  // loop's six readings only the body of message 2 is new, and it costs two launches: the fetch
  // and putting its unseen mark back.
  const std::uint64_t fetched = child_launch_count();
  for (const NodeId message : messages) {
    source->property(message, "subject");
    source->default_value(message);
  }
  source->children(1);
  EXPECT_EQ(child_launch_count(), fetched + 2);  // only the latin-1 body, not asked before
  EXPECT_TRUE(take_notices().empty());
}

TEST_F(Dovecot, ReadingLeavesEveryMessageUnseen) {
  auto source = open(url(false));
  ASSERT_TRUE(source);
  // The messages are noted here and their flags asked for only after every read is done, so that a
  // mark set late by a read of another message would show too.
  std::vector<std::pair<std::string, std::uint64_t>> read;
  for (const NodeId folder : source->children(0)) {
    for (const NodeId message : source->children(folder)) {
      source->property(message, "subject");
      source->metadata(message, "epoch");
      source->default_value(message);
      read.emplace_back(*source->name(folder), std::stoull(*source->name(message)));
    }
  }
  // Three in INBOX and one in each of the other two folders. Without this count an empty list
  // would pass the loop below unnoticed.
  ASSERT_EQ(read.size(), 5u);
  for (const auto& [folder, uid] : read) {
    const std::string held = flags(folder, uid);
    // Proves that the server answered, since an empty answer would pass the \Seen check.
    EXPECT_NE(held.find("FLAGS ("), std::string::npos) << folder << " " << uid << ": " << held;
    EXPECT_EQ(held.find("\\Seen"), std::string::npos) << folder << " " << uid << ": " << held;
  }
  // The check sees \Seen when a fetch sets it: the plain section URL does.
  ASSERT_TRUE(run_tool({"curl", "-s", "--url", url(false, "Sent%20Items;UID=4;SECTION=HEADER"), "-u",
                        "tester:secret"},
                       std::nullopt));
  // Has to follow the loop: the fetch above marks message 4 as seen, and the loop expects that
  // same message to be unseen.
  EXPECT_NE(flags("Sent Items", 4).find("\\Seen"), std::string::npos);
}

TEST_F(Dovecot, TlsTrustsOnlyTheGivenCa) {
  ::unsetenv("CURL_CA_BUNDLE");
  // curl takes its CA file from CURL_CA_BUNDLE in the environment it inherits. With the variable
  // unset, the test's own CA is unknown to it and the open must fail.
  auto refused = ImapAdapter::open(url(true), mail_decoding(), curl_credentials("tester", "secret"));
  ASSERT_FALSE(refused);
  // 60 is curl's code for a server certificate it cannot verify. Nothing follows the colon because
  // -s silences curl's own error text.
  EXPECT_EQ(refused.error().message(), "imap: curl exit 60: ");
  ::setenv("CURL_CA_BUNDLE", server().ca_file().c_str(), 1);
  auto opened = ImapAdapter::open(url(true, "INBOX"), mail_decoding(), curl_credentials("tester", "secret"));
  ASSERT_TRUE(opened) << opened.error().message();
  // The target names INBOX, so the root's first child is that folder, with its three messages.
  EXPECT_EQ((*opened)->children((*opened)->children(0).at(0)).size(), 3u);
  ::unsetenv("CURL_CA_BUNDLE");
}

// The login is tried while opening, so a bad password shows at once and not at the first read. 67
// is curl's code for a denied login.
TEST_F(Dovecot, AWrongPasswordFailsTheOpen) {
  auto refused = ImapAdapter::open(url(false), mail_decoding(), curl_credentials("tester", "wrong"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "imap: curl exit 67: ");
}

// What a reader of curl's trace lost, against a dovecot holding it: a 6 MB
// message, a NUL in a body, encoded words, a folder named in modified UTF-7
// and a folder of 20,000 messages.
class LargeDovecot : public Dovecot {
 protected:
  void SetUp() override {
    // The override replaces the base version, which still has to run for its tool checks and to
    // drain the notices.
    Dovecot::SetUp();
    ASSERT_TRUE(large().running()) << large().failure();
  }
  static testing::TlsServerChild& large() { return testing::dovecot_large_server(); }
  // The path goes in unencoded, as the adapter's target takes it; large_flags encodes the folder
  // itself for curl. An empty path leaves a bare slash at the end, which parse_imap_target reads
  // as no folder.
  static std::string large_url(const std::string& path = "") {
    return "imap://127.0.0.1:" + std::to_string(large().port()) + "/" + path;
  }
  static std::string large_flags(const std::string& folder, std::uint64_t uid) {
    auto ran = run_tool({"curl", "-s", "--url", large_url(percent_encode_path(folder)), "-u", "tester:secret", "-X",
                         "UID FETCH " + std::to_string(uid) + " FLAGS"},
                        std::nullopt);
    return ran ? ran->output : "";
  }
};

TEST_F(LargeDovecot, BodiesWholeAtAnySizeAndLeftUnseen) {
  auto source = open(large_url("INBOX"));
  ASSERT_TRUE(source);
  const std::vector<NodeId> messages = source->children(1);
  ASSERT_EQ(names(*source, messages), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(shown(source->property(messages[0], "subject")), "Text Gro\u00dfe Datei");
  const std::optional<Value> body = source->default_value(messages[0]);
  ASSERT_TRUE(body && body->is(ValueTag::Text));
  const std::string& text = body->as_text();
  // The size, two pieces of the content and the closing boundary are checked together, since a
  // body cut short could still pass one of them.
  EXPECT_GT(text.size(), 6'000'000u);
  EXPECT_NE(text.find("the attachment follows"), std::string::npos);
  EXPECT_NE(text.find("filename=\"data.bin\""), std::string::npos);
  // The last line of the attachment's base64 and the closing boundary.
  EXPECT_TRUE(text.ends_with("--\n")) << text.substr(text.size() - 80);
  // Also clears any pending error, so the one taken further down can only come from the second
  // message.
  EXPECT_EQ(take_source_error(), std::nullopt);
  // The subject reads as the mail files read it.
  const std::string raw = "Subject: =?iso-8859-1?q?caf=E9?= =?utf-8?b?w6k=?=\r\n\r\n";
  // The expected text comes from the mail file parser, so both sources have to agree; the literal
  // below then pins the result, in which the two encoded words join without the space between
  // them.
  EXPECT_EQ(shown(source->property(messages[1], "subject")),
            "Text " + *first_header(parse_message(raw, "2", std::nullopt), "subject"));
  EXPECT_EQ(shown(source->property(messages[1], "subject")), "Text caf\u00e9\u00e9");
  // The server sends a NUL as 0x80 (a literal holds no NUL): not UTF-8, said
  // so, and the read gives no value; read whole under a charset where every
  // byte reads.
  EXPECT_EQ(source->default_value(messages[1]), std::nullopt);
  const std::optional<std::string> refused = take_source_error();
  ASSERT_TRUE(refused);
  // "before" fills bytes 0 to 5, so the 0x80 stands at byte 6.
  EXPECT_NE(refused->find("not valid UTF-8 at byte 6"), std::string::npos) << *refused;
  // A second adapter with a fixed charset and no callback. In windows-1252 the byte 0x80 is the
  // euro sign, so the same body now reads in full.
  auto latin = ImapAdapter::open(large_url("INBOX"), DecodeOptions{std::string("windows-1252"), {}},
                                 curl_credentials("tester", "secret"));
  ASSERT_TRUE(latin);
  EXPECT_EQ(shown((*latin)->default_value((*latin)->children(1).at(1))), "Text before\u20acafter\n");
  // Asked last, after both adapters have read from the folder.
  for (const std::uint64_t uid : {1, 2}) EXPECT_EQ(large_flags("INBOX", uid).find("\\Seen"), std::string::npos) << uid;
}

TEST_F(LargeDovecot, FoldersOfManyMessagesAndEncodedNames) {
  auto source = open(large_url());
  ASSERT_TRUE(source);
  std::vector<std::string> folders = names(*source, source->children(0));
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"Entw\u00fcrfe", "INBOX", "Many"}));
  for (const NodeId folder : source->children(0)) {
    // The folder check above has already shown that "Many" is there, so the body of this loop is
    // reached.
    if (source->name(folder) != "Many") continue;
    const std::uint64_t before = child_launch_count();
    const std::vector<NodeId> messages = source->children(folder);
    // STATUS, then an unread and a \Seen search per thousand messages.
    EXPECT_EQ(child_launch_count(), before + 1 + 2 * 20);
    ASSERT_EQ(messages.size(), 20'000u);
    EXPECT_EQ(source->name(messages.front()), "1");
    // Index 12,344 holding UID 12345 shows that the ranges are joined in ascending order, with
    // nothing lost or repeated where they meet.
    EXPECT_EQ(source->name(messages[12'344]), "12345");
    EXPECT_EQ(source->name(messages.back()), "20000");
    EXPECT_EQ(shown(source->metadata(folder, "n-messages")), "Int 20000");
  }
  // The target gives the folder in plain UTF-8, and the path shows it the same way, whatever name
  // the server keeps it under.
  auto drafts = open(large_url("Entw\u00fcrfe"));
  ASSERT_TRUE(drafts);
  EXPECT_EQ(drafts->node_path(drafts->children(1).at(0)), "/Entw\u00fcrfe/1");
  EXPECT_EQ(shown(drafts->property(drafts->children(1).at(0), "subject")), "Text draft");
  EXPECT_EQ(take_source_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
