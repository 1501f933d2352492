#include "nilvo-engine/src/exec/text/text_pieces.hpp"

#include "nilvo-time/src/temporal/white_space.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <string>

namespace nilvo {

namespace {

bool all_white_space(std::string_view segment) noexcept {
  for (std::size_t at = 0; at < segment.size();)
    if (!is_white_space(next_code_point(segment, at))) return false;
  return true;
}

Value text_value(std::string_view piece) { return Value::text(std::string(piece)); }

}  // namespace

std::string_view token_class(std::string_view segment) noexcept {
  bool digit = false;
  for (std::size_t at = 0; at < segment.size();) {
    const char32_t c = next_code_point(segment, at);
    if (is_query_letter(c)) return "word";
    digit = digit || is_query_digit(c);
  }
  return digit ? "number" : "punct";
}

std::vector<Value> collect_tokens(std::string_view text, std::string_view wanted_class) {
  std::vector<Value> tokens;
  for (std::string_view segment : word_boundary_segments(text)) {
    if (all_white_space(segment)) continue;
    if (!wanted_class.empty() && token_class(segment) != wanted_class) continue;
    tokens.push_back(text_value(segment));
  }
  return tokens;
}

std::vector<std::string_view> collect_word_slices(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  bool in_word = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t here = at;
    const bool space = is_white_space(next_code_point(text, at));
    if (space && in_word) words.push_back(text.substr(start, here - start));
    if (!space && !in_word) start = here;
    in_word = !space;
  }
  if (in_word) words.push_back(text.substr(start));
  return words;
}

std::vector<Value> collect_words(std::string_view text) {
  std::vector<Value> words;
  for (std::string_view word : collect_word_slices(text)) words.push_back(text_value(word));
  return words;
}

std::vector<Value> collect_lines(std::string_view text) {
  std::vector<Value> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.push_back(text_value(text.substr(start)));
      break;
    }
    std::size_t end = feed;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text_value(text.substr(start, end - start)));
    start = feed + 1;
  }
  return lines;
}

std::size_t line_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (char c : text) count += c == '\n' ? 1 : 0;
  if (!text.empty() && text.back() != '\n') ++count;
  return count;
}

std::vector<Value> collect_split_pieces(std::string_view text, std::string_view separator) {
  std::vector<Value> pieces;
  if (separator.empty()) {
    pieces.push_back(Value::text(""));
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t length = code_point_length(text, at);
      pieces.push_back(text_value(text.substr(at, length)));
      at += length;
    }
    pieces.push_back(Value::text(""));
    return pieces;
  }
  std::size_t start = 0;
  for (std::size_t found = text.find(separator); found != std::string_view::npos;
       found = text.find(separator, start)) {
    pieces.push_back(text_value(text.substr(start, found - start)));
    start = found + separator.size();
  }
  pieces.push_back(text_value(text.substr(start)));
  return pieces;
}

}  // namespace nilvo
