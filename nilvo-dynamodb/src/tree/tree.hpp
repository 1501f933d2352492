#pragma once

// The nodes of the DynamoDB tree: the root, one node per table, one per item
// (labelled by its partition key text) and one per attribute, map member and
// list element (a list element is unlabelled). A node's child list is absent
// until first listed, then fixed.

#include "nilvo-dynamodb/src/attribute/attribute.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nilvo {

struct DynamodbNode {
  enum class Kind : std::uint8_t { Root, Table, Item, Attribute };

  std::optional<NodeId> parent;
  std::optional<std::string> label;
  Kind kind = Kind::Root;
  std::string table;                     // Table, Item
  std::vector<DynamodbMember> members;   // Item
  DynamodbAttr attr;                     // Attribute
  std::optional<std::vector<NodeId>> children;
};

// An item read by a scan: its key texts and its converted members.
struct ScannedItem {
  std::string partition;
  std::string sort;
  std::vector<DynamodbMember> members;
};

}  // namespace nilvo
