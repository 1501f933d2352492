#pragma once

// One node of the ArangoDB source's arena: the root, a document collection,
// a document (its handle, revision, collection and body) or a value of a
// document (a member or an element, any depth). A document's body and every
// value made from it share one handle on the query page they came from, so a
// value node points into the body instead of copying its subtree.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

struct ArangoNode {
  enum class Kind : std::uint8_t { Root, Collection, Document, Value };

  std::optional<NodeId> parent;
  std::optional<std::string> label;
  Kind kind = Kind::Root;
  std::string handle;                          // Document: "_id"
  std::string revision;                        // Document: "_rev", or empty
  std::string collection;                      // Document: the handle up to its "/"; Collection: its name
  std::shared_ptr<const Document> json;        // Document: the body; Value: the value
  std::optional<std::vector<NodeId>> children; // none until listed
};

// Whether the member is one of a document's own system members ("_key", "_id" …):
// a name beginning with "_".
inline bool is_system_member(std::string_view name) { return name.starts_with('_'); }

}  // namespace nilvo
