#pragma once

// The in-memory tree of one JSON document (also what JSON lines, YAML and TOML
// documents become), and the readers that build it. Two readings: in json every
// value is a node; in json2 only containers are nodes and scalars are pairs of the
// node that holds them.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/names/names.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

enum class JsonNodeKind : std::uint8_t { object = 0, array = 1, string = 2, number = 3, boolean = 4, null = 5 };

// How the parent names a node.
enum class JsonLabelKind : std::uint32_t { member = 0, index = 1, none = 2 };

struct JsonLabel {
  JsonLabelKind kind = JsonLabelKind::none;
  std::uint32_t payload = 0;  // the name id or the array index
};

struct JsonNode {
  std::optional<NodeId> parent;
  std::vector<NodeId> children;
  std::vector<std::pair<std::uint32_t, Value>> members;  // json2 only
  std::vector<std::pair<std::uint64_t, Value>> items;    // json2 only
  Value value;
  JsonLabel label;
  JsonNodeKind kind = JsonNodeKind::null;
};

// The finished tree's records; the adapter answers over them.
struct JsonTree {
  std::vector<JsonNode> nodes;
  NameTable names;
  NodeId root = 0;
  bool json2 = false;
};

// A reader failure: the message, the line from 1 and the byte column (0 for empty text).
struct JsonError {
  std::string message;
  std::uint64_t line = 1;
  std::uint64_t column = 0;

  std::string text() const;  // "{message} at line {line} column {column}"
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

// The new node's id; linked under `parent` only when the parent already exists (a lower id).
NodeId add_json_node(JsonTree& tree, JsonLabel label, JsonNodeKind kind, Value value, std::optional<NodeId> parent);
// Moves `child` under `parent`, dropping it from its current parent's children.
void adopt_json_node(JsonTree& tree, NodeId child, NodeId parent);

std::expected<JsonTree, JsonError> parse_json_tree_text(std::string_view text, bool json2);
std::expected<JsonTree, JsonError> parse_json_lines_tree(std::string_view text, bool json2);

}  // namespace nilvo
