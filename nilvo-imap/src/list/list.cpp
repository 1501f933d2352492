#include "nilvo-imap/src/list/list.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>

namespace nilvo {

std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(start, stop - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = stop + 1;
  }
  return lines;
}

std::optional<std::string> parse_list_line(std::string_view line) {
  line = trim_white_space_end(line);
  if (line.size() < 6 || (!line.starts_with("* LIST") && !line.starts_with("* LSUB"))) return std::nullopt;
  const std::string_view rest = trim_white_space_start(line.substr(6));
  if (rest.empty()) return std::nullopt;
  if (rest.back() != '"') return std::string(white_space_words(rest).back());
  // The last quoted part: its opening quote is the last one seen outside a
  // quoted part; an opening quote left unclosed at the end gives no name.
  std::size_t opened = std::string_view::npos;
  bool inside = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (!inside) {
      if (rest[i] == '"') {
        inside = true;
        opened = i;
      }
    } else if (rest[i] == '\\') {
      ++i;
    } else if (rest[i] == '"') {
      inside = false;
    }
  }
  if (opened == std::string_view::npos || opened + 1 >= rest.size()) return std::nullopt;
  const std::string_view quoted = rest.substr(opened + 1, rest.size() - opened - 2);
  std::string name;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\') {
      if (++i == quoted.size()) break;
    }
    name.push_back(quoted[i]);
  }
  return name;
}

std::vector<std::string> parse_folder_list(std::string_view text) {
  std::vector<std::string> names;
  for (const std::string_view line : output_lines(text)) {
    std::optional<std::string> name = parse_list_line(line);
    if (name && !name->empty()) names.push_back(std::move(*name));
  }
  return names;
}

std::vector<std::uint64_t> search_uids(std::string_view text) {
  std::vector<std::uint64_t> uids;
  for (const std::string_view line : output_lines(text)) {
    if (line.size() < 8 || !line.starts_with("* SEARCH")) continue;
    for (const std::string_view word : white_space_words(line.substr(8))) {
      if (const std::optional<std::uint64_t> uid = parse_unsigned(word)) uids.push_back(*uid);
    }
  }
  return uids;
}

std::optional<std::string> fetch_literal(std::string_view trace) {
  std::optional<std::uint64_t> announced;
  std::string literal;
  std::size_t start = 0;
  while (start < trace.size()) {
    const std::size_t end = trace.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? trace.size() : end + 1;
    std::string_view line = trace.substr(start, stop - start);
    start = stop;
    // Only what the server sent; curl's own lines and the echoed answer are skipped.
    if (!line.starts_with("< ")) continue;
    line.remove_prefix(2);
    if (announced) {
      // Nothing is reserved from the announced size: only bytes that arrived count.
      const std::uint64_t wanted = *announced - literal.size();
      literal += line.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(wanted, line.size())));
      if (literal.size() == *announced) return literal;
      continue;
    }
    while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("* ") || !line.ends_with('}')) continue;
    const std::size_t open = line.rfind('{');
    if (open == std::string_view::npos) continue;
    announced = parse_unsigned(line.substr(open + 1, line.size() - open - 2));
    if (!announced) continue;
    if (*announced == 0) return literal;
  }
  return std::nullopt;
}

}  // namespace nilvo
