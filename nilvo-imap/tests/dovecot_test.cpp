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

class Dovecot : public ::testing::Test {
 protected:
  void SetUp() override {
    NILVO_NEED_TOOL("dovecot", "dovecot-imapd");
    NILVO_NEED_TOOL("curl", "curl");
    NILVO_NEED_TOOL("openssl", "openssl");
    ASSERT_TRUE(server().running()) << server().failure();
    take_notices();
  }
  static testing::TlsServerChild& server() { return testing::dovecot_server(); }
  static std::string url(bool tls, const std::string& path = "") { return testing::dovecot_url(tls, path); }
  // The flags the server holds for a message, read back with a curl run of the test's own.
  static std::string flags(const std::string& folder, std::uint64_t uid) {
    auto ran = run_tool({"curl", "-s", "--url", url(false, percent_encode_path(folder)), "-u",
                         "tester:secret", "-X", "UID FETCH " + std::to_string(uid) + " FLAGS"},
                        std::nullopt);
    return ran ? ran->output : "";
  }
  static DecodeOptions mail_decoding() {
    return DecodeOptions{std::nullopt, [](std::string_view, std::string_view bytes) { return header_charset(bytes); }};
  }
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

TEST_F(Dovecot, FoldersAndUids) {
  auto source = open(url(false));
  ASSERT_TRUE(source);
  std::vector<std::string> folders = names(*source, source->children(0));
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"INBOX", "INBOX/Sub", "Sent Items"}));
  for (const NodeId folder : source->children(0)) {
    const std::string name = *source->name(folder);
    const std::vector<std::string> uids = names(*source, source->children(folder));
    if (name == "INBOX") EXPECT_EQ(uids, (std::vector<std::string>{"1", "2", "7"}));
    if (name == "Sent Items") EXPECT_EQ(uids, std::vector<std::string>{"4"});
    if (name == "INBOX/Sub") EXPECT_EQ(uids, std::vector<std::string>{"9"});
  }
  auto sub = open(url(false, "INBOX/Sub"));
  ASSERT_EQ(sub->children(1), std::vector<NodeId>{2});
  EXPECT_EQ(sub->node_path(2), "/INBOX/Sub/9");
}

TEST_F(Dovecot, HeadersAloneThenBodiesEachFetchedOnce) {
  auto source = open(url(false, "INBOX"));
  ASSERT_TRUE(source);
  const std::vector<NodeId> messages = source->children(1);
  ASSERT_EQ(messages.size(), 3u);
  const std::uint64_t before = child_launch_count();
  EXPECT_EQ(shown(source->property(messages[1], "subject")), "Text Invoice");
  EXPECT_EQ(shown(source->property(messages[1], "from")), "Text shop@example.org");
  EXPECT_EQ(shown(source->property(messages[1], "Subject")), "none");
  EXPECT_EQ(child_launch_count(), before + 1);  // one header fetch, no body
  EXPECT_EQ(shown(source->metadata(messages[0], "epoch")), "Int 1057049557");
  EXPECT_EQ(shown(source->metadata(messages[0], "uid")), "Int 1");
  EXPECT_EQ(shown(source->default_value(messages[0])), "Text a\nb\rc");
  EXPECT_EQ(shown(source->default_value(messages[1])), "Text second\n");
  EXPECT_EQ(shown(source->property(messages[2], "subject")), "Text café");
  EXPECT_EQ(shown(source->metadata(1, "n-messages")), "Int 3");
  const std::uint64_t fetched = child_launch_count();
  for (const NodeId message : messages) {
    source->property(message, "subject");
    source->default_value(message);
  }
  source->children(1);
  EXPECT_EQ(child_launch_count(), fetched + 1);  // only the latin-1 body, not asked before
  EXPECT_TRUE(take_notices().empty());
}

TEST_F(Dovecot, ReadingLeavesEveryMessageUnseen) {
  auto source = open(url(false));
  ASSERT_TRUE(source);
  std::vector<std::pair<std::string, std::uint64_t>> read;
  for (const NodeId folder : source->children(0)) {
    for (const NodeId message : source->children(folder)) {
      source->property(message, "subject");
      source->metadata(message, "epoch");
      source->default_value(message);
      read.emplace_back(*source->name(folder), std::stoull(*source->name(message)));
    }
  }
  ASSERT_EQ(read.size(), 5u);
  for (const auto& [folder, uid] : read) {
    const std::string held = flags(folder, uid);
    EXPECT_NE(held.find("FLAGS ("), std::string::npos) << folder << " " << uid << ": " << held;
    EXPECT_EQ(held.find("\\Seen"), std::string::npos) << folder << " " << uid << ": " << held;
  }
  // The check sees \Seen when a fetch sets it: the plain section URL does.
  ASSERT_TRUE(run_tool({"curl", "-s", "--url", url(false, "Sent%20Items;UID=4;SECTION=HEADER"), "-u",
                        "tester:secret"},
                       std::nullopt));
  EXPECT_NE(flags("Sent Items", 4).find("\\Seen"), std::string::npos);
}

TEST_F(Dovecot, TlsTrustsOnlyTheGivenCa) {
  ::unsetenv("CURL_CA_BUNDLE");
  auto refused = ImapAdapter::open(url(true), mail_decoding(), curl_credentials("tester", "secret"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "imap: curl exit 60: ");
  ::setenv("CURL_CA_BUNDLE", server().ca_file().c_str(), 1);
  auto opened = ImapAdapter::open(url(true, "INBOX"), mail_decoding(), curl_credentials("tester", "secret"));
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ((*opened)->children((*opened)->children(0).at(0)).size(), 3u);
  ::unsetenv("CURL_CA_BUNDLE");
}

TEST_F(Dovecot, AWrongPasswordFailsTheOpen) {
  auto refused = ImapAdapter::open(url(false), mail_decoding(), curl_credentials("tester", "wrong"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "imap: curl exit 67: ");
}

}  // namespace
}  // namespace nilvo
