/*
 * Finds siblings that share a reference node's name: one function searches for the next match from
 * a cursor, and the other calls it until nothing is left.
 */
#include "nilvo-engine/src/reflect/same_named_siblings.hpp"

namespace nilvo {

std::optional<NodeId> next_same_named_sibling(const ArborNameOf& name_of, std::span<const NodeId> siblings,
                                              NodeId reference, std::size_t& cursor) {
  // Looked up once and held as a view, so it must stay valid while name_of is called for the
  // siblings.
  const std::optional<std::string_view> wanted = name_of(reference);
  while (cursor < siblings.size()) {
    const NodeId sibling = siblings[cursor++];
    // optional's == already says "both absent, or both present and equal".
    if (name_of(sibling) == wanted) return sibling;
  }
  cursor = siblings.size();
  return std::nullopt;
}

std::vector<NodeId> same_named_siblings(const ArborNameOf& name_of, std::span<const NodeId> siblings,
                                        NodeId reference) {
  std::vector<NodeId> found;
  std::size_t cursor = 0;
  while (std::optional<NodeId> next = next_same_named_sibling(name_of, siblings, reference, cursor)) {
    found.push_back(*next);
  }
  return found;
}

}  // namespace nilvo
