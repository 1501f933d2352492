// Word lists as pattern text for the rule engine, and the character folding
// applied to a text before the rules run over it.

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-time/src/timexdata/timexdata.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Every character with a meaning in a pattern; escaping a non-alphanumeric
// ASCII character always makes it literal, so a superset is harmless.
constexpr std::string_view pattern_meta = "\\.+*?()|[]{}^$#&-~";

constexpr std::array<TimexFold, 8> fold_rows{{
    {0x0660, 0x0669, U'0'},  // Arabic-Indic digits
    {0x06F0, 0x06F9, U'0'},  // Extended Arabic-Indic digits
    {0xFF10, 0xFF19, U'0'},  // fullwidth digits
    {0xFF1A, 0xFF1A, U':'},  // fullwidth colon
    {0x005F, 0x005F, U' '},  // low line
    {0x0130, 0x0130, U'i'},  // capital I with dot above
    {0x02BC, 0x02BC, U'\''},  // modifier letter apostrophe
    {0x2019, 0x2019, U'\''},  // right single quotation mark
}};

}  // namespace

bool compare_alternation_words(std::string_view a, std::string_view b) {
  const std::size_t ca = scalar_count(a), cb = scalar_count(b);
  if (ca != cb) return ca > cb;
  return a < b;  // string_view compares as unsigned bytes
}

std::string escape_word_pattern(std::string_view word, std::string_view separator) {
  std::string out;
  out.reserve(word.size() * 2);
  for (char c : word) {
    if (c == ' ') {
      out.append(separator);
      continue;
    }
    if (pattern_meta.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string word_alternation(std::vector<std::string> words, std::string_view separator) {
  std::sort(words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return compare_alternation_words(a, b); });
  words.erase(std::unique(words.begin(), words.end()), words.end());
  // An empty alternative would match everywhere; shortest first, it is the last.
  if (!words.empty() && words.back().empty()) words.pop_back();
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.push_back('|');
    out.append(escape_word_pattern(words[i], separator));
  }
  return out;
}

std::string month_name_pattern(std::string_view name, bool abbreviation) {
  std::string out = escape_word_pattern(name, "\\s+");
  if (abbreviation) out.append("\\.?");
  return out;
}

std::span<const TimexFold> timex_fold_table() { return fold_rows; }

std::string fold_timex_text(std::string_view text) {
  bool as_is = true;
  return fold_timex_text(text, as_is);
}

std::string fold_timex_text(std::string_view text, bool& as_is) {
  std::string out;
  out.reserve(text.size());
  as_is = true;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const char32_t c = decode_utf8_at(text, i, length);
    char folded = 0;
    // Every replacement is ASCII, so one character always stays one character.
    for (const TimexFold& row : timex_fold_table())
      if (c >= row.first && c <= row.last) folded = static_cast<char>(row.to + (c - row.first));
    if (folded != 0) {
      out.push_back(folded);
      as_is = false;
    } else {
      out.append(text.substr(i, length));
      as_is = as_is && c != malformed_utf8;
    }
    i += length;
  }
  return out;
}

}  // namespace nilvo
