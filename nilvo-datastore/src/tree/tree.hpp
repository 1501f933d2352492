#pragma once

// The nodes of the Datastore tree: the root (no label), a node per kind, per
// entity (labelled by its key, holding its own converted properties, shared
// with the lookups) and per property, array element ("0", "1", …) and
// property of an embedded entity (a copy of its value). A node's child list
// is absent until it has been made once without failure, then fixed.

#include "nilvo-datastore/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/source/google/google.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

struct NodeValue {
  enum class Kind : std::uint8_t { Root, Kind, Entity, Property };
  Kind kind = Kind::Root;
  std::string name;                                      // Kind: the kind name
  DatastoreKey key;                                      // Entity
  std::shared_ptr<const DatastoreProperties> properties; // Entity
  PropertyValue property;                                // Property
};

using DatastoreNode = LazyNode<NodeValue>;

}  // namespace nilvo
