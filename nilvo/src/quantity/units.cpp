#include "nilvo/src/quantity/quantity.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace nilvo {

namespace {

struct UnitEntry {
  std::string_view symbol;
  double factor;
  std::string_view expansion;
};

constexpr UnitEntry unit_table[] = {
    {"m", 1, "m"},
    {"kg", 1, "kg"},
    {"g", 0.001, "kg"},
    {"t", 1000, "kg"},
    {"s", 1, "s"},
    {"min", 60, "s"},
    {"h", 3600, "s"},
    {"d", 86400, "s"},
    {"A", 1, "A"},
    {"K", 1, "K"},
    {"mol", 1, "mol"},
    {"cd", 1, "cd"},
    {"B", 1, "B"},
    {"b", 0.125, "B"},
    {"KiB", 1024, "B"},
    {"MiB", 1048576, "B"},
    {"GiB", 1073741824, "B"},
    {"TiB", 1099511627776, "B"},
    {"PiB", 1125899906842624, "B"},
    {"EiB", 1152921504606846976, "B"},
    {"L", 0.001, "m^3"},
    {"gal", 0.003785411784, "m^3"},
    {"in", 0.0254, "m"},
    {"ft", 0.3048, "m"},
    {"yd", 0.9144, "m"},
    {"mi", 1609.344, "m"},
    {"nmi", 1852, "m"},
    {"lb", 0.45359237, "kg"},
    {"oz", 0.028349523125, "kg"},
    {"N", 1, "kg*m/s^2"},
    {"J", 1, "kg*m^2/s^2"},
    {"W", 1, "kg*m^2/s^3"},
    {"C", 1, "A*s"},
    {"V", 1, "kg*m^2/A/s^3"},
    {"F", 1, "A^2*s^4/kg/m^2"},
    {"ohm", 1, "kg*m^2/A^2/s^3"},
    {"S", 1, "A^2*s^3/kg/m^2"},
    {"Wb", 1, "kg*m^2/A/s^2"},
    {"T", 1, "kg/A/s^2"},
    {"H", 1, "kg*m^2/A^2/s^2"},
    {"Pa", 1, "kg/m/s^2"},
    {"Hz", 1, "1/s"},
    {"Bq", 1, "1/s"},
    {"Gy", 1, "m^2/s^2"},
    {"Sv", 1, "m^2/s^2"},
    {"lm", 1, "cd"},
    {"lx", 1, "cd/m^2"},
    {"kat", 1, "mol/s"},
};

struct Prefix {
  std::string_view text;
  int power;
};

// In the order they are tried: "da" before "d", so "dam" is a decametre.
constexpr Prefix prefixes[] = {
    {"da", 1},  {"Y", 24}, {"Z", 21}, {"E", 18}, {"P", 15},  {"T", 12},  {"G", 9},
    {"M", 6},   {"k", 3},  {"h", 2},  {"d", -1}, {"c", -2},  {"m", -3},  {"u", -6},
    {"n", -9},  {"p", -12}, {"f", -15}, {"a", -18}, {"z", -21}, {"y", -24},
};

constexpr std::string_view prefixable[] = {
    "A",  "C",  "F",  "H",  "J",  "K",  "L",   "N",   "S",   "T", "V", "W", "g", "m", "s",
    "cd", "Hz", "Pa", "Wb", "lm", "lx", "Bq",  "Gy",  "Sv",  "mol", "ohm", "kat", "B", "b",
};

bool is_prefixable(std::string_view symbol) {
  for (std::string_view p : prefixable) {
    if (p == symbol) return true;
  }
  return false;
}

// The base names in byte order: the order of the canonical text.
constexpr std::array<std::string_view, 8> base_names{"A", "B", "K", "cd", "kg", "m", "mol", "s"};
using Exponents = std::array<std::int64_t, base_names.size()>;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Adds an expansion such as "kg*m^2/A/s^3", raised to `power`, to the exponents.
bool add_expansion(std::string_view expansion, std::int64_t power, Exponents& exponents) {
  bool denominator = false;
  std::size_t i = 0;
  while (i <= expansion.size()) {
    std::size_t end = expansion.find_first_of("*/", i);
    if (end == std::string_view::npos) end = expansion.size();
    std::string_view factor = expansion.substr(i, end - i);
    std::int64_t exponent = 1;
    if (const std::size_t caret = factor.find('^'); caret != std::string_view::npos) {
      const std::string_view digits = factor.substr(caret + 1);
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
      if (ec != std::errc{} || ptr != digits.data() + digits.size()) return false;
      factor = factor.substr(0, caret);
    }
    if (factor != "1") {
      std::size_t k = 0;
      while (k < base_names.size() && base_names[k] != factor) ++k;
      if (k == base_names.size()) return false;
      std::int64_t change = 0;
      if (__builtin_mul_overflow(exponent, power, &change)) return false;
      if (denominator) change = -change;
      if (__builtin_add_overflow(exponents[k], change, &exponents[k])) return false;
    }
    if (end == expansion.size()) break;
    if (expansion[end] == '/') denominator = true;
    i = end + 1;
  }
  return true;
}

std::string canonical_text(const Exponents& exponents) {
  std::string text;
  for (std::size_t k = 0; k < base_names.size(); ++k) {
    if (exponents[k] <= 0) continue;
    if (!text.empty()) text += '*';
    text += base_names[k];
    if (exponents[k] != 1) text += '^' + std::to_string(exponents[k]);
  }
  if (text.empty()) text = "1";
  for (std::size_t k = 0; k < base_names.size(); ++k) {
    if (exponents[k] >= 0) continue;
    text += '/';
    text += base_names[k];
    // Exponents stay far below the 64-bit limit, so the negation is safe.
    if (exponents[k] != -1) text += '^' + std::to_string(-exponents[k]);
  }
  return text;
}

class StandardUnitResolver final : public UnitResolver {
 public:
  std::optional<UnitResolution> resolve(std::string_view unit_text) const override {
    return parse_quantity(unit_text);
  }
};

}  // namespace

std::optional<UnitResolution> lookup_unit(std::string_view symbol) {
  for (const UnitEntry& entry : unit_table) {
    if (entry.symbol == symbol) return UnitResolution{entry.factor, std::string(entry.expansion)};
  }
  return std::nullopt;
}

std::optional<UnitResolution> resolve_unit_symbol(std::string_view symbol) {
  if (auto whole = lookup_unit(symbol)) return whole;
  for (const Prefix& prefix : prefixes) {
    if (!symbol.starts_with(prefix.text)) continue;
    const std::string_view rest = symbol.substr(prefix.text.size());
    if (!is_prefixable(rest)) continue;
    // Bits and bytes have no fractions: "mB" is refused, not tried further.
    if ((rest == "B" || rest == "b") && prefix.power < 0) return std::nullopt;
    std::optional<UnitResolution> unit = lookup_unit(rest);
    if (!unit) return std::nullopt;
    unit->factor *= std::pow(10.0, prefix.power);
    return unit;
  }
  return std::nullopt;
}

std::optional<UnitResolution> parse_quantity(std::string_view unit_text) {
  if (unit_text.empty()) return std::nullopt;
  const std::size_t n = unit_text.size();
  double factor = 1.0;
  Exponents exponents{};
  bool divide = false;
  std::size_t i = 0;
  while (true) {
    const std::size_t start = i;
    while (i < n && is_ascii_letter(unit_text[i])) ++i;
    const std::string_view symbol = unit_text.substr(start, i - start);
    if (symbol.empty()) {
      // Only a bare one may stand without letters, as in "1/s".
      if (i >= n || unit_text[i] != '1') return std::nullopt;
      ++i;
    }

    std::int64_t exponent = 1;
    if (i < n && unit_text[i] == '^') {
      ++i;
      const bool negative = i < n && unit_text[i] == '-';
      if (negative) ++i;
      const std::size_t digits = i;
      while (i < n && is_digit(unit_text[i])) ++i;
      if (i == digits) return std::nullopt;
      const auto [ptr, ec] = std::from_chars(unit_text.data() + digits, unit_text.data() + i, exponent);
      if (ec != std::errc{} || ptr != unit_text.data() + i) return std::nullopt;
      if (exponent > 32) return std::nullopt;
      if (negative) exponent = -exponent;
    }

    if (!symbol.empty()) {
      const std::optional<UnitResolution> unit = resolve_unit_symbol(symbol);
      if (!unit) return std::nullopt;
      const std::int64_t power = divide ? -exponent : exponent;
      factor *= std::pow(unit->factor, static_cast<int>(power));
      if (!add_expansion(unit->unit, power, exponents)) return std::nullopt;
    }

    if (i == n) break;
    if (unit_text[i] == '*') {
      divide = false;
    } else if (unit_text[i] == '/') {
      divide = true;
    } else {
      return std::nullopt;
    }
    ++i;
  }

  // Powers like "Ym^32" leave the double range; such a unit cannot scale anything.
  if (!std::isfinite(factor) || factor <= 0) return std::nullopt;
  std::string canonical = canonical_text(exponents);
  // A plain time span is a duration, not a quantity.
  if (canonical == "s") return std::nullopt;
  return UnitResolution{factor, std::move(canonical)};
}

const UnitResolver& standard_unit_resolver() {
  static const StandardUnitResolver resolver;
  return resolver;
}

}  // namespace nilvo
