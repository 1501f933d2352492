/*
 * Reads unit expressions such as "km/h" into a scale factor and a canonical text over eight base
 * names. parse_unit_expansion walks the expression, resolves each symbol through the table and the
 * prefixes, multiplies the factors and sums the exponents in one array; write_canonical then
 * prints that array in a fixed order, so "J/s" and "W" both end as "kg*m^2/s^3". parse_quantity
 * adds the refusal of plain time spans, and the standard resolver answers through it. The tables
 * are constant and the calls share no mutable state.
 */
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace nilvo {

namespace {

// One `symbol` equals `factor` times `expansion`, which may name only entries of base_names, or
// "1"; add_expansion fails on any other name.
struct UnitEntry {
  std::string_view symbol;
  double factor;
  std::string_view expansion;
};

// Whole symbols win over prefixed readings, so "min", "cd" and "ft" are matched here before a
// prefix is split off. In each expansion the "*" factors stand before the first "/", as
// add_expansion needs.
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

// The scale is ten to `power`, so "k" multiplies by 1000.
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

// A symbol listed here needs a row in unit_table as well. "kg" is absent, so "mkg" is refused, and
// "mg" goes through "g": 0.001 × 0.001 = 1e-6 kg.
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


// Adds an expansion such as "kg*m^2/A/s^3", raised to `power`, to the exponents.
bool add_expansion(std::string_view expansion, std::int64_t power, Exponents& exponents) {
  // Once set, this stays set: the factors after the first "/" all count as divisors.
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
    // The "1" of "1/s" only holds the place of a numerator and changes no exponent.
    if (factor != "1") {
      std::size_t k = 0;
      while (k < base_names.size() && base_names[k] != factor) ++k;
      if (k == base_names.size()) return false;
      std::int64_t change = 0;
      // For "F^-2" the table's "s^4" adds -8. Overflow fails the call and can leave the exponents
      // partly updated, so the caller must discard them.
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

// The canonical text, written into a fixed buffer: eight names with 64-bit
// exponents fit, so only the final string may allocate, and texts as short
// as the usual units stay within its inline storage.
class CanonicalText {
 public:
  // No bounds check: the largest text is 8 × (1 + 3 + 1 + 20) = 200 characters, so more or longer
  // base names mean redoing that sum.
  void push(char c) { buffer_[size_++] = c; }
  void append(std::string_view text) {
    for (char c : text) push(c);
  }
  void append_number(std::uint64_t n) {
    const auto [ptr, ec] = std::to_chars(buffer_.data() + size_, buffer_.data() + buffer_.size(), n);
    if (ec == std::errc{}) size_ = static_cast<std::size_t>(ptr - buffer_.data());
  }
  // The view points into this object, so it has to be copied before the object goes.
  std::string_view view() const { return {buffer_.data(), size_}; }

 private:
  // 8 × ("/" + name + "^" + 20 digits) stays well below this.
  std::array<char, 256> buffer_{};
  std::size_t size_ = 0;
};

// Positive exponents come first, joined by "*", then each negative one behind its own "/". Zero
// exponents vanish, so "m/m" gives "1" and "s*A" gives "A*s".
void write_canonical(const Exponents& exponents, CanonicalText& text) {
  bool numerator = false;
  for (std::size_t k = 0; k < base_names.size(); ++k) {
    if (exponents[k] <= 0) continue;
    if (numerator) text.push('*');
    numerator = true;
    text.append(base_names[k]);
    if (exponents[k] != 1) {
      text.push('^');
      text.append_number(static_cast<std::uint64_t>(exponents[k]));
    }
  }
  if (!numerator) text.push('1');
  for (std::size_t k = 0; k < base_names.size(); ++k) {
    if (exponents[k] >= 0) continue;
    text.push('/');
    text.append(base_names[k]);
    if (exponents[k] != -1) {
      text.push('^');
      // The magnitude in unsigned arithmetic, which also holds the 64-bit minimum.
      text.append_number(std::uint64_t{0} - static_cast<std::uint64_t>(exponents[k]));
    }
  }
}

// A symbol resolved without building a string: the expansion is the table's.
struct SymbolUnit {
  double factor;
  std::string_view expansion;
};

const UnitEntry* find_unit(std::string_view symbol) {
  for (const UnitEntry& entry : unit_table) {
    if (entry.symbol == symbol) return &entry;
  }
  return nullptr;
}

// Tries the exact symbol, then the prefixes. A prefix that leaves a rest outside `prefixable` only
// moves the search on; a match such as "kN" yields 1000 × 1 with the table's expansion, whose view
// stays valid because the table is static.
std::optional<SymbolUnit> resolve_symbol(std::string_view symbol) {
  if (const UnitEntry* whole = find_unit(symbol)) return SymbolUnit{whole->factor, whole->expansion};
  for (const Prefix& prefix : prefixes) {
    if (!symbol.starts_with(prefix.text)) continue;
    const std::string_view rest = symbol.substr(prefix.text.size());
    if (!is_prefixable(rest)) continue;
    // Bits and bytes have no fractions: "mB" is refused, not tried further.
    if ((rest == "B" || rest == "b") && prefix.power < 0) return std::nullopt;
    const UnitEntry* unit = find_unit(rest);
    if (unit == nullptr) return std::nullopt;
    return SymbolUnit{std::pow(10.0, prefix.power) * unit->factor, unit->expansion};
  }
  return std::nullopt;
}

class StandardUnitResolver final : public UnitResolver {
 public:
  std::optional<UnitResolution> resolve(std::string_view unit_text) const override {
    return parse_quantity(unit_text);
  }
};

}  // namespace

// Exact table symbols only: "km" has no row and gives nothing.
std::optional<UnitResolution> lookup_unit(std::string_view symbol) {
  if (const UnitEntry* entry = find_unit(symbol)) return UnitResolution{entry->factor, std::string(entry->expansion)};
  return std::nullopt;
}

// Accepts prefixes but no operators: "kN" gives (1000, "kg*m/s^2").
std::optional<UnitResolution> resolve_unit_symbol(std::string_view symbol) {
  if (const auto unit = resolve_symbol(symbol)) return UnitResolution{unit->factor, std::string(unit->expansion)};
  return std::nullopt;
}

std::optional<UnitResolution> parse_unit_expansion(std::string_view unit_text) {
  if (unit_text.empty()) return std::nullopt;
  const std::size_t n = unit_text.size();
  double factor = 1.0;
  Exponents exponents{};
  // Applies to the next factor alone; a "*" resets it, so "m/s*kg" is read as "kg*m/s".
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
      while (i < n && is_ascii_digit(unit_text[i])) ++i;
      if (i == digits) return std::nullopt;
      const auto [ptr, ec] = std::from_chars(unit_text.data() + digits, unit_text.data() + i, exponent);
      if (ec != std::errc{} || ptr != unit_text.data() + i) return std::nullopt;
      // The cap keeps the power small enough for the cast to int below; an exponent of 0 is
      // accepted and leaves the unit out.
      if (exponent > 32) return std::nullopt;
      if (negative) exponent = -exponent;
    }

    if (!symbol.empty()) {
      const std::optional<SymbolUnit> unit = resolve_symbol(symbol);
      if (!unit) return std::nullopt;
      // Division and a negative exponent cancel: "1/s^-2" gives s the power 2.
      const std::int64_t power = divide ? -exponent : exponent;
      // |power| <= 32, checked above.
      factor *= std::pow(unit->factor, static_cast<int>(power));
      if (!add_expansion(unit->expansion, power, exponents)) return std::nullopt;
    }

    if (i == n) break;
    if (unit_text[i] == '*') {
      divide = false;
    } else if (unit_text[i] == '/') {
      divide = true;
    } else {
      return std::nullopt;
    }
    // A trailing operator is refused on the next round, where neither a letter nor "1" follows.
    ++i;
  }

  // Powers like "Ym^32" leave the double range; such a unit cannot scale anything.
  if (!std::isfinite(factor) || factor <= 0) return std::nullopt;
  CanonicalText canonical;
  write_canonical(exponents, canonical);
  return UnitResolution{factor, std::string(canonical.view())};
}

// Only the exact canonical text "s" is refused: "min" fails, while "s^2" and "m/s" pass. "min/h"
// also passes, as "1" with factor 60/3600.
std::optional<UnitResolution> parse_quantity(std::string_view unit_text) {
  std::optional<UnitResolution> unit = parse_unit_expansion(unit_text);
  // A plain time span is a duration, not a quantity.
  if (unit && unit->unit == "s") return std::nullopt;
  return unit;
}

// Built on first use and kept until program exit, so converters may hold a reference to it.
const UnitResolver& standard_unit_resolver() {
  static const StandardUnitResolver resolver;
  return resolver;
}

}  // namespace nilvo
