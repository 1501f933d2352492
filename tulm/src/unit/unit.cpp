// Unit expressions: the reader, the canonical writer, the built-in tables and
// the expansion into base units.

#include "tulm/src/unit/unit.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

namespace nilvo {

namespace {

// A name is made of ASCII letters and non-ASCII characters; bytes of a UTF-8
// sequence are all above 0x7F, so a byte test is enough.
bool is_name_byte(unsigned char c) { return is_ascii_letter(c) || c >= 0x80; }

// Refuses "KB" and "Kb" here because data_unit spells the decimal prefix with a small k; otherwise
// a library key of that spelling could make them valid. A name starting with "~" must be a whole
// currency code: "~EUR" passes, "~" and "~EURO" do not.
bool valid_name(std::string_view name) {
  if (name.empty() || name == "KB" || name == "Kb") return false;
  return name.front() != '~' || is_currency_code(name);
}

// ---- The built-in table -------------------------------------------------------

struct Entry {
  std::string_view name;
  // One of this unit equals `factor` times the product of the `base` terms: "ft" is 0.3048 of m^1,
  // "L" is 0.001 of m^3.
  double factor;
  std::span<const BaseTerm> base;
  // Read by split_prefix alone. It is false for "kg", so "kkg" does not split, and for "b" and
  // "B", whose prefixed forms data_unit handles.
  bool prefixable;
};

constexpr BaseTerm A_[] = {{"A", 1}};
constexpr BaseTerm b_[] = {{"b", 1}};
constexpr BaseTerm cd_[] = {{"cd", 1}};
constexpr BaseTerm kg_[] = {{"kg", 1}};
constexpr BaseTerm m_[] = {{"m", 1}};
constexpr BaseTerm m3_[] = {{"m", 3}};
constexpr BaseTerm s_[] = {{"s", 1}};
constexpr BaseTerm K_[] = {{"K", 1}};
constexpr BaseTerm mol_[] = {{"mol", 1}};
constexpr BaseTerm per_s[] = {{"s", -1}};
constexpr BaseTerm coulomb[] = {{"A", 1}, {"s", 1}};
constexpr BaseTerm farad[] = {{"A", 2}, {"s", 4}, {"kg", -1}, {"m", -2}};
constexpr BaseTerm henry[] = {{"kg", 1}, {"m", 2}, {"A", -2}, {"s", -2}};
constexpr BaseTerm joule[] = {{"kg", 1}, {"m", 2}, {"s", -2}};
constexpr BaseTerm newton[] = {{"kg", 1}, {"m", 1}, {"s", -2}};
constexpr BaseTerm siemens[] = {{"A", 2}, {"s", 3}, {"kg", -1}, {"m", -2}};
constexpr BaseTerm tesla[] = {{"kg", 1}, {"A", -1}, {"s", -2}};
constexpr BaseTerm volt[] = {{"kg", 1}, {"m", 2}, {"A", -1}, {"s", -3}};
constexpr BaseTerm watt[] = {{"kg", 1}, {"m", 2}, {"s", -3}};
constexpr BaseTerm pascal[] = {{"kg", 1}, {"m", -1}, {"s", -2}};
constexpr BaseTerm weber[] = {{"kg", 1}, {"m", 2}, {"A", -1}, {"s", -2}};
constexpr BaseTerm lux[] = {{"cd", 1}, {"m", -2}};
constexpr BaseTerm gray[] = {{"m", 2}, {"s", -2}};
constexpr BaseTerm ohm_[] = {{"kg", 1}, {"m", 2}, {"A", -2}, {"s", -3}};
constexpr BaseTerm katal[] = {{"mol", 1}, {"s", -1}};
// For units without dimension: "rad" and "sr" add no base term, and their expansion is written as
// "1".
constexpr std::span<const BaseTerm> none{};

// Sorted by length, then bytes: the order the lookup searches in.
constexpr Entry builtin_table[] = {
    {"A", 1, A_, true},
    {"B", 8, b_, false},
    {"C", 1, coulomb, true},
    {"F", 1, farad, true},
    {"H", 1, henry, true},
    {"J", 1, joule, true},
    {"K", 1, K_, true},
    {"L", 0.001, m3_, true},
    {"N", 1, newton, true},
    {"S", 1, siemens, true},
    {"T", 1, tesla, true},
    {"V", 1, volt, true},
    {"W", 1, watt, true},
    {"b", 1, b_, false},
    {"d", 86400, s_, false},
    {"g", 0.001, kg_, true},
    {"h", 3600, s_, false},
    {"m", 1, m_, true},
    {"s", 1, s_, true},
    {"t", 1000, kg_, false},
    {"Bq", 1, per_s, true},
    {"Gy", 1, gray, true},
    {"Hz", 1, per_s, true},
    {"Pa", 1, pascal, true},
    {"Sv", 1, gray, true},
    {"Wb", 1, weber, true},
    {"cd", 1, cd_, true},
    {"ft", 0.3048, m_, false},
    {"in", 0.0254, m_, false},
    {"kg", 1, kg_, false},
    {"lb", 0.45359237, kg_, false},
    {"lm", 1, cd_, true},
    {"lx", 1, lux, true},
    {"mi", 1609.344, m_, false},
    {"oz", 0.028349523125, kg_, false},
    {"sr", 1, none, true},
    {"yd", 0.9144, m_, false},
    {"gal", 0.003785411784, m3_, false},
    {"kat", 1, katal, true},
    {"min", 60, s_, false},
    {"mol", 1, mol_, true},
    {"nmi", 1852, m_, false},
    {"ohm", 1, ohm_, true},
    {"rad", 1, none, true},
};

constexpr bool shorter_or_before(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// find_builtin searches by halving, so a row out of order could become unfindable. This stops the
// build instead, for example when "yd" is placed after "gal".
static_assert(std::ranges::is_sorted(builtin_table, shorter_or_before, &Entry::name));

const Entry* find_builtin(std::string_view name) {
  const auto* it = std::ranges::lower_bound(builtin_table, name, shorter_or_before, &Entry::name);
  // lower_bound gives the first entry not ordered before `name`, which may be another unit or the
  // end, hence both tests. An empty name lands on "A" and yields null, which split_prefix relies
  // on when a prefix is the entire name.
  return it != std::end(builtin_table) && it->name == name ? it : nullptr;
}

struct Prefix {
  std::string_view text;
  int power;
};

// In the order they are tried: "da" before "d", so "dam" is a decametre.
constexpr Prefix prefixes[] = {
    {"da", 1},  {"Y", 24},  {"Z", 21},  {"E", 18},  {"P", 15},  {"T", 12},  {"G", 9},
    {"M", 6},   {"k", 3},   {"h", 2},   {"d", -1},  {"c", -2},  {"m", -3},  {"u", -6},
    {"n", -9},  {"p", -12}, {"f", -15}, {"a", -18}, {"z", -21}, {"y", -24},
};

struct Prefixed {
  int power;
  const Entry* unit;
};

// The first prefix whose rest is a prefixable unit.
std::optional<Prefixed> split_prefix(std::string_view name) {
  for (const Prefix& prefix : prefixes) {
    if (!name.starts_with(prefix.text)) continue;
    const Entry* unit = find_builtin(name.substr(prefix.text.size()));
    // A prefix that matches without a prefixable rest does not end the search. "mmol" gives power
    // -3 and "mol"; "kmin" runs through the list and gives none, since "min" takes no prefix.
    if (unit != nullptr && unit->prefixable) return Prefixed{prefix.power, unit};
  }
  return std::nullopt;
}

// x^n by repeated squaring; a negative n through the reciprocal.
double power_of(double x, std::int64_t n) {
  const bool negative = n < 0;
  // Negating in unsigned arithmetic keeps the lowest 64-bit value defined, where -n would
  // overflow.
  std::uint64_t k = negative ? 0ULL - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  double result = 1;
  while (k != 0) {
    // For n = 5, binary 101, the result takes x and then x^4. The last squaring is never used, so
    // it does no harm if it reaches infinity.
    if (k & 1U) result *= x;
    x *= x;
    k >>= 1U;
  }
  // One division at the end keeps small powers of ten accurate: 10^-3 is 1 / 1000, not three
  // products of an inexact 0.1. If x^|n| overflowed, this gives 0, which usable_factor refuses in
  // unit_to_si.
  return negative ? 1 / result : result;
}

bool usable_factor(double f) { return std::isfinite(f) && f > 0; }

// A decimal number's value; none when it is no decimal number.
std::optional<double> read_decimal(std::string_view text) {
  // The syntax test comes first because from_chars also takes forms the notation lacks, such as
  // "inf", "-1" and ".5". The error code then catches values out of range, such as 1e400.
  if (!is_decimal_number(text)) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> read_unit_factor(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // Only the outer ends were trimmed, so a blank beside the slash makes read_decimal fail. Without
  // a slash, substr(0, npos) is the whole text; in "1/2/3" the denominator would be "2/3", which
  // is no decimal.
  const std::size_t slash = text.find('/');
  const auto numerator = read_decimal(text.substr(0, slash));
  if (!numerator) return std::nullopt;
  double value = *numerator;
  if (slash != std::string_view::npos) {
    const auto denominator = read_decimal(text.substr(slash + 1));
    if (!denominator) return std::nullopt;
    // A zero denominator needs no test of its own: 1/0 becomes infinity and 0/0 NaN, and
    // usable_factor refuses both.
    value /= *denominator;
  }
  if (!usable_factor(value)) return std::nullopt;
  return value;
}

namespace {

// A library name's expansion: aliases followed (eight steps at most, never
// around a cycle), then the entry's factor times its unit's expansion.
std::optional<SiExpansion> library_expansion(std::string_view name, const UnitTable& library, int depth) {
  auto entry = library.find(name);
  if (entry == library.end()) return std::nullopt;
  // Holds views of the library's own keys, so the map must not change during the walk.
  std::set<std::string_view> visited{entry->first};
  for (int steps = 0; entry->second.alias_of && steps < 8; ++steps) {
    entry = library.find(*entry->second.alias_of);
    // With a → b → a, the first step adds b and the second finds a already present, giving none.
    // An alias to a name the library lacks ends the same way.
    if (entry == library.end() || !visited.insert(entry->first).second) return std::nullopt;
  }
  const UnitDefinition& definition = entry->second;
  if (!definition.factor) return std::nullopt;
  const auto factor = read_unit_factor(*definition.factor);
  if (!factor) return std::nullopt;
  // Recurses through unit_to_si, which may come back here for another library name. `visited`
  // covers a single alias walk only, so definitions that refer to each other (a as 2 b, b as 3 a)
  // are ended by the depth limit. A unit of "$" does not parse and so has no expansion.
  auto nested = unit_to_si(definition.unit, library, depth + 1);
  if (!nested) return std::nullopt;
  // A factor of "2" over "km" gives 2 * 1000 with base m^1.
  nested->factor *= *factor;
  if (!usable_factor(nested->factor)) return std::nullopt;
  return nested;
}

// Adds base^power times `exponent` to `into`; false on overflow.
bool add_term(UnitTerms& into, std::string_view base, std::int64_t power, std::int64_t exponent) {
  std::int64_t change = 0;
  if (__builtin_mul_overflow(power, exponent, &change)) return false;
  std::int64_t& slot = into.try_emplace(std::string(base), 0).first->second;
  // The builtin stores the wrapped sum even when it reports overflow, so after false `into` must
  // be thrown away, as unit_to_si does by returning none.
  return !__builtin_add_overflow(slot, change, &slot);
}

// Raises a unit's base terms to `exponent` and merges them: N^2 adds kg 2, m 2 and s -4. An empty
// span gives true, so "rad" counts as added. Stops at the first overflow with `into` partly
// changed.
bool add_base(UnitTerms& into, std::span<const BaseTerm> terms, std::int64_t exponent) {
  return std::ranges::all_of(terms, [&](const BaseTerm& t) { return add_term(into, t.name, t.exponent, exponent); });
}

bool add_base(UnitTerms& into, const UnitTerms& terms, std::int64_t exponent) {
  return std::ranges::all_of(terms, [&](const auto& t) { return add_term(into, t.first, t.second, exponent); });
}

}  // namespace

bool is_currency_code(std::string_view text) {
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  // The length test must stay first, as it keeps the three indexes in range. Only the shape is
  // checked, so "~ZZZ" passes as well.
  return text.size() == 4 && text[0] == '~' && upper(text[1]) && upper(text[2]) && upper(text[3]);
}

// Matches the entire text only: "kbps" becomes "kb/s", while "kbps*s" is returned as it is. An
// unchanged result still points into the caller's characters and lives no longer than they do.
std::string_view expand_rate_alias(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
      {"bps", "b/s"}, {"kbps", "kb/s"}, {"Mbps", "Mb/s"}, {"Gbps", "Gb/s"}, {"Tbps", "Tb/s"},
  };
  for (const auto& [alias, rate] : aliases) {
    if (text == alias) return rate;
  }
  return text;
}

// Reads left to right without precedence: "/" governs just the term after it, so "J/kg*K" gives J
// 1, kg -1 and K 1. Repeated names share one slot, and "kg*m^2/s^3" gives kg 1, m 2, s -3.
std::optional<UnitTerms> parse_unit_expression(std::string_view text) {
  if (text.empty()) return std::nullopt;
  UnitTerms terms;
  std::size_t i = 0;
  bool divide = false;
  while (true) {
    // One term: "1" or a name, then an optional exponent.
    std::string_view name;
    // "1" adds no term, so "1/s" gives s -1 and a bare "1" an empty map.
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
      if (i >= text.size() || !is_ascii_digit(text[i])) return std::nullopt;
      std::int64_t value = 0;
      while (i < text.size() && is_ascii_digit(text[i])) {
        value = value * 10 + (text[i] - '0');
        // Testing after each digit keeps `value` at 649 or less (64 * 10 + 9), so a long run of
        // digits cannot overflow.
        if (value > max_unit_exponent) return std::nullopt;
        ++i;
      }
      if (value == 0) return std::nullopt;
      exponent = negative ? -value : value;
    }
    if (!unit_one) {
      std::int64_t& slot = terms.try_emplace(std::string(name), 0).first->second;
      // A negative exponent after "/" turns positive again: "m/s^-2" adds 2 to s.
      slot += divide ? -exponent : exponent;
      // The bound holds after every term, not just at the end: "m^64*m/m" is refused at the second
      // m, although the sum would return to 64.
      if (slot > max_unit_exponent || slot < -max_unit_exponent) return std::nullopt;
    }
    if (i == text.size()) return terms;
    if (text[i] != '*' && text[i] != '/') return std::nullopt;
    divide = text[i] == '/';
    ++i;
    if (i == text.size()) return std::nullopt;
  }
}

// Needs two passes because the map is ordered by name, not by sign. Each negative term gets its
// own "/", matching how the parser reads it: {A: -1, s: -1} becomes "1/A/s". Zero exponents appear
// in neither pass.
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

bool is_decimal_number(std::string_view text) {
  const auto digits = [](std::string_view run) {
    return !run.empty() && std::ranges::all_of(run, [](char c) { return is_ascii_digit(c); });
  };
  // Cuts at the first "e", then the mantissa at its first dot. Later repeats land in a piece that
  // must be digits only, so "1.2.3" and "1e5e2" fail.
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t dot = mantissa.find('.');
  if (!digits(mantissa.substr(0, dot))) return false;
  if (dot != std::string_view::npos && !digits(mantissa.substr(dot + 1))) return false;
  if (e == std::string_view::npos) return true;
  std::string_view exponent = text.substr(e + 1);
  if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
  return digits(exponent);
}

bool is_unit_name(std::string_view text) {
  if (text.empty()) return false;
  return std::ranges::all_of(text, [](char c) { return is_name_byte(static_cast<unsigned char>(c)); });
}

std::optional<BuiltinUnit> builtin_unit(std::string_view name) {
  const Entry* entry = find_builtin(name);
  if (entry == nullptr) return std::nullopt;
  return BuiltinUnit{entry->factor, entry->base};
}

std::optional<DataUnit> data_unit(std::string_view name) {
  static constexpr std::string_view decimal = "kMGTP";
  static constexpr std::string_view binary = "KMGTP";
  const auto symbol_of = [](char c) -> char { return c == 'b' || c == 'B' ? c : '\0'; };
  if (name.size() == 2) {
    const std::size_t k = decimal.find(name[0]);
    const char symbol = symbol_of(name[1]);
    if (k == std::string_view::npos || symbol == '\0') return std::nullopt;
    // The position in the string gives the power: "MB" has k = 1, hence 10^6, and "MiB" likewise
    // 2^20. The eight bits of a byte are not included; unit_to_si multiplies them in.
    return DataUnit{1, 3 * static_cast<int>(k + 1), symbol};
  }
  if (name.size() == 3 && name[1] == 'i') {
    const std::size_t k = binary.find(name[0]);
    const char symbol = symbol_of(name[2]);
    if (k == std::string_view::npos || symbol == '\0') return std::nullopt;
    return DataUnit{std::ldexp(1.0, 10 * static_cast<int>(k + 1)), 0, symbol};
  }
  return std::nullopt;
}

bool is_known_unit(std::string_view name) {
  if (name.starts_with('~')) return false;
  return find_builtin(name) != nullptr || data_unit(name) || split_prefix(name);
}

bool is_valid_unit_expression(std::string_view text, const UnitTable& library) {
  const auto terms = parse_unit_expression(expand_rate_alias(text));
  if (!terms) return false;
  // Cancelled names are still in the map, so "foo/foo" is valid only if "foo" is. For library
  // names the key is enough; whether the entry can be converted is not checked.
  return std::ranges::all_of(*terms, [&](const auto& term) {
    const std::string_view name = term.first;
    return name.starts_with('~') || is_known_unit(name) || library.contains(name);
  });
}

std::optional<std::string> rewrite_unit_aliases(std::string_view text,
                                                const std::map<std::string, std::string, std::less<>>& replacements) {
  const auto terms = parse_unit_expression(expand_rate_alias(text));
  if (!terms) return std::nullopt;
  UnitTerms rebuilt;
  bool replaced = false;
  for (const auto& [name, exponent] : *terms) {
    const auto mapped = replacements.find(name);
    // Each name is mapped once, without chaining: with a → b and b → c, "a" becomes "b". Names
    // that meet on one target add up, so with metre → m, "metre*m" gives "m^2".
    const std::string& target = mapped != replacements.end() ? mapped->second : name;
    replaced = replaced || mapped != replacements.end();
    std::int64_t& slot = rebuilt.try_emplace(target, 0).first->second;
    slot += exponent;  // both within the bound: no overflow
  }
  if (!replaced) return std::nullopt;
  std::erase_if(rebuilt, [](const auto& term) { return term.second == 0; });
  return format_unit_terms(rebuilt);
}

std::optional<SiExpansion> unit_to_si(std::string_view text, const UnitTable& library, int depth) {
  // Ends the recursion with library_expansion, which passes depth + 1 for each definition it
  // enters.
  if (depth >= 9) return std::nullopt;
  const auto terms = parse_unit_expression(text);
  if (!terms) return std::nullopt;
  SiExpansion result;
  for (const auto& [name, exponent] : *terms) {
    double f = 0;
    bool added = false;
    // Built-in names win over prefixed ones, then data units, then the library, so a library entry
    // cannot redefine "m" or "km". A currency matches none of the first three and needs a library
    // entry to expand.
    if (const Entry* unit = find_builtin(name)) {
      f = unit->factor;
      added = add_base(result.base, unit->base, exponent);
    } else if (const auto prefixed = split_prefix(name)) {
      f = power_of(10, prefixed->power) * prefixed->unit->factor;
      added = add_base(result.base, prefixed->unit->base, exponent);
    } else if (const auto data = data_unit(name)) {
      // "kB" is 10^3 * 1 * 8 = 8000 bits, "KiB" is 10^0 * 1024 * 8 = 8192.
      f = power_of(10, data->power) * data->multiplier * (data->symbol == 'B' ? 8 : 1);
      added = add_base(result.base, std::span<const BaseTerm>(b_), exponent);
    } else if (auto defined = library_expansion(name, library, depth)) {
      f = defined->factor;
      added = add_base(result.base, defined->base, exponent);
    }
    if (!added) return std::nullopt;
    // For "km/h", h contributes 3600^-1 and km 1000, giving about 0.2778 with base m 1, s -1.
    result.factor *= power_of(f, exponent);
    // Checked after each term, so an infinite or vanished product ends here: "Ym^64" would need
    // 10^1536.
    if (!usable_factor(result.factor)) return std::nullopt;
  }
  // "Hz*s" leaves s at 0. Dropping it makes the result equal to that of "1" under SiExpansion's
  // comparison.
  std::erase_if(result.base, [](const auto& term) { return term.second == 0; });
  return result;
}

std::optional<std::pair<double, std::string>> si_unit_of(std::string_view text, const UnitTable& library) {
  auto expansion = unit_to_si(text, library, 0);
  if (!expansion) return std::nullopt;
  return std::pair{expansion->factor, format_unit_terms(expansion->base)};
}

}  // namespace nilvo
