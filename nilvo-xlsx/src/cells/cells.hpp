#pragma once

// A sheet's cells as the readers give them, and the two rules the source
// applies to them: a header cell becomes a candidate column name, a data cell
// a value. Serial day numbers count from 1899-12-30, the fraction being the
// time of day.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

enum class CellKind : std::uint8_t { empty, integer, float_number, string, boolean, date_serial, date_iso, duration_iso, error };

struct SheetCell {
  CellKind kind = CellKind::empty;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;  // float and date serial
  std::string text;   // string, ISO texts and error codes
};

// One cell and where it stands, 0-based.
struct PlacedCell {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  SheetCell cell;
};

// The smallest rectangle around the cells present; the cells in row order,
// each row left to right, the gaps empty.
struct SheetRectangle {
  std::uint32_t first_row = 0;
  std::uint32_t last_row = 0;
  std::uint32_t first_column = 0;
  std::uint32_t last_column = 0;
  std::vector<PlacedCell> cells;  // non-empty only; none: the rectangle holds no cells
};

// What a sheet may be: the id layout holds 4095 columns, and the model holds
// one sheet's padded rows at a time.
inline constexpr std::uint64_t max_sheet_columns = 4095;
inline constexpr std::uint64_t max_sheet_cells = std::uint64_t{1} << 26;

// Gathers cells as a reader meets them and keeps the rectangle within bounds,
// computed from the cells present, never from a dimension the sheet declares.
class RectangleBuilder {
 public:
  // False, with `reason` set, once the rectangle would pass a bound.
  bool add(std::uint64_t row, std::uint64_t column, SheetCell cell);
  // Grows the rectangle to hold the place before its cells come (a repeated
  // run checks its far end once).
  bool extend(std::uint64_t row, std::uint64_t column);
  // The rectangle, its cells sorted into row order.
  SheetRectangle finish();
  const std::string& reason() const noexcept { return reason_; }

 private:
  SheetRectangle rectangle_;
  bool placed_ = false;
  bool sorted_ = true;
  std::string reason_;
};

// The header rule's candidate: a string trimmed of Unicode white space, the
// display text of any other kind, none for an empty cell.
std::optional<std::string> header_candidate(const SheetCell& cell);
// The cell rule.
Value workbook_cell_value(const SheetCell& cell);
// The instant of a serial day number, without offset.
Instant serial_to_instant(double serial);

// Whether a number format shows dates: a built-in format id, or a format code.
bool is_builtin_date_format(std::uint64_t id);
bool is_date_format_code(std::string_view code);

}  // namespace nilvo
