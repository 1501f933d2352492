/*
 * Turns a unit expression into a map from name to signed exponent, and such a map back into text.
 * normalize_unit_expression runs the whole path: a rate alias is replaced first, because the
 * parser would take "kbps" for a single name, then the text is parsed and formatted. The map's
 * name order makes the output canonical, so "m*kg" and "kg*m" both become "kg*m". No state is kept
 * between calls, and bad syntax or an exponent beyond 64 bits gives none.
 */
#include "tulm/src/units/unit_expression.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <utility>

namespace nilvo {

namespace {

bool is_ascii_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// A name is made of ASCII letters and non-ASCII characters; bytes of a UTF-8
// sequence are all above 0x7F, so a byte test is enough.
bool is_name_byte(unsigned char c) { return is_ascii_letter(c) || c >= 0x80; }

bool valid_name(std::string_view name) {
  if (name.empty() || name == "KB" || name == "Kb") return false;
  if (name.front() != '~') return true;
  // Must come before the indexing below, since the name may be a lone "~".
  if (name.size() != 4) return false;
  return is_ascii_upper(name[1]) && is_ascii_upper(name[2]) && is_ascii_upper(name[3]);
}

}  // namespace

std::string_view expand_rate_alias(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
      {"bps", "b/s"}, {"kbps", "kb/s"}, {"Mbps", "Mb/s"}, {"Gbps", "Gb/s"}, {"Tbps", "Tb/s"},
  };
  for (const auto& [alias, rate] : aliases) {
    if (text == alias) return rate;
  }
  return text;
}

std::optional<UnitTerms> parse_unit_expression(std::string_view text) {
  if (text.empty()) return std::nullopt;
  UnitTerms terms;
  std::size_t i = 0;
  bool divide = false;
  while (true) {
    // One term: "1" or a name, then an optional exponent.
    std::string_view name;
    bool unit_one = false;
    if (i < text.size() && text[i] == '1') {
      unit_one = true;
      ++i;
    } else {
      const std::size_t start = i;
      if (i < text.size() && text[i] == '~') ++i;
      while (i < text.size() && is_name_byte(static_cast<unsigned char>(text[i]))) ++i;
      name = text.substr(start, i - start);
      if (!valid_name(name)) return std::nullopt;
    }
    std::int64_t exponent = 1;
    if (i < text.size() && text[i] == '^') {
      ++i;
      bool negative = false;
      if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
      }
      if (i >= text.size() || !is_ascii_digit(static_cast<unsigned char>(text[i]))) return std::nullopt;
      std::int64_t value = 0;
      while (i < text.size() && is_ascii_digit(static_cast<unsigned char>(text[i]))) {
        // Exponents are limited only by the 64-bit range, so both steps of adding a digit are
        // checked. `value` is never negative, which makes the negation after the loop safe.
        if (__builtin_mul_overflow(value, std::int64_t{10}, &value) ||
            __builtin_add_overflow(value, static_cast<std::int64_t>(text[i] - '0'), &value))
          return std::nullopt;
        ++i;
      }
      if (value == 0) return std::nullopt;
      exponent = negative ? -value : value;
    }
    if (!unit_one) {
      auto [entry, inserted] = terms.try_emplace(std::string(name), 0);
      (void)inserted;
      // "/" subtracts for this one term, so "m/s^-2" gives s 2. A sum can reach the lowest 64-bit
      // value, which format_unit_terms must be able to write.
      const bool overflow = divide ? __builtin_sub_overflow(entry->second, exponent, &entry->second)
                                   : __builtin_add_overflow(entry->second, exponent, &entry->second);
      if (overflow) return std::nullopt;
    }
    if (i == text.size()) return terms;
    if (text[i] != '*' && text[i] != '/') return std::nullopt;
    divide = text[i] == '/';
    ++i;
    if (i == text.size()) return std::nullopt;
  }
}

std::string format_unit_terms(const UnitTerms& terms) {
  std::string out;
  for (const auto& [name, exponent] : terms) {
    if (exponent <= 0) continue;
    if (!out.empty()) out += '*';
    out += name;
    if (exponent > 1) out += '^' + std::to_string(exponent);
  }
  // Keeps a leading term before the slashes: {s: -1} becomes "1/s", which the parser reads back to
  // the same map.
  if (out.empty()) out = "1";
  for (const auto& [name, exponent] : terms) {
    if (exponent >= 0) continue;
    out += '/';
    out += name;
    // The absolute value through unsigned math, so the lowest exponent is safe.
    if (exponent < -1) out += '^' + std::to_string(0ULL - static_cast<std::uint64_t>(exponent));
  }
  return out;
}

std::optional<std::string> normalize_unit_expression(std::string_view text) {
  auto terms = parse_unit_expression(expand_rate_alias(text));
  if (!terms) return std::nullopt;
  return format_unit_terms(*terms);
}

}  // namespace nilvo
