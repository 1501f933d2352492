#pragma once

// The nodes of the Cosmos DB tree: the root, a node per collection (its id),
// per document (labelled by its "id") and per member or array element below
// (array elements unlabelled). A document or member node points into the
// page it was read from, which it keeps alive, so no value is copied. A
// node's child list is absent until it has been made once, then fixed.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

enum class CosmosNodeKind : std::uint8_t { Root, Collection, Document, Field };

struct CosmosNode {
  std::optional<NodeId> parent;
  std::optional<std::string> label;
  CosmosNodeKind kind = CosmosNodeKind::Root;
  std::string collection;                 // Collection, Document
  std::shared_ptr<const Document> page;   // Document, Field: the answer that holds the value
  const Document* value = nullptr;        // Document, Field
  std::optional<std::vector<NodeId>> children;
};

}  // namespace nilvo
