#pragma once

// Entity keys in the service's JSON form ({"path": [{"kind", "name" | "id"},
// …]}, the root ancestor first) reduced to what the tree shows and what it
// looks entities up by: the kind of the last element, the label (a lone
// element's name-or-id; else "Kind:id" of each element joined with "/"), and
// an identity text that tells a name from an id, so the name "5" and the
// id 5 share a label but never an identity. The identity is internal: never
// shown.

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>

namespace nilvo {

struct DatastoreKey {
  std::string kind;
  std::string label;
  std::string identity;
};

// The element's "name" when it is a text, else its "id" when it is a text.
std::optional<std::string> key_element_id(const Document& element);

// The key's kind, label and identity; none for a missing, empty or non-array
// path, a last element without a textual kind, or (for several elements) an
// element without a textual kind or without both name and id.
std::optional<DatastoreKey> key_path_label(const Document& key);

}  // namespace nilvo
