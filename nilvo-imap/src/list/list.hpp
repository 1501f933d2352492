#pragma once

// Reading what curl prints: folder names from LIST (or LSUB) response lines
// (the last quoted part with its escapes undone, or the last bare word), the
// UIDs of SEARCH lines in the order they stand, and the bytes of the first
// literal ("{n}" at a line's end, then n bytes) of a FETCH response as curl's
// trace shows the lines it received.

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

std::vector<std::uint64_t> search_uids(std::string_view text);

// The bytes of the first literal among the received lines ("< " and the
// line, its line feed kept) of a curl trace; none when there is no literal
// or fewer bytes follow it than it announces.
std::optional<std::string> fetch_literal(std::string_view trace);

}  // namespace nilvo
