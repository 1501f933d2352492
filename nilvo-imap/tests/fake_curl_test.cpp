// The IMAP source against a fake curl: a script first on PATH that records
// its arguments and standard input and answers from files the test writes,
// for what a real server cannot be made to do on demand (exit codes, a
// signal, every LIST form, a listing that disagrees with STATUS).

#include "nilvo-imap/src/adapter/adapter.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-imap/tests/support/shown.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nilvo {
namespace {

using testing::shown;

// Answers from ./list, ./status, ./search, ./seen and ./fetch by the request; exits
// with ./code (after printing ./errors to standard error), or kills itself
// when ./signal exists. Each run appends its arguments (one per line, then
// "--") to ./argv and its standard input to ./stdin.
constexpr std::string_view fake_curl = R"sh(#!/bin/sh
here=$(dirname "$0")
for a in "$@"; do printf '%s\n' "$a" >> "$here/argv"; done
echo -- >> "$here/argv"
cat >> "$here/stdin"
case "$*" in
  *LIST*) answer=list ;;
  *STATUS*) answer=status ;;
  *SEEN*) answer=seen ;;
  *SEARCH*) answer=search ;;
  *";UID="*) answer=fetch ;;
  *) answer=none ;;
esac
[ -f "$here/signal" ] && kill -9 $$
[ -f "$here/$answer" ] && cat "$here/$answer"
[ -f "$here/errors" ] && cat "$here/errors" >&2
[ -f "$here/code" ] && exit $(cat "$here/code")
exit 0
)sh";

// Each test writes answer files such as "list" or "status" into the scratch directory, where the
// script finds them beside itself. The adapter under test is not told about the fake: it starts
// "curl" and finds this one through PATH.
class FakeCurl : public testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run first, because the relative file names below and dir_ both depend
    // on the scratch directory it prepares.
    ScratchDirectoryTest::SetUp();
    write("curl", std::string(fake_curl));
    ::chmod("curl", 0755);
    // getenv gives null for an unset variable, and building a std::string from null is undefined,
    // hence the empty string in its place. The old PATH stays behind the scratch directory because
    // the script itself needs dirname and cat.
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    ::setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
    // Drops notices left by earlier tests, so that a later check for no notices speaks of this
    // test alone.
    take_notices();
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    ScratchDirectoryTest::TearDown();
  }
  // Binary mode keeps carriage returns and NUL bytes as they were recorded. A file that cannot be
  // opened reads as an empty string.
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Without explicit credentials the request carries "-n" and nothing is sent to standard input,
  // which is why several expected argument lists contain that flag.
  static std::expected<std::shared_ptr<const ImapAdapter>, ImapError> open(
      std::string_view target, CurlCredentials credentials = {{"-n"}, std::nullopt}) {
    return ImapAdapter::open(target, DecodeOptions{}, std::move(credentials));
  }
  static std::vector<std::string> paths(const ImapAdapter& source, const std::vector<NodeId>& ids) {
    std::vector<std::string> out;
    for (const NodeId id : ids) out.push_back(source.node_path(id));
    return out;
  }
  std::string saved_path_;
};

// Covers an unquoted name, a quoted name with a space, and a name with a separator in it. All
// three become direct children of the root; INBOX/Sub is not placed under INBOX.
constexpr std::string_view listing =
    "* LIST (\\HasChildren) \"/\" INBOX\r\n* LIST () \"/\" \"Sent Items\"\r\n* LIST () \"/\" INBOX/Sub\r\n";

TEST_F(FakeCurl, OpenListsFoldersWithTheFixedArguments) {
  write("list", std::string(listing));
  auto source = open("imaps://h:993/", curl_credentials("me", "p\"w\\"));
  ASSERT_TRUE(source) << source.error().message();
  EXPECT_EQ(paths(**source, (*source)->children(0)), (std::vector<std::string>{"/INBOX", "/Sent Items", "/INBOX/Sub"}));
  // The whole argument record is compared, so this also shows that the password stays off the
  // command line; it appears only in the standard input checked next.
  EXPECT_EQ(read("argv"), "-s\n--url\nimaps://h:993/\n-K\n-\n-X\nLIST \"\" \"*\"\n--\n");
  EXPECT_EQ(read("stdin"), "user = \"me:p\\\"w\\\\\"\n");
  // Node 0 is the root, and folders are numbered from 1 in listing order.
  EXPECT_EQ((*source)->node_path(0), "/");
  EXPECT_EQ((*source)->traits(1), std::vector<std::string>{"folder"});
}

TEST_F(FakeCurl, NamedFolderAndItsRequests) {
  write("list", std::string(listing));
  // The count has to agree with the number of UIDs in "search" below, because a mismatch makes the
  // folder's listing fail.
  write("status", "* STATUS \"Sent Items\" (MESSAGES 3)\r\n");
  write("search", "* SEARCH 3 1 2\r\n");
  // Only UID 1 is already seen. Reading message 3 must therefore be followed by a STORE that takes
  // the flag off again, while reading message 1 must not.
  write("seen", "* SEARCH 1\r\n");
  write("fetch", "Subject: =?utf-8?q?H=C3=AD?=\r\nDate: 1 Jan 1970 00:01:00 +0000\r\n\r\n");
  auto source = open("imap://h/Sent Items");
  ASSERT_TRUE(source) << source.error().message();
  const ImapAdapter& s = **source;
  ASSERT_EQ(s.children(0).size(), 1u);
  const NodeId folder = s.children(0)[0];
  EXPECT_EQ(s.name(folder), "Sent Items");
  const std::vector<NodeId> messages = s.children(folder);
  // The server's order 3, 1, 2 is kept; UIDs are not sorted.
  EXPECT_EQ(paths(s, messages), (std::vector<std::string>{"/Sent Items/3", "/Sent Items/1", "/Sent Items/2"}));
  EXPECT_EQ(shown(s.metadata(folder, "n-messages")), "Int 3");
  EXPECT_EQ(shown(s.property(messages[0], "subject")), "Text H\u00ed");
  // One minute past midnight on 1 January 1970 is 60. The epoch comes from the header already
  // fetched for the subject, as the single HEADER request for UID 3 below shows.
  EXPECT_EQ(shown(s.metadata(messages[0], "epoch")), "Int 60");
  EXPECT_EQ(shown(s.metadata(messages[0], "uid")), "Int 3");
  // Property names are matched by case: headers are stored in lower case, so "Subject" finds
  // nothing.
  EXPECT_EQ(shown(s.property(messages[0], "Subject")), "none");
  // A message listed seen is fetched alone; one listed unseen is made unseen again.
  EXPECT_EQ(shown(s.property(messages[1], "subject")), "Text H\u00ed");
  // The order of these records is the order of the calls above, since the script appends to one
  // file. The folder is quoted in the STATUS command but percent-encoded in the URL, and the range
  // 1:3 comes from the STATUS count.
  EXPECT_EQ(read("argv"),
            "-s\n--url\nimap://h/\n-n\n-X\nLIST \"\" \"*\"\n--\n"
            "-s\n--url\nimap://h/\n-n\n-X\nSTATUS \"Sent Items\" (MESSAGES)\n--\n"
            "-s\n--url\nimap://h/Sent%20Items\n-n\n-X\nUID SEARCH 1:3\n--\n"
            "-s\n--url\nimap://h/Sent%20Items\n-n\n-X\nUID SEARCH 1:3 SEEN\n--\n"
            "-s\n--url\nimap://h/Sent%20Items;UID=3;SECTION=HEADER\n-n\n--\n"
            "-s\n--url\nimap://h/Sent%20Items\n-n\n-X\nUID STORE 3 -FLAGS.SILENT (\\Seen)\n--\n"
            "-s\n--url\nimap://h/Sent%20Items;UID=1;SECTION=HEADER\n-n\n--\n");
  EXPECT_EQ(read("stdin"), "");
  EXPECT_EQ(take_source_error(), std::nullopt);
}

// Folder names in modified UTF-7 are shown decoded; commands and URLs keep
// the server's form.
TEST_F(FakeCurl, FolderNamesAreDecoded) {
  write("list", "* LIST () \"/\" \"Entw&APw-rfe\"\r\n");
  write("status", "* STATUS \"Entw&APw-rfe\" (MESSAGES 0)\r\n");
  // No folder at all, the decoded name and the server's own spelling must each lead to the same
  // single folder.
  for (const std::string_view target : {"imap://h/", "imap://h/Entw\u00fcrfe", "imap://h/Entw&APw-rfe"}) {
    auto source = open(target);
    ASSERT_TRUE(source) << target << ": " << source.error().message();
    ASSERT_EQ((*source)->children(0).size(), 1u);
    EXPECT_EQ((*source)->node_path(1), "/Entw\u00fcrfe");
    EXPECT_TRUE((*source)->children(1).empty());
  }
  EXPECT_NE(read("argv").find("STATUS \"Entw&APw-rfe\" (MESSAGES)\n--\n"), std::string::npos);
  EXPECT_EQ(read("argv").find("SEARCH"), std::string::npos) << "an empty folder is not searched";
}

// UID 42 appears in "seen" as well, so reading its body calls for no STORE afterwards.
TEST_F(FakeCurl, BodyFoldsCrlfAndIsFetchedOnce) {
  write("list", "* LIST () \"/\" INBOX\r\n");
  write("status", "* STATUS INBOX (MESSAGES 1)\r\n");
  write("search", "* SEARCH 42\r\n");
  write("seen", "* SEARCH 42\r\n");
  // The explicit length 8 is needed because the text contains a NUL, at which a plain literal
  // would be cut short.
  write("fetch", std::string("a\r\nb\rc\0d", 8));
  auto source = open("imap://h/INBOX");
  ASSERT_TRUE(source);
  const NodeId message = (*source)->children(1).at(0);
  EXPECT_EQ((*source)->node_path(message), "/INBOX/42");
  // Only the CR LF pair becomes a newline; the lone CR and the NUL survive. The length 12 is 5 for
  // "Text " plus the 7 remaining bytes.
  EXPECT_EQ(shown((*source)->default_value(message)), std::string("Text a\nb\rc\0d", 12));
  // An unchanged launch count proves that the second body read and the repeated listing are
  // answered without starting curl again.
  const std::uint64_t launched = child_launch_count();
  EXPECT_EQ(shown((*source)->default_value(message)), std::string("Text a\nb\rc\0d", 12));
  EXPECT_EQ((*source)->children(1).size(), 1u);
  EXPECT_EQ(child_launch_count(), launched);
}

TEST_F(FakeCurl, OpenFailures) {
  write("list", std::string(listing));
  // curl succeeds here; the failure comes from looking the name up in the listing it returned.
  EXPECT_EQ(open("imap://h/Nope").error().message(), "imap: no such folder: Nope");
  write("code", "7");
  // The blanks and the newline around the text must be trimmed from the message.
  write("errors", "  couldn't connect \n");
  EXPECT_EQ(open("imap://h/").error().message(), "imap: curl exit 7: couldn't connect");
  // The answer files stay in force until removed, so each case has to clear its own before the
  // next one starts.
  std::remove("code");
  std::remove("errors");
  write("signal", "");
  // A child killed by a signal is reported as exit -1. Only the start of the message is compared.
  EXPECT_EQ(open("imap://h/").error().message().rfind("imap: curl exit -1: ", 0), 0u);
  std::remove("signal");
  write("list", "* LIST () \"/\" \xff\r\n");
  // The offset counts from zero: the 14 bytes before the bad one are * LIST () "/" and the space
  // after it.
  EXPECT_EQ(open("imaps://h/").error().message().rfind("imap: imaps://h/: not valid UTF-8 at byte 14 ", 0), 0u);
}

// A failed read fails the run, never an empty folder or body, and the next
// read asks again; so does a listing that disagrees with the server's count.
TEST_F(FakeCurl, FailedReadsFailTheRunAndAreAskedAgain) {
  // Takes any error still pending from earlier, so the first check below sees only what this test
  // causes.
  take_source_error();
  write("list", "* LIST () \"/\" INBOX\r\n* LIST () \"/\" Other\r\n");
  auto source = open("imap://h/");
  ASSERT_TRUE(source);
  // Written only after open has succeeded, so that the folder read fails and not the listing of
  // folders.
  write("code", "28");
  // An empty list alone would look like an empty folder; the pending source error is what tells
  // the two apart.
  EXPECT_TRUE((*source)->children(1).empty());
  EXPECT_EQ(take_source_error(), "imap: imap://h/INBOX: curl exit 28: ");
  std::remove("code");
  write("status", "* STATUS INBOX (MESSAGES 1)\r\n");
  write("search", "* SEARCH 1\r\n");
  // The same call now succeeds, which shows that the failed listing was not remembered.
  ASSERT_EQ((*source)->children(1).size(), 1u);
  EXPECT_EQ(shown((*source)->metadata(1, "n-messages")), "Int 1");
  const NodeId message = (*source)->children(1)[0];
  EXPECT_EQ(take_source_error(), std::nullopt);

  write("code", "56");
  write("errors", "Failure when receiving data from the peer\n");
  // Two rounds show that a failed body or header is requested anew each time and reports its error
  // each time.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(shown((*source)->default_value(message)), "none") << round;
    EXPECT_EQ(take_source_error(), "imap: imap://h/INBOX: curl exit 56: Failure when receiving data from the peer");
    EXPECT_EQ((*source)->property(message, "subject"), std::nullopt) << round;
    EXPECT_EQ(take_source_error(), "imap: imap://h/INBOX: curl exit 56: Failure when receiving data from the peer");
  }
  std::remove("code");
  std::remove("errors");
  write("fetch", "hello\r\n");
  EXPECT_NE(shown((*source)->default_value(message)), "none");
  EXPECT_EQ(take_source_error(), std::nullopt);
  // The failures above are delivered as source errors only, with no notice besides.
  EXPECT_TRUE(take_notices().empty());

  // The "search" file still lists one UID, so the claimed 3 contradicts it and the folder must
  // fail instead of showing a partial list.
  write("status", "* STATUS Other (MESSAGES 3)\r\n");
  EXPECT_TRUE((*source)->children(2).empty());
  EXPECT_EQ(take_source_error(), "imap: imap://h/Other: listed 1 messages where the server's STATUS says 3");
}

// A message that does not decode is named once by its folder, as shown, and
// its UID; the header and the body alike.
TEST_F(FakeCurl, AMessageThatDoesNotDecodeIsNamedByFolderAndUid) {
  take_source_error();
  write("list", "* LIST () \"/\" \"Entw&APw-rfe\"\r\n");
  write("status", "* STATUS \"Entw&APw-rfe\" (MESSAGES 1)\r\n");
  write("search", "* SEARCH 2\r\n");
  write("seen", "* SEARCH 2\r\n");
  // The bad byte follows "hello ", six bytes, hence "byte 6" below. This one file answers both the
  // header and the body request.
  write("fetch", "hello \xff\r\n");
  auto source = open("imap://h/");
  ASSERT_TRUE(source);
  const NodeId message = (*source)->children(1).at(0);
  const std::string named = "imap: Entw\u00fcrfe, message 2: not valid UTF-8 at byte 6";
  EXPECT_EQ((*source)->default_value(message), std::nullopt);
  // Taking the error here clears it, so the later check on the header cannot pass on the body's
  // message.
  const std::optional<std::string> body = take_source_error();
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->starts_with(named)) << *body;
  // The message names the folder in decoded form and must not fall back to the request URL.
  EXPECT_EQ(body->find("imap://"), std::string::npos) << *body;
  EXPECT_EQ((*source)->property(message, "subject"), std::nullopt);
  const std::optional<std::string> header = take_source_error();
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->starts_with(named)) << *header;
}

}  // namespace
}  // namespace nilvo
