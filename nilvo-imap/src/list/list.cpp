/*
 * Takes curl's printed answer apart line by line. output_lines cuts the text into views, and the
 * readers of folders, UIDs and message counts pick out the lines that start with their own
 * response name and pass over the rest. The views point into the caller's text, which must outlive
 * them; folder names are returned as strings of their own, since undoing the escapes changes their
 * bytes.
 */
#include "nilvo-imap/src/list/list.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <strings.h>

#include <algorithm>

namespace nilvo {

std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(start, stop - start);
    // Only a carriage return right before a line feed belongs to the line end: "a\r\nb\r" gives
    // "a" and "b\r".
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = stop + 1;
  }
  return lines;
}

// The line * LIST (\HasNoChildren) "/" "Sent Items" gives Sent Items, its last quoted part; * LIST
// () "/" INBOX gives INBOX, its last word.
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
      // Steps over the escaped byte, so that \" inside a name does not close it.
      ++i;
    } else if (rest[i] == '"') {
      inside = false;
    }
  }
  if (opened == std::string_view::npos || opened + 1 >= rest.size()) return std::nullopt;
  // The 2 taken off are the quotes themselves: in "/" "a", 7 bytes long, the last part opens at 4,
  // which leaves 1 byte from position 5.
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

namespace {

bool equal_ascii_case_insensitive(std::string_view a, std::string_view b) {
  // The sizes must match first: the views need not end in a NUL, and the shared size keeps
  // strncasecmp inside both.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The word after `key` (matched case-insensitively at a word's start) in the
// parenthesised part of a response line.
std::optional<std::string_view> item_after(std::string_view line, std::string_view key) {
  for (std::size_t at = 0; at + key.size() < line.size(); ++at) {
    if (at != 0 && line[at - 1] != ' ' && line[at - 1] != '(') continue;
    if (!equal_ascii_case_insensitive(line.substr(at, key.size()), key) || line[at + key.size()] != ' ') continue;
    // Runs to the end of the line, not of the word: "(MESSAGES 3)" gives "3)", from which
    // number_at takes the digits.
    std::string_view rest = line.substr(at + key.size() + 1);
    return rest;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> number_at(std::string_view rest) {
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  return parse_unsigned(rest.substr(0, digits));
}

}  // namespace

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

std::optional<std::uint64_t> status_messages(std::string_view text) {
  for (const std::string_view line : output_lines(text)) {
    if (!line.starts_with("* STATUS ")) continue;
    // The last parenthesis opens the item list. Searching from the start of the line could match
    // inside a folder name such as "MESSAGES 9 (old)".
    const std::size_t open = line.rfind('(');
    if (open == std::string_view::npos) continue;
    if (const std::optional<std::string_view> rest = item_after(line.substr(open), "MESSAGES")) return number_at(*rest);
  }
  return std::nullopt;
}

std::string imap_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace nilvo
