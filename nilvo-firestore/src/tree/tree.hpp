#pragma once

// The nodes of the Firestore tree: the root (no label), a node per
// collection (its path), per document (its path) and per field, map entry
// and array element (a copy of its value). A node's child list is absent
// until it has been made once without failure, then fixed.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/source/google/google.hpp"
#include "nilvo-firestore/src/value/value.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nilvo {

struct FirestorePayload {
  enum class Kind : std::uint8_t { Root, Collection, Document, Field };
  Kind kind = Kind::Root;
  std::string path;      // Collection, Document
  FirestoreValue value;  // Field
};

using FirestoreNode = LazyNode<FirestorePayload>;

}  // namespace nilvo
