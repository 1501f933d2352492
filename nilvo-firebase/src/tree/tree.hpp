#pragma once

// The nodes of the Firebase tree: the root (the mounted location, no label)
// and one node per member key or array index, made without being read. A
// node's `path` is its keys from the root, each one percent-encoded URL
// segment, joined with "/": the request's path and the index's key, so a key
// holding "/" is never the node of a nested path. Its content is Unfetched
// until one shallow read has succeeded, then fixed.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nilvo {

struct FirebaseContent {
  enum class Kind : std::uint8_t { Unfetched, Scalar, Children, Denied };
  Kind kind = Kind::Unfetched;
  Value scalar;                  // Scalar
  std::vector<NodeId> children;  // Children, in key (or index) order
};

struct FirebaseNode {
  std::optional<NodeId> parent;
  std::string path;  // encoded segments; empty for the root
  std::optional<std::string> label;
  FirebaseContent content;
};

// An object's keys in the order the tree lists them: keys that read as a
// signed 64-bit integer first, by value, then the others by their bytes;
// equal values keep the answer's order.
void order_firebase_keys(std::vector<std::string>& keys);

}  // namespace nilvo
