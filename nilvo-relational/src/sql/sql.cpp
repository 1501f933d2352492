/*
 * Turns names, values and a keyed read into SQL text, then runs that read through the caller's
 * fetch. key_filter_text quotes the filter column with the quoting function it is given, joins the
 * sql_literal text of each value into one IN list, and hands the condition to the fetch with a
 * fresh byte bound. One value without a literal refuses the whole read before the fetch runs, so a
 * partial list is never sent.
 */
#include "nilvo-relational/src/sql/sql.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace nilvo {

std::string quote_sql_identifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

namespace {

// The shortest digits that read back as `x`, and the decimal exponent of the first.
struct ShortestDigits {
  std::string digits;
  int exponent = 0;
};

// Splits the shortest scientific form into digits and exponent: 1500.0 is written 1.5e+03 and
// gives 15 and 3. The magnitude must be finite, since the code counts on an e followed by a sign.
ShortestDigits shortest_digits(double magnitude) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = text.find('e');
  ShortestDigits out;
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits += c;
  }
  const std::string_view exponent = text.substr(e + 1);
  const bool negative = exponent.front() == '-';
  // from_chars takes no leading plus, so the sign is skipped here and applied below.
  std::from_chars(exponent.data() + 1, exponent.data() + exponent.size(), out.exponent);
  if (negative) out.exponent = -out.exponent;
  return out;
}

std::string float_literal(double x) {
  std::string out = std::signbit(x) ? "-" : "";
  const double magnitude = std::fabs(x);
  if (magnitude == 0) return out + "0.0";
  const ShortestDigits d = shortest_digits(magnitude);
  if (magnitude >= 1e-4 && magnitude < 1e16) {
    if (d.exponent >= 0) {
      // 1500.0 has digits 15 and exponent 3, so whole is 4 and two zeros are padded; 12.5 has
      // digits 125 and exponent 1, so the point goes after 12.
      const std::size_t whole = static_cast<std::size_t>(d.exponent) + 1;
      if (d.digits.size() <= whole) {
        out += d.digits + std::string(whole - d.digits.size(), '0') + ".0";
      } else {
        out += d.digits.substr(0, whole) + "." + d.digits.substr(whole);
      }
    } else {
      // 0.00015 has exponent -4, so three zeros stand between the point and 15.
      out += "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    }
    return out;
  }
  out += d.digits.substr(0, 1);
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  return out + "e" + std::to_string(d.exponent);
}

}  // namespace

std::optional<std::string> sql_literal(const Value& value) {
  switch (value.tag()) {
    case ValueTag::Integer:
      return std::to_string(value.as_int());
    case ValueTag::Float:
      if (!std::isfinite(value.as_float())) return std::nullopt;
      return float_literal(value.as_float());
    case ValueTag::Text: {
      const std::string& text = value.as_text();
      // Without backslashes the text means the same whether or not a server
      // treats backslashes as escapes.
      if (text.find('\\') != std::string::npos || text.find('\0') != std::string::npos) return std::nullopt;
      std::string out = "'";
      for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
      }
      return out + "'";
    }
    default:
      return std::nullopt;
  }
}

RowsOrError key_filter_text(const IdentifierQuote& quote, const TableFetch& fetch, std::size_t table,
                            const TableRecord& record, bool by_column, std::uint64_t column,
                            std::span<const Value> values) {
  // Needed even when filtering by another column: without a key column the rows of a filtered read
  // could not be named.
  if (!record.key_column) return std::unexpected(std::string("rows are named by position"));
  const std::uint64_t filter = by_column ? column : *record.key_column;
  if (filter >= record.columns.size()) return std::unexpected(std::string("no such column"));
  std::string condition = quote(record.columns[static_cast<std::size_t>(filter)]) + " IN (";
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::optional<std::string> literal = sql_literal(values[i]);
    if (!literal) return std::unexpected(std::string("a value with no portable SQL literal"));
    if (i > 0) condition += ", ";
    condition += *literal;
  }
  // Comes after the key and column checks, so an empty list still reports a table that cannot be
  // filtered.
  if (values.empty()) return std::vector<FetchedRow>{};
  condition += ')';
  ReadBound bound{.bytes = OutputTally(default_read_bytes)};
  RowsOrError rows = fetch(table, record, std::string_view(condition), bound);
  if (!rows) return rows;
  if (bound.bytes_passed) return std::unexpected(read_bytes_refusal(bound.bytes.limit()));
  for (FetchedRow& row : *rows) row.rowid.reset();
  return rows;
}

}  // namespace nilvo
