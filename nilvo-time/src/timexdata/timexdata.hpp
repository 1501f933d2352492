#pragma once

// Month and weekday names of the eleven shipped languages as embedded constant
// records, the lookup of a record by locale tag, the month spelling written
// next to a day or standing alone, and the longest-match reading of a name.
//
// A record holds 38 lists of spellings (month names January..December, month
// abbreviations, weekday names Monday..Sunday, weekday abbreviations), each a
// '|'-joined run of at least one spelling. A month list's first spelling is the
// form next to a day number, its second (when present) the standalone form; the
// rest are read only. Lookups allocate nothing; lowered copies of every
// spelling are made once per process.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace nilvo {

struct CalendarWords {
  std::string_view code;
  std::array<std::string_view, 38> lists;
};

inline constexpr std::size_t month_names_list = 0;
inline constexpr std::size_t month_abbreviations_list = 12;
inline constexpr std::size_t weekday_names_list = 24;
inline constexpr std::size_t weekday_abbreviations_list = 31;

// The record of the tag's language (the empty tag is English), or none.
const CalendarWords* calendar_words_for_locale(std::string_view tag);

// The spelling of list `list` at position `index` (0-based); past the end, the first.
std::string_view calendar_spelling(const CalendarWords& words, std::size_t list, std::size_t index);

// Month 1..12 as written: next to a day the first spelling, else the second
// when there is one.
std::string_view month_spelling(const CalendarWords& words, std::uint32_t month, bool abbreviated, bool next_to_day);

struct NameMatch {
  std::size_t index = 0;  // 0-based within the run of lists
  std::size_t bytes = 0;  // of the input consumed
  friend bool operator==(const NameMatch&, const NameMatch&) = default;
};

// The longest spelling of lists first..first+count-1 that starts the input,
// compared after full Unicode lower-casing; on equal length the earlier one.
std::optional<NameMatch> match_longest_name(std::string_view input, const CalendarWords& words, std::size_t first,
                                            std::size_t count);

}  // namespace nilvo
