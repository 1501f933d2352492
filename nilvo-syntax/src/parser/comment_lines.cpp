/*
 * Empties each line whose first non-space character is "#" but keeps its place, so the lines after
 * it keep their numbers.
 */
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/parser/doors.hpp"

namespace nilvo {

namespace {

// True when the first character of `line` that is not white space is "#".
bool is_comment_line(std::string_view line) {
  const std::u32string chars = to_code_points(line);
  for (char32_t c : chars) {
    if (is_query_space(c)) continue;
    return c == U'#';
  }
  return false;
}

}  // namespace

std::string blank_comment_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool has_end = end != std::string_view::npos;
    if (!has_end) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Only a "\r" right before "\n" is dropped; an unterminated last line keeps its own.
    if (has_end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Written before each line but the first, so a closing break is lost: "a\n#b\n" gives "a\n".
    if (!first) out += '\n';
    first = false;
    if (!is_comment_line(line)) out += line;
    start = has_end ? end + 1 : text.size();
  }
  return out;
}

}  // namespace nilvo
