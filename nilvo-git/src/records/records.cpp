/*
 * Takes apart the NUL-separated text of one commit record. parse_commit_record fills a
 * CommitRecord, while commit_record_parents picks out just the parent names, as views into the
 * text. Both split through record_fields and need the field at index 7 to be present.
 */
#include "nilvo-git/src/records/records.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>

namespace nilvo {

namespace {

// Empty pieces are kept, so a blank field does not shift those after it: n NULs give n + 1 pieces,
// and empty text gives one empty piece.
std::vector<std::string_view> split_at_nul(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t nul = text.find('\0', start);
    pieces.push_back(text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) return pieces;
    start = nul + 1;
  }
}

// "+HHMM" / "-HHMM" at the end of an ISO-like date, as minutes east of UTC.
std::optional<std::int16_t> zone_offset(std::string_view date) {
  std::string_view zone = trim_white_space(date);
  if (const std::size_t space = zone.rfind(' '); space != std::string_view::npos) zone = zone.substr(space + 1);
  if (zone.size() < 5 || (zone.front() != '+' && zone.front() != '-')) return std::nullopt;
  const int sign = zone.front() == '+' ? 1 : -1;
  const std::optional<std::int64_t> hours = read_signed_integer_text(zone.substr(1, 2));
  const std::optional<std::int64_t> minutes = read_signed_integer_text(zone.substr(3, 2));
  if (!hours || !minutes) return std::nullopt;
  // The sign covers hours and minutes together: "+0530" gives 330 and "-0330" gives -210.
  return static_cast<std::int16_t>(sign * (60 * *hours + *minutes));
}

// The fields, after the trailing newlines are cut.
std::vector<std::string_view> record_fields(std::string_view text) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  return split_at_nul(text);
}

constexpr std::size_t parents_field = 7;

}  // namespace

bool has_commit_record_fields(std::string_view text) noexcept {
  // Seven NULs separate eight fields, the last of them at index 7.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\0')) >= parents_field;
}

std::vector<std::string_view> commit_record_parents(std::string_view text) {
  const std::vector<std::string_view> pieces = record_fields(text);
  if (pieces.size() <= parents_field) return {};
  return white_space_words(pieces[parents_field]);
}

std::optional<CommitRecord> parse_commit_record(std::string_view text) {
  const std::vector<std::string_view> pieces = record_fields(text);
  if (pieces.size() <= parents_field) return std::nullopt;
  CommitRecord record;
  record.author = pieces[0];
  record.email = pieces[1];
  // A time that is not a number becomes 0 and does not reject the record.
  record.time = read_signed_integer_text(pieces[2]).value_or(0);
  record.committer = pieces[3];
  record.subject = pieces[4];
  record.message = trim_white_space_end(pieces[5]);
  record.tree = pieces[6];
  // An empty field leaves the list empty. The stored order is kept, as resolve takes the front
  // entry for the first parent.
  for (const std::string_view parent : white_space_words(pieces[7])) record.parents.emplace_back(parent);
  if (pieces.size() > 8) record.offset = zone_offset(pieces[8]);
  return record;
}

// Uppercase digits, abbreviations and ref names fail. No newline can pass either, so a name stays
// one request line.
bool is_full_object_name(std::string_view text) noexcept {
  if (text.size() != 40 && text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace nilvo
