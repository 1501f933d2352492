// The pure readings of the IMAP source: targets and the credential line,
// LIST and SEARCH lines, FETCH literals, header blocks and Date values.

#include "nilvo-imap/src/curl/curl.hpp"
#include "nilvo-imap/src/headers/headers.hpp"
#include "nilvo-imap/src/list/list.hpp"
#include "nilvo-imap/src/target/target.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace nilvo {
namespace {

// The split falls at the first slash after the host, and a lone trailing slash means no folder. In
// the last row "?" and "#" have no URL meaning: "?x" stays with the host part and "a#b" is the
// folder.
TEST(ImapTarget, HostPartAndFolder) {
  struct Row {
    std::string_view target;
    std::string_view base;
    std::optional<std::string_view> folder;
  };
  const Row rows[] = {
      {"imaps://h:993/", "imaps://h:993", std::nullopt},
      {"imaps://h:993", "imaps://h:993", std::nullopt},
      {"imap://h/INBOX/Sub", "imap://h", "INBOX/Sub"},
      {"imap://h/Sent Items", "imap://h", "Sent Items"},
      {"imap://h?x/a#b", "imap://h?x", "a#b"},
  };
  for (const Row& row : rows) {
    auto parsed = parse_imap_target(row.target);
    ASSERT_TRUE(parsed) << row.target;
    EXPECT_EQ(parsed->base_url, row.base) << row.target;
    EXPECT_EQ(parsed->folder, row.folder) << row.target;
  }
}

TEST(ImapTarget, RefusalsShowTheTargetRedacted) {
  // Besides a missing host, an upper-case scheme and user information in the target are refused.
  // The last case is the delicate one, since its message quotes the target and must show *** where
  // the password stood.
  EXPECT_EQ(parse_imap_target("imap://").error().message(),
            "imap target: imap:// (expected imap[s]://HOST[:PORT][/FOLDER])");
  EXPECT_EQ(parse_imap_target("imaps:///INBOX").error().variant(), ImapError::Variant::Target);
  EXPECT_EQ(parse_imap_target("IMAP://h").error().variant(), ImapError::Variant::Target);
  const std::string shown = parse_imap_target("imap://u:secret@h/INBOX").error().message();
  EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
  EXPECT_NE(shown.find("***"), std::string::npos) << shown;
}

TEST(ImapCredentials, BothVariablesGoToStandardInputQuoted) {
  // The value holds a quote, a backslash, a tab and a newline, and each must come out as a
  // two-character escape. A raw newline would end the config line in the middle of the password.
  const CurlCredentials both = curl_credentials("me", "p\"a\\s\ts\n");
  EXPECT_EQ(both.args, (std::vector<std::string>{"-K", "-"}));
  EXPECT_EQ(both.stdin_text, "user = \"me:p\\\"a\\\\s\\ts\\n\"\n");
  // A user without a password, or the reverse, is not used at all: the result is "-n", which makes
  // curl look in its netrc file.
  for (const CurlCredentials& one : {curl_credentials("me", std::nullopt), curl_credentials(std::nullopt, "pw")}) {
    EXPECT_EQ(one.args, std::vector<std::string>{"-n"});
    EXPECT_FALSE(one.stdin_text);
  }
  // The credential arguments stand between the URL and the command, and "-K -" only points to
  // standard input, so the password is not among the arguments.
  EXPECT_EQ(curl_argv("imap://h/", both, "UID SEARCH ALL"),
            (std::vector<std::string>{"curl", "-s", "--url", "imap://h/", "-K", "-", "-X", "UID SEARCH ALL"}));
  // The slash stays, as it separates path parts, and so do - . _ and ~. Other bytes are encoded
  // one by one, so é becomes the two bytes %C3%A9.
  EXPECT_EQ(percent_encode_path("Sent Items/a\"b;c%d-._~é"), "Sent%20Items/a%22b%3Bc%25d-._~%C3%A9");
}

TEST(ImapList, FolderNamesFromListLines) {
  struct Row {
    std::string_view line;
    std::optional<std::string_view> name;
  };
  // A trailing CR is tolerated and backslash escapes inside quotes are undone. An empty quoted
  // name is a name, unlike the missing result for an unclosed quote. A literal marker such as {11}
  // is returned as plain text, and LSUB lines count like LIST lines.
  const Row rows[] = {
      {R"(* LIST (\HasNoChildren) "/" INBOX)", "INBOX"},
      {"* LIST (\\HasNoChildren) \"/\" \"Sent Items\"\r", "Sent Items"},
      {R"(* LIST () "/" "a\"b")", "a\"b"},
      {R"(* LIST () "/" "a\\")", "a\\"},
      {R"(* LIST () "/" "")", ""},
      {R"(* LIST () "/" {11})", "{11}"},
      {R"(* LSUB () "." Archive)", "Archive"},
      {R"(* FLAGS (\Seen) INBOX)", std::nullopt},
      {"* LIST", std::nullopt},
      {R"(* LIST () "/" ")", std::nullopt},
      {"* LIS", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_list_line(row.line), row.name) << row.line;
  // The list drops the empty name and lines that are no listing, but keeps duplicates, so A
  // appears twice.
  EXPECT_EQ(parse_folder_list("* LIST () \"/\" \"\"\r\n* LIST () \"/\" A\r\n* LIST () \"/\" A\r\n* OK\r\n"),
            (std::vector<std::string>{"A", "A"}));
}

TEST(ImapList, SearchUidsInTheirOrder) {
  EXPECT_TRUE(search_uids("* SEARCH\r\n").empty());
  EXPECT_EQ(search_uids("* SEARCH 3 1 2\r\n"), (std::vector<std::uint64_t>{3, 1, 2}));
  // "+5" reads as 5 and "x" is skipped without ending the line. UIDs from several SEARCH lines are
  // joined, and the last line needs no line end.
  EXPECT_EQ(search_uids("* SEARCH +5 x 7\r\n* OK\r\n* SEARCH 5"), (std::vector<std::uint64_t>{5, 7, 5}));
  // Without the leading "* " the line is not taken as a search answer.
  EXPECT_TRUE(search_uids("SEARCH 1 2\r\n").empty());
}

TEST(ImapList, StatusCountAndQuotedNames) {
  EXPECT_EQ(status_messages("* STATUS \"Sent Items\" (MESSAGES 20000)\r\n"), 20000u);
  // The item is found in any position and in any case.
  EXPECT_EQ(status_messages("* STATUS INBOX (UIDNEXT 8 messages 3)\r\n"), 3u);
  // The text inside the quoted folder name looks like a count but must not be read as one.
  EXPECT_EQ(status_messages("* STATUS \"(MESSAGES 9)\" (UIDNEXT 8)\r\n"), std::nullopt);
  EXPECT_EQ(status_messages("* OK\r\n"), std::nullopt);
  EXPECT_EQ(imap_quoted("a \"b\" \\c"), "\"a \\\"b\\\" \\\\c\"");
}

TEST(ImapHeaders, BlockTable) {
  using L = HeaderList;
  struct Row {
    std::string_view block;
    L headers;
  };
  // Names are trimmed and lowered, and a blank line does not end the reading, so "From" still
  // counts. A continuation joins with one space, which is why a blank one turns "1" into "1 ".
  // With no header before it, an indented line is read as a header itself.
  const Row rows[] = {
      {"Subject: Hello\r\n  world\r\nX-Empty:\r\n\r\nFrom: a\r\n",
       L{{"subject", "Hello world"}, {"x-empty", ""}, {"from", "a"}}},
      {"DATE : x\r\n", L{{"date", "x"}}},
      {" folded: x\r\n", L{{"folded", "x"}}},
      {"no colon here\r\n", L{}},
      {"a:b:c\r\n", L{{"a", "b:c"}}},
      {"A: 1\r\n \t \r\nB: 2\r\r\n", L{{"a", "1 "}, {"b", "2"}}},
      {"", L{}},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_header_block(row.block), row.headers) << row.block;
  const L two = parse_header_block("Date: first\r\nDate: second\r\nSubject: s\r\n");
  // Asserted rather than expected, because the next line dereferences the pointer.
  ASSERT_NE(header_value(two, "date"), nullptr);
  EXPECT_EQ(*header_value(two, "date"), "first");
  // The lookup compares exactly, so callers must pass the name in lower case.
  EXPECT_EQ(header_value(two, "Subject"), nullptr);
}

TEST(ImapHeaders, DateValues) {
  // The same instant written with different offsets must give this number: 10:52:37 at +0200 is
  // 08:52:37 UTC.
  const std::int64_t base = 1057049557;  // 2003-07-01T08:52:37Z
  struct Row {
    std::string_view value;
    std::optional<std::int64_t> epoch;
  };
  // Fields out of range carry over instead of failing: 32 Jan equals 1 Feb, 25:00:00 gives 90000,
  // and day 0 is the day before the first, -86400. A missing zone counts as UTC, and missing
  // seconds as zero, hence base - 37. A two-digit year is taken literally. Month names are matched
  // by case, and a weekday needs its comma.
  const Row rows[] = {
      {"Tue, 1 Jul 2003 10:52:37 +0200", base},
      {"1 Jul 2003 08:52:37 +0000", base},
      {"1 Jul 2003 10:52:37 +0200", base},
      {"Tue, 1 Jul 2003 10:52:37 +0200 (CEST)", base},
      {"1 Jul 2003 10:52 +0200", base - 37},
      {"1 Jan 1970 00:00:00 GMT", 0},
      {"1 Jan 1970 00:00:00", 0},
      {"1 Jan 1970 00:00:00 -0100", 3600},
      {"1 Jan 1970 00:00:00 -0130", 5400},
      {"29 Feb 2001 00:00:00 +0000", 983404800},
      {"1 Mar 2001 00:00:00 +0000", 983404800},
      {"32 Jan 2003 00:00:00", 1044057600},
      {"1 Feb 2003 00:00:00", 1044057600},
      {"1 Jan 1970 25:00:00", 90000},
      {"1 Jan 99 00:00:00", -59042995200},
      {"0 Jan 1970 00:00:00", -86400},
      {"1 jan 2003 10:00:00", std::nullopt},
      {"Tue 1 Jul 2003 10:52:37", std::nullopt},
      {"1 Jul 2003", std::nullopt},
      {"1 Jul 2003 10:52:37 +", std::nullopt},
      {"1 Jul 2003 10", std::nullopt},
      {"1 Jul 2003 10::00", std::nullopt},
      {"1 Jul 2003 10:00:x", std::nullopt},
      {"1 Jul 2003 10:00:05:zz", 1057053605},
      // Every step is checked: a field that carries the sum past 64 bits gives none.
      {"1 Jan 1970 4611686018427387904:00:00", std::nullopt},
      {"9223372036854775807 Jan 1970 00:00:00", std::nullopt},
      {"1 Jan 9223372036854775807 00:00:00", std::nullopt},
      {"1 Jan 1970 00:00:00 +9223372036854775807", std::nullopt},
      {"1 Jan 1970 00:00:9223372036854775807 -0001", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(date_to_epoch(row.value), row.epoch) << row.value;
}

}  // namespace
}  // namespace nilvo
