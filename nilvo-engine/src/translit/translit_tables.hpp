#pragma once

// The letter tables the schemes share: constant arrays sorted by code point,
// searched by halving, and the case rule of the cased scripts.

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nilvo::translit_detail {

struct Letter {
  char32_t from;
  std::string_view to;
};

constexpr bool sorted_letters(std::span<const Letter> table) {
  for (std::size_t i = 1; i < table.size(); ++i)
    if (!(table[i - 1].from < table[i].from)) return false;
  return true;
}

inline const Letter* find_letter(std::span<const Letter> table, char32_t c) noexcept {
  const auto at = std::lower_bound(table.begin(), table.end(), c,
                                   [](const Letter& l, char32_t key) { return l.from < key; });
  return at != table.end() && at->from == c ? &*at : nullptr;
}

// Picks the Latin text of the letter at `i` (whose table entry is `entry`)
// from its neighbours; null keeps the entry.
using ContextRule = std::string_view (*)(std::u32string_view text, std::size_t i, std::string_view entry);

// The case rule: each letter is looked up by its lower-case form; a capital
// next to a capital is written in full upper case, a lone one in title case.
void apply_case_rule(std::u32string_view text, std::span<const Letter> table, ContextRule rule, std::string& out);
std::string cased_text(std::u32string_view text, std::span<const Letter> table, ContextRule rule);

}  // namespace nilvo::translit_detail
