/*
 * Turns a query result into grid rows and renders such rows as an HTML table. render_table_cells
 * makes the rows: values pass through, table nodes expand into one record per data row, and other
 * nodes become a record of named properties or a locator text. For the HTML, grid_columns fixes
 * the columns and grid_row_cells cuts every row to them, so later code can index any line by any
 * column. The text is charged to an OutputTally as it grows, and a refused claim ends the
 * rendering with an error.
 */
#include "nilvo-engine/src/exec/tabula/tabula.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cstddef>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

namespace nilvo {

// The rows and columns of a result.

namespace {

// The cells below a data row in document order, not looking inside a cell.
// Each node is taken once, so a children relation with a loop still ends.
std::vector<NodeId> row_cells(const Adapter& source, NodeId row) {
  // One level of the walk: a node's children and the index of the next one to take. Keeping these
  // on a heap stack means deep nesting does not use up the call stack.
  struct Frame {
    std::vector<NodeId> children;
    std::size_t next = 0;
  };
  std::vector<NodeId> cells;
  std::unordered_set<NodeId> visited{row};
  std::vector<Frame> stack;
  stack.push_back(Frame{source.children(row)});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before anything is pushed, because a push may reallocate the stack and
    // leave `top` dangling.
    const NodeId node = top.children[top.next++];
    if (!visited.insert(node).second) continue;
    if (source.has_trait(node, "cell")) {
      cells.push_back(node);
      continue;
    }
    stack.push_back(Frame{source.children(node)});
  }
  return cells;
}

// The body property wins, then the node's default value; a cell with neither still yields a Null,
// so its field is present in the record.
Value cell_field_value(const Adapter& source, NodeId cell) {
  if (std::optional<Value> body = source.property(cell, "body")) return std::move(*body);
  if (std::optional<Value> own = source.default_value(cell)) return std::move(*own);
  return Value();
}

// A non-empty Text lemma names the field, otherwise the cell's position counted from 1 does. Cells
// with the lemmas "id", none and "age" are named "id", "2" and "age".
std::string cell_field_name(const Adapter& source, NodeId cell, std::size_t number) {
  std::optional<Value> lemma = source.property(cell, "lemma");
  if (lemma && lemma->is(ValueTag::Text) && !lemma->as_text().empty()) return std::move(lemma->as_text());
  return std::to_string(number);
}

bool has_name(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& known : names) {
    if (known == name) return true;
  }
  return false;
}

}  // namespace

// No value means the node is not a table, while an empty list means a table without data rows;
// render_table_cells relies on the difference. Only direct children are tested as rows, though
// row_cells searches below each row at any depth.
std::optional<std::vector<Value>> table_node_rows(const Adapter& source, NodeId node) {
  if (!source.has_trait(node, "tabula")) return std::nullopt;
  std::vector<Value> records;
  for (NodeId child : source.children(node)) {
    if (!source.has_trait(child, "row") || source.has_trait(child, "header-row")) continue;
    const std::vector<NodeId> cells = row_cells(source, child);
    if (cells.empty()) continue;
    Fields fields;
    fields.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
      fields.push_back(Field{cell_field_name(source, cells[i], i + 1), cell_field_value(source, cells[i])});
    records.push_back(Value::record(std::move(fields)));
  }
  return records;
}

// The fields follow the order of `columns`, and a missing property still gets its field, so all
// nodes read with the same columns give records of the same shape.
Value node_record_by_columns(const Adapter& source, NodeId node, const std::vector<std::string>& columns) {
  Fields fields;
  fields.reserve(columns.size());
  for (const std::string& column : columns) {
    std::optional<Value> value = source.property(node, column);
    fields.push_back(Field{column, value ? std::move(*value) : Value()});
  }
  return Value::record(std::move(fields));
}

std::vector<Value> render_table_cells(const Adapter& source, ResultRows result,
                                      const std::vector<std::string>& columns, const NodeLocator& locator) {
  // Past this return the result has to hold NodeRows, since std::get throws for any other
  // alternative.
  if (ValueRows* values = std::get_if<ValueRows>(&result)) return std::move(values->values);

  std::vector<NodeId> nodes = std::move(std::get<NodeRows>(result).nodes);
  std::vector<Value> rows;
  rows.reserve(nodes.size());
  for (NodeId node : nodes) {
    // Tests whether the list exists, not whether it has entries: a table without data rows adds
    // nothing to the grid instead of falling through to its properties or locator text.
    if (std::optional<std::vector<Value>> records = table_node_rows(source, node)) {
      for (Value& record : *records) rows.push_back(std::move(record));
    } else if (!columns.empty()) {
      rows.push_back(node_record_by_columns(source, node, columns));
    } else {
      rows.push_back(Value::text(locator(node)));
    }
  }
  return rows;
}

// Records {a, b} and {b, c} together with one plain text row give the columns a, b, c, value.
// Named columns bypass the search, so fields outside them are not shown.
std::vector<std::string> grid_columns(const std::vector<Value>& rows, const std::vector<std::string>& named) {
  if (!named.empty()) return named;
  std::vector<std::string> names;
  bool mixed = false;
  for (const Value& row : rows) {
    if (!row.is(ValueTag::Record)) {
      mixed = true;
      continue;
    }
    for (const Field& field : row.as_record()) {
      if (!has_name(names, field.name)) names.push_back(field.name);
    }
  }
  // An empty `rows` also ends up here with no names, so the grid still has one column.
  if (mixed || names.empty()) names.emplace_back("value");
  return names;
}

// Every line gets exactly one value per column, which is what lets numeric_column index it
// unchecked. When named columns do not include "value", a plain row becomes a line of Nulls.
std::vector<std::vector<Value>> grid_row_cells(const std::vector<Value>& rows, const std::vector<std::string>& columns) {
  std::vector<std::vector<Value>> cells;
  cells.reserve(rows.size());
  for (const Value& row : rows) {
    std::vector<Value> line;
    line.reserve(columns.size());
    for (const std::string& column : columns) {
      if (!row.is(ValueTag::Record)) {
        line.push_back(column == "value" ? row : Value());
        continue;
      }
      const Field* found = nullptr;
      for (const Field& field : row.as_record()) {
        if (field.name == column) {
          found = &field;
          // Stopping at the first match settles which field shows when a record repeats a name.
          break;
        }
      }
      line.push_back(found != nullptr ? found->value : Value());
    }
    cells.push_back(std::move(line));
  }
  return cells;
}

// The HTML grid.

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

// Nulls neither make nor spoil a numeric column, but one value of another kind ends the scan. A
// column without any number is not numeric, even when it is all Null.
bool numeric_column(const std::vector<std::vector<Value>>& cells, std::size_t column) {
  bool any_number = false;
  for (const std::vector<Value>& line : cells) {
    const Value& value = line[column];
    if (is_number(value)) any_number = true;
    else if (!value.is_null()) return false;
  }
  return any_number;
}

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
  // The subtraction on the right cannot wrap, unlike adding 64 first. Returning 0 only gives up
  // the reservation; the string still grows as needed.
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

// On a refused claim the caller gets the message alone and the partial text is discarded, but the
// claims made before it stay with `output`.
std::expected<std::string, std::string> render_table_html(const std::vector<Value>& rows,
                                                          const std::vector<std::string>& named, OutputTally& output) {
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
  // How much of `out` has been claimed so far, so that each claim covers only the growth. With a
  // head of 80 bytes and a first row of 50, the claims are 80 and then 50, not 80 and 130.
  std::size_t counted = 0;
  for (const std::vector<Value>& line : cells) {
    // Claiming at the top of the loop charges the head or the previous row before another row is
    // built, so a large table stops early.
    if (!output.claim(out.size() - counted)) return std::unexpected(output_limit_message("table", output.limit()));
    counted = out.size();
    out += "<tr>";
    for (const Value& value : line) {
      const char* kind = cell_class(value);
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
  // Covers the last row and the closing tags, which the loop has not claimed; with no rows it is
  // the only claim and covers the whole text.
  if (!output.claim(out.size() - counted)) return std::unexpected(output_limit_message("table", output.limit()));
  return out;
}

}  // namespace nilvo
