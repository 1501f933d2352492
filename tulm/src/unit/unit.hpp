#pragma once

// Unit expressions of the notation, such as km/h, kg*m^2/s^3 or MB/s: read into
// names with exponents, written back in one canonical form, checked against the
// built-in units and a unit library, and expanded into a factor over the base
// units (kg m s A K mol cd and the bit b).
//
// Every operation is total: a text that does not read, a name nobody knows or a
// conversion that cannot finish gives none (or false), and the caller words the
// fault. Exponents stay within -64..64 and factors within the finite doubles, so
// no expression can overflow on its way through.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {

// Unit name to exponent, in the byte order of the names. A parsed expression
// may hold 0 where terms cancel ("m/m"); an expansion never does.
using UnitTerms = std::map<std::string, std::int64_t, std::less<>>;

// A magnitude m in the written unit is m * factor in the base units.
struct SiExpansion {
  double factor = 1;
  UnitTerms base;
  friend bool operator==(const SiExpansion&, const SiExpansion&) = default;
};

// One entry of a unit library.
struct UnitDefinition {
  std::string unit;                      // "$" for a base unit of the library's own, else an expression
  std::optional<std::string> factor;     // "201.168" or "1/3", as written
  std::optional<std::string> base_name;  // the name after "@" on a "$" line
  std::optional<std::string> alias_of;   // for an alias: the unit it stands for
  friend bool operator==(const UnitDefinition&, const UnitDefinition&) = default;
};

// A unit library's entries by name, in byte order.
using UnitTable = std::map<std::string, UnitDefinition, std::less<>>;

// Exponents beyond this are refused; nothing real needs more.
inline constexpr std::int64_t max_unit_exponent = 64;

// "~" and three ASCII capitals: a currency, as a unit name and a library key.
bool is_currency_code(std::string_view text);

// "kbps" and its kin stand for bit rates; other texts come back unchanged.
std::string_view expand_rate_alias(std::string_view text);

std::optional<UnitTerms> parse_unit_expression(std::string_view text);

// Positive terms joined by "*" ("1" when none), then "/" before each negative one.
std::string format_unit_terms(const UnitTerms& terms);

// expand_rate_alias, parse, format.
std::optional<std::string> normalize_unit_expression(std::string_view text);

// Digits, or digits "." digits, then optionally "e" or "E", a sign and digits:
// 1, 1.5, 2e3 and 2.5E-3, not .5, 1., -1 or 1e.
bool is_decimal_number(std::string_view text);

// One decimal number, or two joined by the first "/" (blanks around allowed):
// its value when that is a finite positive double, else none ("1e400", "1/0").
std::optional<double> read_unit_factor(std::string_view text);

// Not empty, and only ASCII letters and characters beyond ASCII.
bool is_unit_name(std::string_view text);

struct BaseTerm {
  std::string_view name;
  std::int8_t exponent;
};

struct BuiltinUnit {
  double factor;
  std::span<const BaseTerm> base;  // static data
};

// The named units the notation knows by exact, case-sensitive name.
std::optional<BuiltinUnit> builtin_unit(std::string_view name);

struct DataUnit {
  double multiplier;  // 2^10k for the binary prefixes, else 1
  int power;          // of ten: 3k for the decimal prefixes, else 0
  char symbol;        // 'b' bits or 'B' bytes
};

// kb kB Mb ... PB and Kib KiB ... PiB.
std::optional<DataUnit> data_unit(std::string_view name);

// Built in, a data unit, or a prefix before a prefixable unit; never a "~" name.
bool is_known_unit(std::string_view name);

// Every name "1", a "~" name, known, or a key of `library`; rate aliases allowed.
bool is_valid_unit_expression(std::string_view text, const UnitTable& library);
inline bool unit_expression_is_valid(std::string_view text, const UnitTable& library) {
  return is_valid_unit_expression(text, library);
}

// The expression with the mapped names replaced; none when nothing was replaced
// or the text does not read.
std::optional<std::string> rewrite_unit_aliases(std::string_view text,
                                                const std::map<std::string, std::string, std::less<>>& replacements);

// The SI-base expansion; `depth` counts the library definitions above this call
// (at most eight nest). No rate aliases here: "kbps" is one unknown name.
std::optional<SiExpansion> unit_to_si(std::string_view text, const UnitTable& library, int depth = 0);

// unit_to_si at depth 0, with the base written by format_unit_terms.
std::optional<std::pair<double, std::string>> si_unit_of(std::string_view text, const UnitTable& library);

}  // namespace nilvo
