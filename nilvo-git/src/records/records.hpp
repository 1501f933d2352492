#pragma once

// Commits as git describes them: the format the source asks git to print
// (nine fields separated by NUL, a listing's records ending in 0x1E) and the
// record read back from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// Author, e-mail, author time, committer, subject, raw body, tree, parents,
// author date with its zone.
inline constexpr std::string_view commit_format = "--format=%an%x00%ae%x00%at%x00%cn%x00%s%x00%B%x00%T%x00%P%x00%ai";
// The same, each record ended by 0x1E, for listings.
inline constexpr std::string_view commit_listing_format =
    "--format=%an%x00%ae%x00%at%x00%cn%x00%s%x00%B%x00%T%x00%P%x00%ai%x1e";

struct CommitRecord {
  std::string author;
  std::string email;
  std::int64_t time = 0;  // author date, seconds since the epoch
  std::string committer;
  std::string subject;
  std::string message;  // subject and body, trailing white space removed
  std::string tree;
  std::vector<std::string> parents;
  std::optional<std::int16_t> offset;  // minutes east of UTC of the author date

  friend bool operator==(const CommitRecord&, const CommitRecord&) = default;
};

// None for fewer than eight fields; an author time that is no number is 0.
std::optional<CommitRecord> parse_commit_record(std::string_view text);

// Whether the text parses to a record: eight fields at least.
bool has_commit_record_fields(std::string_view text) noexcept;

// The parents of a record's text (one that has the fields), as parsing reads them.
std::vector<std::string_view> commit_record_parents(std::string_view text);

// A full object name as git prints it: 40 or 64 lower-case hexadecimal digits.
bool is_full_object_name(std::string_view text) noexcept;

}  // namespace nilvo
