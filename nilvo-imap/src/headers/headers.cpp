/*
 * Reads a fetched header block into fields, and a Date value into seconds. parse_header_block
 * stores the names lower-cased in the order they come, repeats included, so header_value can
 * compare bytes and finds nothing when asked for "Subject". date_to_epoch works on one value alone
 * and gives none as soon as a piece does not read.
 */
#include "nilvo-imap/src/headers/headers.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <array>

namespace nilvo {

namespace {

constexpr std::array<std::string_view, 12> month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string lowered_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

HeaderList parse_header_block(std::string_view block) {
  HeaderList headers;
  std::size_t start = 0;
  while (start < block.size()) {
    const std::size_t end = block.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? block.size() : end;
    std::string_view line = block.substr(start, stop - start);
    start = stop + 1;
    while (line.ends_with('\r')) line.remove_suffix(1);
    // A blank line is passed over, not taken as the end of the block, so fields after it are read
    // too.
    if (line.empty()) continue;
    // A fold extends the last stored field: "Subject: a" followed by " b" gives "a b". Before the
    // first field there is nothing to extend, and the line is tried as a field of its own.
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
      std::string& value = headers.back().second;
      value.push_back(' ');
      value += trim_white_space(line);
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers.emplace_back(lowered_ascii(trim_white_space(line.substr(0, colon))),
                         std::string(trim_white_space(line.substr(colon + 1))));
  }
  return headers;
}

const std::string* header_value(const HeaderList& headers, std::string_view name) noexcept {
  for (const auto& [field, value] : headers) {
    // Points into the list, so it holds only while the list is neither changed nor destroyed.
    if (field == name) return &value;
  }
  return nullptr;
}

// For example "Tue, 1 Jul 2003 08:52:37 +0000" loses "Tue,", then gives day 12234 since 1970 and
// 31957 seconds into that day, so 1057049557.
std::optional<std::int64_t> date_to_epoch(std::string_view value) {
  if (const std::size_t comma = value.find(','); comma != std::string_view::npos) value.remove_prefix(comma + 1);
  const std::vector<std::string_view> words = white_space_words(trim_white_space(value));
  if (words.size() < 4) return std::nullopt;
  const std::optional<std::int64_t> day = read_signed_integer_text(words[0]);
  const std::optional<std::int64_t> year = read_signed_integer_text(words[2]);
  if (!day || !year) return std::nullopt;
  std::uint32_t month = 0;
  for (std::size_t i = 0; i < month_names.size(); ++i) {
    if (words[1] == month_names[i]) month = static_cast<std::uint32_t>(i + 1);
  }
  if (month == 0) return std::nullopt;
  std::array<std::int64_t, 3> clock = {0, 0, 0};
  std::string_view time = words[3];
  std::size_t pieces = 0;
  while (pieces < 3) {
    const std::size_t colon = time.find(':');
    const std::optional<std::int64_t> piece = read_signed_integer_text(time.substr(0, colon));
    if (!piece) return std::nullopt;
    clock[pieces++] = *piece;
    if (colon == std::string_view::npos) break;
    time.remove_prefix(colon + 1);
  }
  // "08:52" passes, with seconds left at 0; an hour alone does not.
  if (pieces < 2) return std::nullopt;
  const std::optional<std::int64_t> offset = numeric_zone_seconds(words.size() > 4 ? words[4] : std::string_view("+0000"));
  if (!offset) return std::nullopt;
  const std::optional<std::int64_t> days = checked_days_from_civil(*year, month, *day);
  if (!days) return std::nullopt;
  return checked_civil_seconds(*days, clock[0], clock[1], clock[2], *offset);
}

}  // namespace nilvo
