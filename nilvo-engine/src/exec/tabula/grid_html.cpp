/*
 * Turns rows of values into one HTML table string. The columns are settled first and every row is
 * cut to them, so the head and the body agree on their width. The head is written before the body,
 * which is why each column is scanned for numbers ahead of its heading. Column names and cell
 * texts both go through append_escaped; class names are fixed literals and go in as they are.
 */
#include "nilvo-engine/src/exec/tabula/grid_html.hpp"

#include "nilvo-engine/src/exec/tabula/table_grid.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <limits>

namespace nilvo {

namespace {

bool is_number(const Value& value) {
  return value.is(ValueTag::Integer) || value.is(ValueTag::Float) || value.is(ValueTag::Quantity);
}

// Null for a cell without a class attribute.
const char* cell_class(const Value& value) {
  switch (value.tag()) {
    case ValueTag::Null: return "null";
    case ValueTag::Boolean: return "bool";
    case ValueTag::Integer:
    case ValueTag::Float:
    case ValueTag::Quantity: return "num";
    case ValueTag::List:
    case ValueTag::Record: return "nested";
    case ValueTag::Instant:
    case ValueTag::Duration: return "time";
    case ValueTag::Text:
    case ValueTag::Table:
    case ValueTag::Period:
    case ValueTag::LibraryValue: break;
  }
  return nullptr;
}

// True when the column holds at least one number and otherwise only Nulls: 1, Null, 2.5 counts,
// while an all-Null column or a table without rows does not. Every line must be longer than
// `column`.
bool numeric_column(const std::vector<std::vector<Value>>& cells, std::size_t column) {
  bool any_number = false;
  for (const std::vector<Value>& line : cells) {
    const Value& value = line[column];
    if (is_number(value)) any_number = true;
    else if (!value.is_null()) return false;
  }
  return any_number;
}

// Works byte by byte and copies all but five ASCII characters unchanged, so multi-byte UTF-8 text
// passes through whole.
void append_escaped(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
}

// 64 bytes plus 24 per cell; no reservation when that does not fit a size.
std::size_t html_reservation(std::size_t rows, std::size_t columns) {
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  std::size_t cells = 0;
  std::size_t bytes = 0;
  // Each product is tested for wrapping before it is used. For 10 rows by 4 columns this gives 40
  // cells, 960 bytes, and 1024 with the fixed part.
  if (__builtin_mul_overflow(rows, columns, &cells) || __builtin_mul_overflow(cells, std::size_t{24}, &bytes) ||
      bytes > most - 64)
    return 0;
  return bytes + 64;
}

}  // namespace

std::string grid_cell_text(const Value& value) {
  if (value.is(ValueTag::Text)) return value.as_text();
  return value_to_text(value);
}

std::string escape_grid_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(text, out);
  return out;
}

std::string render_table_html(const std::vector<Value>& rows, const std::vector<std::string>& named) {
  const std::vector<std::string> columns = grid_columns(rows, named);
  const std::vector<std::vector<Value>> cells = grid_row_cells(rows, columns);

  std::string out;
  out.reserve(html_reservation(cells.size(), columns.size()));
  out += "<table class=\"nilvo-table\">\n<thead>\n<tr>";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    out += numeric_column(cells, i) ? "<th class=\"num\">" : "<th>";
    append_escaped(columns[i], out);
    out += "</th>";
  }
  out += "</tr>\n</thead>\n<tbody>\n";
  for (const std::vector<Value>& line : cells) {
    out += "<tr>";
    for (const Value& value : line) {
      const char* kind = cell_class(value);
      // Null is answered here, so its cell stays empty and no text form is asked for.
      if (value.is_null()) {
        out += "<td class=\"null\"></td>";
        continue;
      }
      if (kind != nullptr) {
        out += "<td class=\"";
        out += kind;
        out += "\">";
      } else {
        out += "<td>";
      }
      append_escaped(grid_cell_text(value), out);
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>";
  return out;
}

}  // namespace nilvo
