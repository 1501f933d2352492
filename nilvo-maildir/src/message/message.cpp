/*
 * Turns mail text into header fields and a body, and reads the small formats found in headers and
 * folder names. parse_message splits at the first blank line, joins folded lines, lowers the field
 * names and then passes values through decode_encoded_words, so that first_header can compare
 * names exactly. header_charset works on raw bytes instead, since a charset is needed before there
 * is text to parse. Input that does not read is kept as written in encoded words and folder names,
 * and gives none for dates and charsets.
 */
#include "nilvo-maildir/src/message/message.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <array>
#include <limits>
#include <vector>

namespace nilvo {

namespace {

// Changes ASCII letters alone and never the length, so an offset found in the lowered text also
// holds in the original; header_charset depends on that.
void lower_ascii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// The header block cut into lines at line feeds, a carriage return before each
// line feed dropped.
std::vector<std::string_view> block_lines(std::string_view block) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The test includes the end of the block, so an empty block gives one empty line and a final
  // line feed is followed by one. The lines are views into block and must not outlive it.
  while (start <= block.size()) {
    const std::size_t end = block.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(block.substr(start));
      break;
    }
    std::string_view line = block.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool continues_field(std::string_view line) noexcept {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives raw bytes, not text: "=C3=A9" becomes the two bytes C3 A9, which the caller decodes with
// the word's charset. An equals sign with fewer than two characters after it is kept as it is, but
// one followed by anything except two hex digits rejects the whole word.
std::optional<std::string> q_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      out.push_back(' ');
    } else if (c == '=' && text.size() - i > 2) {
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// One word from the "=?" at the start of `rest`: its text and the bytes it
// spans, or none when it does not read.
std::optional<std::pair<std::string, std::size_t>> read_encoded_word(std::string_view rest) {
  const std::size_t charset_end = rest.find('?', 2);
  if (charset_end == std::string_view::npos) return std::nullopt;
  std::string_view charset = rest.substr(2, charset_end - 2);
  // A language tag after a star is dropped, so "utf-8*en" is looked up as "utf-8".
  if (const std::size_t star = charset.find('*'); star != std::string_view::npos) charset = charset.substr(0, star);
  const std::size_t encoding_end = rest.find('?', charset_end + 1);
  // Exactly one character may stand between the two question marks, the encoding letter.
  if (encoding_end == std::string_view::npos || encoding_end != charset_end + 2) return std::nullopt;
  const char encoding = rest[charset_end + 1];
  // Searching past the question mark after the encoding letter matters when the text itself begins
  // with an equals sign. In "=?utf-8?Q?=41?=" the marks are at 7 and 9, the end is found at 13 and
  // not at 9, the text is "=41" and the word spans 15 bytes.
  const std::size_t text_end = rest.find("?=", encoding_end + 1);
  if (text_end == std::string_view::npos) return std::nullopt;
  const std::string_view encoded = rest.substr(encoding_end + 1, text_end - encoding_end - 1);
  std::optional<std::string> bytes;
  if (encoding == 'B' || encoding == 'b') bytes = base64_decode(encoded);
  else if (encoding == 'Q' || encoding == 'q') bytes = q_decode(encoded);
  // Also reached with an unknown encoding letter, which leaves bytes unset.
  if (!bytes) return std::nullopt;
  std::optional<std::string> text = decode_with_label(*bytes, charset);
  if (!text) return std::nullopt;
  return std::pair{std::move(*text), text_end + 2};
}

bool all_white_space(std::string_view text) noexcept { return trim_white_space(text).empty(); }

constexpr std::array<std::string_view, 12> month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

MailMessage parse_message(std::string_view text, std::string label, std::optional<std::string> path) {
  MailMessage message{std::move(label), {}, {}, std::move(path)};
  const std::size_t crlf = text.find("\r\n\r\n");
  const std::size_t lf = text.find("\n\n");
  std::string_view block = text;
  // Whichever blank line comes first ends the headers, so a CRLF pair inside the body of a
  // line-feed message does not move the split. Without a blank line the whole text is headers and
  // the body stays empty.
  if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) {
    block = text.substr(0, crlf);
    message.body = std::string(text.substr(crlf + 4));
  } else if (lf != std::string_view::npos) {
    block = text.substr(0, lf);
    message.body = std::string(text.substr(lf + 2));
  }
  for (const std::string_view line : block_lines(block)) {
    // A folded line is joined to the field above with a single space: "Subject: a\n\tb" gives "a
    // b". With no field above, it is read as a field of its own.
    if (continues_field(line) && !message.headers.empty()) {
      std::string& value = message.headers.back().second;
      value.push_back(' ');
      value += trim_white_space(line);
      continue;
    }
    // The first colon ends the name, so "Subject: Re: x" keeps "Re: x" as its value. A line
    // without one is dropped.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(trim_white_space(line.substr(0, colon)));
    lower_ascii(name);
    message.headers.emplace_back(std::move(name), std::string(trim_white_space(line.substr(colon + 1))));
  }
  // Decoded after all lines are joined, so that encoded words on separate folded lines meet, and
  // so that a decoded colon or line feed cannot be taken for header structure.
  for (auto& [name, value] : message.headers) {
    if (value.find("=?") != std::string::npos) value = decode_encoded_words(value);
  }
  return message;
}

std::string decode_encoded_words(std::string_view value) {
  std::string result;
  std::string_view rest = value;
  bool after_word = false;
  while (true) {
    const std::size_t start = rest.find("=?");
    if (start == std::string_view::npos) {
      result += rest;
      return result;
    }
    const std::string_view piece = rest.substr(0, start);
    // White space that merely separates two encoded words is dropped, so "=?utf-8?Q?a?=
    // =?utf-8?Q?b?=" gives "ab". Beside ordinary text it is kept.
    if (!(after_word && all_white_space(piece))) result += piece;
    rest.remove_prefix(start);
    if (auto word = read_encoded_word(rest)) {
      result += word->first;
      rest.remove_prefix(word->second);
      after_word = true;
    } else {
      // The marker is copied as plain text and stepped over, which keeps the loop moving and still
      // lets a readable word further on be found.
      result += "=?";
      rest.remove_prefix(2);
      after_word = false;
    }
  }
}

namespace {

// Differs from ordinary base64 in its last value, a comma in place of a slash, and has no padding
// character.
int modified_base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == ',') return 63;
  return -1;
}

// The UTF-16 of one shifted run (between "&" and "-") as UTF-8; none when it
// does not read.
std::optional<std::string> decode_shifted_run(std::string_view run) {
  std::vector<char16_t> units;
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : run) {
    const int value = modified_base64_value(c);
    if (value < 0) return std::nullopt;
    // Characters add six bits at a time and a unit leaves as soon as sixteen are held. "AOk" is 0,
    // 14, 36, or 18 bits: the top sixteen are 00E9 and the two left over are zero. Older bits
    // shifted out at the top have already been used.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 16) {
      held -= 16;
      units.push_back(static_cast<char16_t>((bits >> held) & 0xFFFF));
    }
  }
  // What is left over pads the last unit, and pads only with zeros.
  if (held >= 6 || (bits & ((1u << held) - 1)) != 0 || units.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // A high and a low surrogate combine into one code point: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600. A surrogate without its partner rejects the run.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace

// "Entw&APw-rfe" becomes "Entwürfe" and "&-" a plain ampersand. A run that does not read is copied
// with its "&" and "-", and one with no closing "-" is copied to the end of the name.
std::string decode_modified_utf7(std::string_view name) {
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    if (name[at] != '&') {
      out.push_back(name[at++]);
      continue;
    }
    const std::size_t end = name.find('-', at + 1);
    if (end == std::string_view::npos) {
      out += name.substr(at);
      break;
    }
    if (end == at + 1) {
      out.push_back('&');
    } else if (std::optional<std::string> run = decode_shifted_run(name.substr(at + 1, end - at - 1))) {
      out += *run;
    } else {
      out += name.substr(at, end + 1 - at);
    }
    at = end + 1;
  }
  return out;
}

std::optional<MailDate> parse_mail_date(std::string_view value) {
  // The weekday is cut off unread, so a wrong one does not matter.
  if (const std::size_t comma = value.find(','); comma != std::string_view::npos) value.remove_prefix(comma + 1);
  const std::vector<std::string_view> words = white_space_words(trim_white_space(value));
  if (words.size() < 4) return std::nullopt;
  const std::optional<std::int64_t> day = read_signed_integer_text(words[0]);
  if (!day || *day < 1 || *day > 31) return std::nullopt;
  std::int64_t month = 0;
  for (std::size_t i = 0; i < month_names.size(); ++i) {
    // Month names match in this exact spelling; "may" or "MAY" leaves month at 0 and the date is
    // refused.
    if (words[1] == month_names[i]) month = static_cast<std::int64_t>(i) + 1;
  }
  if (month == 0) return std::nullopt;
  const std::optional<std::int64_t> year = read_signed_integer_text(words[2]);
  if (!year || *year < 0 || *year > 9999) return std::nullopt;
  // Seconds may be missing: "10:30" fills two parts and the third stays "0". A time with no colon
  // fills one part and is refused below.
  std::array<std::string_view, 3> clock = {"", "", "0"};
  std::size_t parts = 0;
  std::string_view time = words[3];
  while (parts < 3) {
    const std::size_t colon = time.find(':');
    clock[parts++] = time.substr(0, colon);
    if (colon == std::string_view::npos) break;
    time.remove_prefix(colon + 1);
  }
  if (parts < 2) return std::nullopt;
  const std::optional<std::int64_t> hour = read_signed_integer_text(clock[0]);
  const std::optional<std::int64_t> minute = read_signed_integer_text(clock[1]);
  const std::optional<std::int64_t> second = read_signed_integer_text(clock[2]);
  if (!hour || !minute || !second) return std::nullopt;
  // A date without a zone counts as UTC. Words after the zone, such as a bracketed zone name, are
  // not looked at.
  const std::optional<std::int64_t> offset = numeric_zone_seconds(words.size() > 4 ? words[4] : std::string_view("+0000"));
  if (!offset) return std::nullopt;
  // The offset is kept in minutes in a 16-bit field, so 19800 seconds is stored as 330; the range
  // is checked before the cast that would otherwise change the value.
  const std::int64_t offset_minutes = *offset / 60;
  if (offset_minutes < std::numeric_limits<std::int16_t>::min() ||
      offset_minutes > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  // Day and year are in range here, so the day count always reads.
  const std::optional<std::int64_t> days = checked_days_from_civil(*year, static_cast<std::uint32_t>(month), *day);
  if (!days) return std::nullopt;
  const std::optional<std::int64_t> seconds = checked_civil_seconds(*days, *hour, *minute, *second, *offset);
  if (!seconds) return std::nullopt;
  return MailDate{*seconds, static_cast<std::int16_t>(offset_minutes)};
}

std::optional<std::string> header_charset(std::string_view bytes) {
  // With no blank line cut stays npos and all the bytes are taken as headers.
  std::size_t cut = bytes.find("\n\n");
  if (cut == std::string_view::npos) cut = bytes.find("\r\n\r\n");
  const std::string block = decode_utf8_replacing(bytes.substr(0, cut));
  std::vector<std::string> lines;
  for (const std::string_view line : block_lines(block)) {
    // Joined before the search because the charset often stands on a folded line below
    // Content-Type.
    if (continues_field(line) && !lines.empty()) {
      lines.back().push_back(' ');
      lines.back() += trim_white_space(line);
    } else {
      lines.emplace_back(line);
    }
  }
  for (const std::string& line : lines) {
    // Thirteen is the length of "content-type:", so a shorter line cannot match.
    if (line.size() < 13) continue;
    std::string lowered = line;
    lower_ascii(lowered);
    if (!lowered.starts_with("content-type:")) continue;
    const std::size_t at = lowered.find("charset=");
    // The first Content-Type field decides. If it names no charset the answer is none, even when a
    // later one does.
    if (at == std::string::npos) return std::nullopt;
    // Cut from the original line, so the label keeps its letter case. From charset="UTF-8";
    // format=flowed the opening quote is removed here and the cut at the next quote leaves UTF-8.
    std::string_view label = trim_white_space(std::string_view(line).substr(at + 8));
    while (label.starts_with('"')) label.remove_prefix(1);
    while (label.ends_with('"')) label.remove_suffix(1);
    label = label.substr(0, label.find_first_of("; \""));
    label = trim_white_space(label);
    if (label.empty()) return std::nullopt;
    return std::string(label);
  }
  return std::nullopt;
}

// The pointer leads into the message, so it is good only while the message and its header list
// stay unchanged.
const std::string* first_header(const MailMessage& message, std::string_view name) noexcept {
  for (const auto& [field, value] : message.headers) {
    if (field == name) return &value;
  }
  return nullptr;
}

// Takes brackets from both ends and leaves inner ones: "<a@b>" gives "a@b", and text made of
// brackets alone gives an empty view.
std::string_view strip_angle_brackets(std::string_view text) noexcept {
  const std::size_t first = text.find_first_not_of("<>");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of("<>");
  return text.substr(first, last - first + 1);
}

// The words are views into value, which has to outlive them. A bare "<>" stays in the list as an
// empty word.
std::vector<std::string_view> message_id_words(std::string_view value) {
  std::vector<std::string_view> words = white_space_words(value);
  for (std::string_view& word : words) word = strip_angle_brackets(word);
  return words;
}

}  // namespace nilvo
