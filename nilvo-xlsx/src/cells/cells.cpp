/*
 * Collects placed cells into a bounded rectangle and turns single cells into column names or
 * values. A reader calls `add` for each cell, optionally after `extend` for a far corner, and
 * takes the result with `finish`; when either of the first two returns false, `reason` tells why.
 * The conversions hold no state and choose by the cell's kind alone. The two format tests tell
 * whether a number format shows a date.
 */
#include "nilvo-xlsx/src/cells/cells.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>

namespace nilvo {

// Works out the new bounds in locals and stores them only after both limits hold, so a refused
// place leaves the rectangle as it was. Once a reason is set, each later call fails too.
bool RectangleBuilder::extend(std::uint64_t row, std::uint64_t column) {
  // Places are 0-based and stored in 32 bits, so index 4294967295, the last that fits, is row
  // 4294967296 in the message. The test also keeps the sums below far from overflow.
  if (row > std::numeric_limits<std::uint32_t>::max() || column > std::numeric_limits<std::uint32_t>::max()) {
    reason_ = "a cell lies past row 4294967296 or column 4294967296";
    return false;
  }
  if (!reason_.empty()) return false;
  SheetRectangle& r = rectangle_;
  // The first place sets all four bounds. Merging it with the default zeros would stretch a lone
  // cell at row 5, column 2 back to the sheet's corner.
  const bool first = !placed_;
  const std::uint64_t top = first ? row : std::min<std::uint64_t>(r.first_row, row);
  const std::uint64_t bottom = first ? row : std::max<std::uint64_t>(r.last_row, row);
  const std::uint64_t left = first ? column : std::min<std::uint64_t>(r.first_column, column);
  const std::uint64_t right = first ? column : std::max<std::uint64_t>(r.last_column, column);
  const std::uint64_t width = right - left + 1;
  if (width > max_sheet_columns) {
    reason_ = "its cells span " + std::to_string(width) + " columns, more than " + std::to_string(max_sheet_columns);
    return false;
  }
  const std::uint64_t height = bottom - top + 1;
  // The division rounds down without changing the outcome: at 4095 columns, 16388 rows are
  // 67108860 cells and pass, while 16389 rows are refused.
  if (height > max_sheet_cells / width) {
    reason_ = "its cells span " + std::to_string(height) + " rows of " + std::to_string(width) +
              " columns, more than " + std::to_string(max_sheet_cells) + " cells";
    return false;
  }
  r.first_row = static_cast<std::uint32_t>(top);
  r.last_row = static_cast<std::uint32_t>(bottom);
  r.first_column = static_cast<std::uint32_t>(left);
  r.last_column = static_cast<std::uint32_t>(right);
  placed_ = true;
  return true;
}

bool RectangleBuilder::add(std::uint64_t row, std::uint64_t column, SheetCell cell) {
  if (!extend(row, column)) return false;
  std::vector<PlacedCell>& cells = rectangle_.cells;
  if (!cells.empty()) {
    const PlacedCell& last = cells.back();
    // Equality counts as out of order too, so that `finish` also runs its pass for duplicates.
    if (std::tie(last.row, last.column) >= std::tie(row, column)) sorted_ = false;
  }
  cells.push_back(PlacedCell{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), std::move(cell)});
  return true;
}

SheetRectangle RectangleBuilder::finish() {
  std::vector<PlacedCell>& cells = rectangle_.cells;
  if (!sorted_) {
    // A cell written twice keeps the later one, as a spreadsheet would show it.
    std::stable_sort(cells.begin(), cells.end(), [](const PlacedCell& a, const PlacedCell& b) {
      return std::tie(a.row, a.column) < std::tie(b.row, b.column);
    });
    // The stable sort left cells of one place in their order of arrival, so overwriting the last
    // kept one lets the latest win.
    std::vector<PlacedCell> kept;
    kept.reserve(cells.size());
    for (PlacedCell& cell : cells) {
      if (!kept.empty() && kept.back().row == cell.row && kept.back().column == cell.column)
        kept.back() = std::move(cell);
      else
        kept.push_back(std::move(cell));
    }
    cells = std::move(kept);
  }
  SheetRectangle out = std::move(rectangle_);
  // Moving empties the vector but leaves the old bounds in place, so they are reset by hand.
  // `reason_` is not cleared: a builder that has failed goes on refusing cells.
  rectangle_ = {};
  sorted_ = true;
  placed_ = false;
  // A rectangle grown for cells that never came holds none.
  if (out.cells.empty()) out = {};
  return out;
}

namespace {

// Gives the fewest digits that read back as the same number: 2024.0 becomes "2024" and 0.1 stays
// "0.1".
std::string shortest_float_text(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::optional<std::string> header_candidate(const SheetCell& cell) {
  switch (cell.kind) {
    case CellKind::empty:
      return std::nullopt;
    case CellKind::string:
      return std::string(trim_white_space(cell.text));
    case CellKind::integer:
      return std::to_string(cell.integer);
    case CellKind::float_number:
    // A date heading is named by its serial number, such as "45292", not by a calendar date.
    case CellKind::date_serial:
      return shortest_float_text(cell.number);
    case CellKind::boolean:
      return std::string(cell.boolean ? "true" : "false");
    case CellKind::date_iso:
    case CellKind::duration_iso:
    case CellKind::error:
      return cell.text;
  }
  return std::nullopt;
}

Value workbook_cell_value(const SheetCell& cell) {
  switch (cell.kind) {
    case CellKind::empty:
      return Value();
    case CellKind::boolean:
      return Value::boolean(cell.boolean);
    case CellKind::integer:
      return Value::integer(cell.integer);
    case CellKind::float_number:
      // Below 9e15, which is under 2^53, a double holds whole numbers exactly, so 3.0 becomes the
      // integer 3 and 3.5 stays real. NaN and infinities fail the first test and stay real.
      if (std::fabs(cell.number) < 9e15 && std::trunc(cell.number) == cell.number)
        return Value::integer(static_cast<std::int64_t>(cell.number));
      return Value::real(cell.number);
    case CellKind::date_serial:
      return Value::instant(serial_to_instant(cell.number));
    case CellKind::string:
    case CellKind::date_iso:
    case CellKind::duration_iso:
    case CellKind::error:
      return Value::text(cell.text);
  }
  return Value();
}

Instant serial_to_instant(double serial) {
  // 25569 is the serial of 1970-01-01, so serial 25569.5 gives 43200 seconds.
  const double x = (serial - 25569.0) * 86400.0;
  // Rounding down keeps the fraction non-negative before 1970 as well: -0.25 seconds become second
  // -1 and 750000000 nanoseconds.
  const double whole = std::floor(x);
  Instant out;
  if (std::isnan(whole)) {
    out.seconds = 0;
  } else if (whole >= 9223372036854775808.0) {
    out.seconds = std::numeric_limits<std::int64_t>::max();
  } else if (whole < -9223372036854775808.0) {
    out.seconds = std::numeric_limits<std::int64_t>::min();
  } else {
    out.seconds = static_cast<std::int64_t>(whole);
  }
  const double nanos = (x - whole) * 1e9;
  // An instant's fraction stays below a second, also when the product rounds up
  // to it; NaN and infinities give none.
  if (nanos >= 1e9 && std::isfinite(x)) out.nanos = 999'999'999;
  else if (nanos > 0 && nanos < 1e9) out.nanos = static_cast<std::uint32_t>(nanos);
  return out;
}

// The ranges are closed at both ends: 22 counts, 23 does not.
bool is_builtin_date_format(std::uint64_t id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A format code shows a date or time when, outside quoted text, escapes and
// bracketed colours or locales, it has a day, month, year, hour or second
// letter; an elapsed-time bracket ([h], [mm], [ss]) counts too.
bool is_date_format_code(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const std::size_t close = code.find('"', i + 1);
      // A quote or bracket that is never closed makes the whole code no date format.
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      // These three marks take the next character with them, so the d in "\d0" does not count.
      ++i;
    } else if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      // "[h]" counts at once, while "[Red]" has letters outside the set and is skipped as a whole.
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) return true;
      i = close;
    } else {
      switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'd':
        case 'm':
        case 'y':
        case 'h':
        case 's':
          return true;
        default:
          break;
      }
    }
  }
  return false;
}

}  // namespace nilvo
