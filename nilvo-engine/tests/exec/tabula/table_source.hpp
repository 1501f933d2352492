#pragma once

// A literal document tree for the table tests: nodes with a name, traits,
// properties and a text, built in document order under numbered parents, and
// a short written form of table values for comparing whole results.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

class TableSource : public ValueSource {
 public:
  TableSource() : ValueSource(0) {}

  // A new node, the last child of `parent`.
  NodeId node(NodeId parent, std::optional<std::string> name, std::vector<std::string> traits = {}) {
    const NodeId id = next_++;
    add(id, parent, std::move(name));
    at(id).traits = std::move(traits);
    return id;
  }
  NodeId table(NodeId parent = 0, std::string name = "table") { return node(parent, std::move(name), {"tabula"}); }
  // A node with a text, as a cell's content.
  NodeId text_node(NodeId parent, std::string name, std::string text,
                   std::initializer_list<std::pair<const char*, const char*>> props = {}) {
    const NodeId id = node(parent, std::move(name));
    set_text(id, Value::text(std::move(text)));
    for (const auto& [key, value] : props) set_property(id, key, Value::text(value));
    return id;
  }
  // One "tr" row of "td" cells holding the texts.
  NodeId row_of(NodeId parent, std::initializer_list<const char*> texts, const char* cell = "td") {
    const NodeId row = node(parent, "tr");
    for (const char* text : texts) text_node(row, cell, text);
    return row;
  }

 private:
  NodeId next_ = 1;
};

// Null as "null", a Text in double quotes, anything else as it displays.
inline std::string written(const Value& value) {
  if (value.is_null()) return "null";
  if (value.is(ValueTag::Text)) return "\"" + value.as_text() + "\"";
  if (value.is(ValueTag::Record)) {
    std::string out = "{";
    for (const Field& field : value.as_record()) {
      if (out.size() > 1) out += ", ";
      out += field.name + ": " + written(field.value);
    }
    return out + "}";
  }
  return display_text(value);
}

inline std::string written(const std::vector<Value>& row) {
  std::string out = "[";
  for (const Value& value : row) {
    if (out.size() > 1) out += ", ";
    out += written(value);
  }
  return out + "]";
}

// "a, b | [1, 2] [3, 4]", "none | ..." for a table without column names.
inline std::string written(const TableData& table) {
  std::string out;
  if (!table.header) {
    out = "none";
  } else {
    for (const std::string& name : *table.header) out += (out.empty() ? "" : ", ") + name;
  }
  out += " |";
  for (const std::vector<Value>& row : table.rows) out += " " + written(row);
  return out;
}

}  // namespace nilvo::testing
