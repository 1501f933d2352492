#include "nilvo-engine/src/exec/tabula/table_grid.hpp"

#include <cstddef>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

namespace nilvo {

namespace {

// The cells below a data row in document order, not looking inside a cell.
// Each node is taken once, so a children relation with a loop still ends.
std::vector<NodeId> row_cells(const Adapter& source, NodeId row) {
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

Value cell_field_value(const Adapter& source, NodeId cell) {
  if (std::optional<Value> body = source.property(cell, "body")) return std::move(*body);
  if (std::optional<Value> own = source.default_value(cell)) return std::move(*own);
  return Value();
}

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
  if (ValueRows* values = std::get_if<ValueRows>(&result)) return std::move(values->values);

  std::vector<NodeId> nodes = std::move(std::get<NodeRows>(result).nodes);
  std::vector<Value> rows;
  rows.reserve(nodes.size());
  for (NodeId node : nodes) {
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
  if (mixed || names.empty()) names.emplace_back("value");
  return names;
}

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
          break;
        }
      }
      line.push_back(found != nullptr ? found->value : Value());
    }
    cells.push_back(std::move(line));
  }
  return cells;
}

}  // namespace nilvo
