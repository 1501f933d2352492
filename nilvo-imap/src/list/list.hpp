#pragma once

// Reading what curl prints of a command's untagged answer: folder names from
// LIST (or LSUB) response lines (the last quoted part with its escapes undone,
// or the last bare word), the UIDs of SEARCH lines, and the message count of a
// STATUS line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The lines of curl's output, each without its line feed and a carriage return before it.
std::vector<std::string_view> output_lines(std::string_view text);

std::optional<std::string> parse_list_line(std::string_view line);
// The non-empty names of every line, in order, repeats kept.
std::vector<std::string> parse_folder_list(std::string_view text);

// The UIDs of SEARCH lines in the order they stand.
std::vector<std::uint64_t> search_uids(std::string_view text);

// MESSAGES of the first "* STATUS name (... MESSAGES n ...)" line; none without one.
std::optional<std::uint64_t> status_messages(std::string_view text);

// The text quoted as an IMAP string: in double quotes, with \ before " and \.
std::string imap_quoted(std::string_view text);

}  // namespace nilvo
