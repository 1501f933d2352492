// Bracketed citation keys with their locators: «[see @doe99, p. 33; @smith04]».

#include "nilvo-text-markdown/src/markdown/markdown.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <string_view>

namespace nilvo {

namespace {

// Also tests the later characters of a key, not just the first.
bool starts_key(char32_t c) { return is_query_alnum(c) || c == '_'; }

// Joins a key only when a key character follows it inside the content.
bool is_key_joiner(char32_t c) { return std::u32string_view(U"#$%&+-./:<>?~").find(c) != std::u32string_view::npos; }

// Keeps an @ inside a word, as in "a@b", from starting a citation; the start of the content is
// accepted by the caller.
bool may_precede_at(char32_t c) { return is_query_space(c) || c == '(' || c == '-' || c == ';'; }

std::u32string_view trim_space(std::u32string_view text) {
  while (!text.empty() && is_query_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_query_space(text.back())) text.remove_suffix(1);
  return text;
}

// Trims again after the commas because a space usually follows them: ", p. 33" becomes "p. 33". If
// nothing is left, the result is nullopt, not an empty string.
std::optional<std::string> locator_of(std::u32string_view text) {
  text = trim_space(text);
  while (!text.empty() && text.front() == ',') text.remove_prefix(1);
  text = trim_space(text);
  if (text.empty()) return std::nullopt;
  return to_utf8(text);
}

void scan_content(std::u32string_view content, std::vector<MarkdownCitation>& found) {
  for (std::size_t at = 0; at < content.size(); ++at) {
    if (content[at] != '@' || (at > 0 && !may_precede_at(content[at - 1]))) continue;
    std::size_t end = at + 1;
    if (end >= content.size() || !starts_key(content[end])) continue;
    for (++end; end < content.size(); ++end) {
      if (starts_key(content[end])) continue;
      // "@doe.99" keeps its dot, but in "@doe99." the dot ends the key and falls to the locator,
      // as does the first of two joiners in a row.
      if (is_key_joiner(content[end]) && end + 1 < content.size() && starts_key(content[end + 1])) continue;
      break;
    }
    // The locator runs to the next semicolon, so a second @ before it is locator text: "@a @b"
    // yields key "a" with locator "@b".
    std::size_t stop = content.find(U';', end);
    if (stop == std::u32string_view::npos) stop = content.size();
    found.push_back(MarkdownCitation{to_utf8(content.substr(at + 1, end - at - 1)),
                                    locator_of(content.substr(end, stop - end))});
    // On from the ";", which may precede the next "@".
    at = stop;
  }
}

}  // namespace

// Appends to found without clearing it. Text with no opening bracket returns before the conversion
// to code points.
void scan_citations(std::string_view text, std::vector<MarkdownCitation>& found) {
  if (text.find('[') == std::string_view::npos) return;
  const std::u32string chars = to_code_points(text);
  const std::u32string_view all(chars);
  for (std::size_t from = 0;;) {
    const std::size_t open = all.find(U'[', from);
    if (open == std::u32string_view::npos || open + 1 >= all.size()) return;
    // The first closing bracket ends the content, even if another one opened within it, and the
    // search goes on behind it.
    const std::size_t close = all.find(U']', open + 1);
    if (close == std::u32string_view::npos) return;
    scan_content(all.substr(open + 1, close - open - 1), found);
    from = close + 1;
  }
}

}  // namespace nilvo
