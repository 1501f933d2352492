/*
 * Tests a sort locale by shape alone, recognises names made of an underscore and digits, and
 * builds one fixed refusal. A locale goes from the value's display text through the split at "-"
 * to a test of each piece; no list of known locales is consulted, so "zz-ZZ" passes.
 */
#include "nilvo-syntax/src/parser/locale_check.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-time/src/text/ascii.hpp"

#include <string>

namespace nilvo {

namespace {


// "de-1996" passes because later subtags may hold digits; "1996-de" fails on its first piece.
bool is_subtag(std::string_view tag, bool first) noexcept {
  const std::size_t min = first ? 2 : 1;
  if (tag.size() < min || tag.size() > 8) return false;
  for (char c : tag) {
    if (!is_ascii_letter(c) && (first || !is_ascii_digit(c))) return false;
  }
  return true;
}

}  // namespace

bool is_locale_identifier(std::string_view text) noexcept {
  bool first = true;
  // Every piece between separators counts, so a leading, doubled or trailing
  // "-" leaves an empty subtag and fails.
  while (true) {
    const std::size_t dash = text.find('-');
    // With no dash left, `dash` is npos and substr yields the whole remainder, so the last piece
    // is tested before the loop returns.
    if (!is_subtag(text.substr(0, dash), first)) return false;
    if (dash == std::string_view::npos) return true;
    text.remove_prefix(dash + 1);
    first = false;
  }
}

std::expected<void, QueryError> check_sort_locale(const Value& value) {
  std::string text = display_text(value);
  if (is_locale_identifier(text)) return {};
  return std::unexpected(
      parse_error("sort: '" + text + "' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)"));
}

bool is_reserved_mark_name(std::string_view text) noexcept {
  if (text.size() < 2 || text.front() != '_') return false;
  for (char c : text.substr(1)) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

QueryError positional_selection_error() {
  return parse_error(
      "positional selection is whole-context; write '@| [n]' / '@| [a..b]' (a plain '| [cond]' filters per capsa)");
}

}  // namespace nilvo
