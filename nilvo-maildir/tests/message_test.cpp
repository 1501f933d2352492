// Header blocks, encoded words, Date values and declared charsets, each as a
// table of texts and what they read as.

#include "nilvo-maildir/src/message/message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(MailMessages, HeaderBlocksAndBodies) {
  struct Row {
    std::string text;
    Headers headers;
    std::string body;
  };
  const Row rows[] = {
      {"", {}, ""},
      {"Subject: x", {{"subject", "x"}}, ""},
      // The CRLF blank line begins first, so it ends the block.
      {"A: 1\r\n\r\nx\n\ny", {{"a", "1"}}, "x\n\ny"},
      {"A: 1\n\nB: 2\r\n\r\n", {{"a", "1"}}, "B: 2\r\n\r\n"},
      // A continuation with no field before it is an ordinary line.
      {" x: 1\nA: 2\n\n", {{"x", "1"}, {"a", "2"}}, ""},
      {"Subject: a\n\tb\n\n", {{"subject", "a b"}}, ""},
      {"X-Y : z\nno colon here\nReceived: 1\nReceived: 2\n\n", {{"x-y", "z"}, {"received", "1"}, {"received", "2"}}, ""},
      {"A: 1\r\nB:\r\n\r\n", {{"a", "1"}, {"b", ""}}, ""},
      {": anonymous\n\nbody\n", {{"", "anonymous"}}, "body\n"},
      // Folded first, decoded whole.
      {"Subject: =?utf-8?q?caf?=\n =?utf-8?q?=C3=A9?=\n\n", {{"subject", "café"}}, ""},
  };
  for (const Row& row : rows) {
    const MailMessage message = parse_message(row.text, "m", std::string("/p"));
    EXPECT_EQ(message.headers, row.headers) << row.text;
    EXPECT_EQ(message.body, row.body) << row.text;
    EXPECT_EQ(message.label, "m");
    EXPECT_EQ(message.path, std::optional<std::string>("/p"));
  }
}

TEST(MailMessages, EncodedWords) {
  const std::pair<std::string, std::string> rows[] = {
      {"=?utf-8?q?caf=C3=A9?=", "café"},
      {"=?ISO-8859-1?B?SGFsbG8=?=", "Hallo"},
      {"=?utf-8?q?a?= =?utf-8?q?b?=", "ab"},
      {"=?utf-8?q?a?= x", "a x"},
      {"=?utf-8*en?q?a_b?=", "a b"},
      {"=?utf-8?x?abc?=", "=?utf-8?x?abc?="},
      {"=?utf-8?qq?abc?=", "=?utf-8?qq?abc?="},
      {"=?nosuch?q?a?=", "=?nosuch?q?a?="},
      {"=?utf-8?q?a=ZZ?=", "=?utf-8?q?a=ZZ?="},
      {"=?utf-8?q?a=?=", "a="},
      {"=?utf-8?q?a=4?=", "a=4"},
      {"=?", "=?"},
      {"=?utf-8?q?unclosed", "=?utf-8?q?unclosed"},
      {"x =?iso-8859-1?q?=E9?= y", "x é y"},
      // A failed word clears the flag: the space after it stays.
      {"=?bad?q?a?= =?utf-8?q?b?=", "=?bad?q?a?= b"},
      // The text after a failed "=?" is read again, so a word inside it decodes.
      {"=?=?utf-8?q?b?=", "=?b"},
      {"=?utf-8?b?@@@?=", "=?utf-8?b?@@@?="},
  };
  for (const auto& [value, decoded] : rows) EXPECT_EQ(decode_encoded_words(value), decoded) << value;
}

// UTF-16 in base64 with "," for "/" between "&" and "-"; "&-" for "&".
TEST(MailMessages, ModifiedUtf7Names) {
  const std::pair<std::string, std::string> rows[] = {
      {"Entw&APw-rfe", "Entw\u00fcrfe"},
      {"INBOX", "INBOX"},
      {"Tom &- Jerry", "Tom & Jerry"},
      {"&ZeVnLIqe-", "\u65e5\u672c\u8a9e"},
      {"&2D3eAA-", "\U0001F600"},     // a surrogate pair
      {"&AGE-/&AGI-", "a/b"},
      {"&Jjo,-", "&Jjo,-"},             // more left over than a unit's padding
      {"&2D0-", "&2D0-"},               // a lone high surrogate
      {"a&APw", "a&APw"},               // no closing "-"
      {"&A!w-", "&A!w-"},               // not base64
  };
  for (const auto& [name, decoded] : rows) EXPECT_EQ(decode_modified_utf7(name), decoded) << name;
}

constexpr std::int64_t jan_1_2024 = 1704067200;

TEST(MailMessages, DateValues) {
  const std::pair<std::string, std::optional<MailDate>> rows[] = {
      {"Mon, 1 Jan 2024 00:00:00 +0000", MailDate{jan_1_2024, 0}},
      {"1 Jan 2024 00:00 GMT", MailDate{jan_1_2024, 0}},
      {"1 Jan 2024 00:00 EST", MailDate{jan_1_2024, 0}},
      {"1 Jan 2024 00:00 Z", MailDate{jan_1_2024, 0}},
      {"1 Jan 2024 00:00", MailDate{jan_1_2024, 0}},
      {"1 Jan 2024 00:00:00 -0130", MailDate{jan_1_2024 + 5400, -90}},
      {"1 Jan 2024 00:00:00 -0800", MailDate{jan_1_2024 + 8 * 3600, -480}},
      {"Tue, 2 Jan 2024 10:00:00 +0100", MailDate{jan_1_2024 + 86400 + 9 * 3600, 60}},
      {"1 Jan 2024 25:61:00 +0000", MailDate{jan_1_2024 + 86400 + 2 * 3600 + 60, 0}},
      {"31 Feb 2024 00:00", MailDate{1709337600, 0}},  // 2024-03-02
      {"1 Jan 99 0:0", MailDate{-59042995200, 0}},     // the year 99 itself
      {"31 Dec 1969 23:59:59 +0000 (ignored words)", MailDate{-1, 0}},
      {"1 jan 2024 00:00:00", std::nullopt},
      {"2 jan 2024 10:00", std::nullopt},
      {"0 Jan 2024 1:2", std::nullopt},
      {"32 Jan 2024 1:2", std::nullopt},
      {"1 Jan 10000 00:00:00", std::nullopt},
      {"1 Jan 2024", std::nullopt},
      {"2 Jan 2024 10", std::nullopt},
      {"1 Jan 2024 00:00:00 +05:30", std::nullopt},
      {"1 Jan 2024 x:00", std::nullopt},
      {"", std::nullopt},
      // Past 64 bits in the sum, or a zone past 16 bits of minutes: none, not a wrapped value.
      {"1 Jan 2024 9223372036854775807:00", std::nullopt},
      {"1 Jan 2024 99999999999999999999:00", std::nullopt},
      {"1 Jan 2024 00:00 +99999999", std::nullopt},
      {"1 Jan 2024 00:00 +9223372036854775807", std::nullopt},
  };
  for (const auto& [value, date] : rows) EXPECT_EQ(parse_mail_date(value), date) << value;
}

TEST(MailMessages, DeclaredCharsets) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"Content-Type: text/plain; charset=\"UTF-8\"; format=flowed\n\nx", "UTF-8"},
      {"Content-Type: text/plain; charset=\"iso-8859-1\"\n\nx", "iso-8859-1"},
      {"CONTENT-TYPE: text/html;\r\n charset=koi8-r\r\n\r\n", "koi8-r"},
      {"Content-Type: text/plain\nContent-Type: text/plain; charset=koi8-r\n\n", std::nullopt},
      {"content-type: text/plain\n", std::nullopt},
      {"Subject: x\n\nContent-Type: text/plain; charset=koi8-r\n", std::nullopt},
      {"Content-Type: text/plain; charset= ;\n\n", std::nullopt},
      {"Content-Type: text/plain; charset=x-foo\n\n", "x-foo"},
      // "\n\n" is looked for first: the charset after the CRLF blank line still counts.
      {"A: 1\r\n\r\nContent-Type: text/plain; charset=koi8-r\n\n", "koi8-r"},
      {"Content-Type:x\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [bytes, label] : rows) EXPECT_EQ(header_charset(bytes), label) << bytes;
}

TEST(MailMessages, MessageIdWords) {
  EXPECT_EQ(strip_angle_brackets("<<a@x>>"), "a@x");
  EXPECT_EQ(strip_angle_brackets("<>"), "");
  EXPECT_EQ(message_id_words(" <a@x>\t<b@y> c "), (std::vector<std::string_view>{"a@x", "b@y", "c"}));
}

}  // namespace
}  // namespace nilvo
