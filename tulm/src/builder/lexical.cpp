// The notation's lexical rules: which keys, paths and segments are well formed in
// each profile, and unit expressions read and written back in canonical form.

#include "tulm/src/builder/builder.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <utility>

namespace nilvo {

namespace {

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }

// "~" and three ASCII capitals: a currency, as a unit library key and as a unit name.
bool is_currency_code(std::string_view text) {
  return text.size() == 4 && text[0] == '~' && is_ascii_upper(text[1]) && is_ascii_upper(text[2]) &&
         is_ascii_upper(text[3]);
}

}  // namespace

// ---- Keys and paths ---------------------------------------------------------

namespace {

// Cuts at "/" and "::" outside quotes; quotes stay in the pieces.
std::optional<std::vector<std::string_view>> split_segments(std::string_view text) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '/') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    } else if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  if (quoted) return std::nullopt;
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

bool is_valid_segment(std::string_view segment) {
  if (!segment.empty() && segment.front() == '@') segment.remove_prefix(1);
  if (!segment.empty() && segment.front() == '.') segment.remove_prefix(1);
  if (segment.empty()) return false;
  const char first = segment.front();
  if (first == '"') return segment.size() >= 3 && segment.back() == '"';
  if (is_ascii_digit(first)) {
    if (first == '0') return segment.size() == 1;
    for (char c : segment)
      if (!is_ascii_digit(c)) return false;
    return true;
  }
  if (!is_ascii_letter(first) && first != '_') return false;
  for (char c : segment)
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
  return true;
}

std::vector<std::string_view> split_path(std::string_view text) { return split_outside_quotes(text, '/'); }

std::optional<LexError> check_key(std::string_view key, LexProfile profile) {
  constexpr auto invalid = LexError::InvalidKey;
  // Blanks only inside quotes, quotes closed, and the first apostrophe outside
  // quotes ends a type prefix.
  std::optional<std::size_t> apostrophe;
  bool quoted = false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (c == '"') {
      if (quoted && i + 1 < key.size() && key[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == ' ' || c == '\t') return invalid;
    if (c == '\'' && !apostrophe) apostrophe = i;
  }
  if (quoted) return invalid;
  if (apostrophe) {
    if (key.front() != '!' || *apostrophe == 0) return invalid;
    key.remove_prefix(*apostrophe + 1);
    if (key.empty()) return std::nullopt;
  }
  bool began_with_amp = false;
  if (profile != LexProfile::Data) {
    if (!key.empty() && key.back() == '?') key.remove_suffix(1);
    if (!key.empty() && key.front() == '&') {
      key.remove_prefix(1);
      began_with_amp = true;
    }
  }
  if (profile == LexProfile::UnitLibrary) {
    if (!key.empty() && key.front() == '~') {
      return is_currency_code(key) ? std::nullopt : std::optional<LexError>(invalid);
    }
    if (began_with_amp) {
      bool non_ascii = false;
      for (char c : key)
        if (static_cast<unsigned char>(c) >= 0x80) non_ascii = true;
      if (non_ascii) {
        for (char c : key)
          if (!is_ascii_letter(c) && static_cast<unsigned char>(c) < 0x80) return invalid;
        return std::nullopt;
      }
    }
  }
  enum class Sigil { none, plus_colon, colon, plus, semicolon };
  Sigil sigil = Sigil::none;
  if (key.ends_with("+:")) {
    sigil = Sigil::plus_colon;
    key.remove_suffix(2);
  } else if (key.ends_with(':')) {
    sigil = Sigil::colon;
    if (profile == LexProfile::Data && !key.starts_with('/')) return invalid;
    key.remove_suffix(1);
  } else if (key.ends_with('+')) {
    sigil = Sigil::plus;
    key.remove_suffix(1);
  } else if (key.ends_with(';')) {
    sigil = Sigil::semicolon;
    key.remove_suffix(1);
  }
  const auto segments = split_segments(key);
  if (!segments) return invalid;
  for (std::size_t i = 0; i < segments->size(); ++i) {
    const std::string_view segment = (*segments)[i];
    if (segment.empty()) {
      if (i == 0) continue;
      return invalid;
    }
    if (!is_valid_segment(segment)) return invalid;
  }
  if ((sigil == Sigil::plus_colon || sigil == Sigil::plus || sigil == Sigil::semicolon) &&
      !segments->back().starts_with('@'))
    return invalid;
  if (profile == LexProfile::TypeLibrary && segments->front() == "re" && !began_with_amp) return invalid;
  return std::nullopt;
}

// ---- Unit expressions -------------------------------------------------------

namespace {

// A name is made of ASCII letters and non-ASCII characters; bytes of a UTF-8
// sequence are all above 0x7F, so a byte test is enough.
bool is_name_byte(unsigned char c) { return is_ascii_letter(c) || c >= 0x80; }

bool valid_name(std::string_view name) {
  if (name.empty() || name == "KB" || name == "Kb") return false;
  return name.front() != '~' || is_currency_code(name);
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
