#pragma once

// Internet mail messages read leniently: the header block and the body of one
// decoded message text (fields unfolded, names lowered, encoded words
// decoded), the Date value in its RFC 2822 form, and the charset a message's
// raw bytes declare in their first Content-Type field. Nothing here fails:
// what does not read is dropped, kept literally or gives none. No MIME
// structure or transfer encoding is read; the body is the raw text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

struct MailMessage {
  std::string label;
  // In order; names lower-cased (ASCII), values unfolded, trimmed, decoded. Names repeat.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<std::string> path;  // the file it was read from; none in an mbox
};

// The header block ends at the first "\r\n\r\n" or "\n\n", whichever begins
// first; without either the whole text is the header block.
MailMessage parse_message(std::string_view text, std::string label, std::optional<std::string> path);

// RFC 2047 words decoded; a word that does not read stays literally, and white
// space between two decoded words is dropped.
std::string decode_encoded_words(std::string_view value);

// A mailbox name in IMAP's modified UTF-7 ("Entw&APw-rfe" is "Entwürfe",
// "&-" is "&"); a shifted run that does not read (bad base64, a lone
// surrogate, no closing "-") stays literally.
std::string decode_modified_utf7(std::string_view name);

struct MailDate {
  std::int64_t seconds = 0;         // since 1970-01-01T00:00:00Z
  std::int16_t offset_minutes = 0;  // the zone written in the value

  friend bool operator==(const MailDate&, const MailDate&) = default;
};

// "[Day,] D Mon YYYY H:M[:S] [ZONE]"; hours, minutes and seconds unchecked, a
// day past the month's end counting on. None for anything else, and for a
// value whose arithmetic leaves 64 bits or whose zone leaves 16.
std::optional<MailDate> parse_mail_date(std::string_view value);

// The charset label of the first Content-Type field of the raw bytes' header
// block, as written (unknown labels included); none without one.
std::optional<std::string> header_charset(std::string_view bytes);

// The value of the first field whose stored name is `name`, byte for byte.
const std::string* first_header(const MailMessage& message, std::string_view name) noexcept;

// The text without "<" and ">" at either end (message-id keys).
std::string_view strip_angle_brackets(std::string_view text) noexcept;

// The White_Space-separated words of a field's value, each stripped of its
// angle brackets (the ids In-Reply-To and References list).
std::vector<std::string_view> message_id_words(std::string_view value);

}  // namespace nilvo
