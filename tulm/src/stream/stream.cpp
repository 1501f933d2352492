/*
 * Reads byte counts, turns them into unpadded base64 lengths with overflow checks, and renders one
 * append line for each group of entries.
 */
#include "tulm/src/stream/stream.hpp"

namespace nilvo {

std::optional<std::uint64_t> parse_byte_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // 18446744073709551615 still reads; one more overflows and gives nothing.
    if (__builtin_mul_overflow(value, 10U, &value) || __builtin_add_overflow(value, std::uint64_t(c - '0'), &value))
      return std::nullopt;
  }
  return value;
}

std::optional<std::uint64_t> b64_encoded_length(std::uint64_t bytes) {
  // Without padding, one leftover byte takes 2 characters and two take 3, so 5 bytes need 4 + 3 =
  // 7.
  static constexpr std::uint64_t tail[] = {0, 2, 3};
  std::uint64_t length = 0;
  if (__builtin_mul_overflow(bytes / 3, std::uint64_t{4}, &length) ||
      __builtin_add_overflow(length, tail[bytes % 3], &length))
    return std::nullopt;
  return length;
}

std::vector<std::string> b64_length_texts(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    const auto bytes = parse_byte_count(text);
    const auto length = bytes ? b64_encoded_length(*bytes) : std::nullopt;
    // Text that does not convert is kept, so out matches texts index by index.
    out.push_back(length ? std::to_string(*length) : text);
  }
  return out;
}

std::vector<std::string> append_record_lines(std::string_view path, const std::vector<ElementGroup>& groups) {
  std::vector<std::string> lines;
  lines.reserve(groups.size());
  for (const ElementGroup& group : groups)
    lines.push_back(render_assignment_line(path, "+:=", select_field_entries(group.entries)));
  return lines;
}

}  // namespace nilvo
