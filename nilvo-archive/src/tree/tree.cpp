/*
 * Grows an archive's member tree in a flat vector, where nodes refer to each other by index. Paths
 * are normalised first, then walked one component at a time through a map from parent and name to
 * node, creating the folders that are missing. new_tree has to come first, because the walk starts
 * at node 0. Beside the tree stand the shared decompression budget and an addition that does not
 * wrap.
 */
#include "nilvo-archive/src/tree/tree.hpp"

#include "nilvo-base/src/target/target.hpp"

#include <limits>

namespace nilvo {

// Relies on normalize_path_text putting a "/" in front, which is cut off here. An empty result
// stands for the root.
std::string normalise_member_path(std::string_view path) {
  // The lexical path clean-up of targets, without its leading "/".
  return normalize_path_text(path, "").substr(1);
}

MemberTreeBuilder new_tree() {
  MemberTreeBuilder builder;
  builder.nodes.push_back(ArchiveNode{});
  return builder;
}

namespace {

// The push may move the whole vector, so the parent is reached by index afterwards; a reference
// taken before it would dangle.
NodeId append_node(MemberTreeBuilder& builder, NodeId parent, ArchiveNode node) {
  const NodeId id = builder.nodes.size();
  node.parent = parent;
  builder.nodes.push_back(std::move(node));
  builder.nodes[static_cast<std::size_t>(parent)].children.push_back(id);
  return id;
}

// The parent's id goes in as raw bytes of fixed width, so no separator is needed and equal names
// under different parents get different keys.
std::string component_key(NodeId parent, std::string_view name) {
  std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
  key += name;
  return key;
}

// `path` is normalised already: each component finds its node in one probe,
// and the missing ones are made top down, in a loop.
NodeId ensure_normalised_dir(MemberTreeBuilder& builder, std::string_view path) {
  // In a new tree "a/b" probes (0, "a") and makes node 1, then probes (1, "b") and makes node 2.
  // An empty path skips the loop and gives the root.
  NodeId at = 0;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view name = path.substr(start, slash - start);
    std::string key = component_key(at, name);
    if (auto found = builder.paths.find(key); found != builder.paths.end()) {
      // The node found may be a file; it then takes children and stays a file.
      at = found->second;
    } else {
      ArchiveNode node;
      node.name = std::string(name);
      at = append_node(builder, at, std::move(node));
      builder.paths.emplace(std::move(key), at);
    }
    start = slash + 1;
  }
  return at;
}

}  // namespace

NodeId ensure_dir(MemberTreeBuilder& builder, std::string_view path) {
  return ensure_normalised_dir(builder, normalise_member_path(path));
}

// Returns the node that now holds the file: a folder of that name turned into one, or a new node.
NodeId add_file(MemberTreeBuilder& builder, std::string_view path, std::uint64_t slot,
                std::optional<std::uint64_t> size, std::optional<std::uint64_t> compressed) {
  std::string normal = normalise_member_path(path);
  const std::size_t slash = normal.rfind('/');
  const NodeId parent =
      slash == std::string::npos ? 0 : ensure_normalised_dir(builder, std::string_view(normal).substr(0, slash));
  std::string name = slash == std::string::npos ? normal : normal.substr(slash + 1);
  // A file and a folder of one name ("log.md" and "log.md/inner.md", as
  // appending to a tar makes) are one node holding both.
  if (auto found = builder.paths.find(component_key(parent, name)); found != builder.paths.end()) {
    ArchiveNode& existing = builder.nodes[static_cast<std::size_t>(found->second)];
    if (!existing.is_file) {
      existing.is_file = true;
      existing.slot = slot;
      existing.size = size;
      existing.compressed = compressed;
      return found->second;
    }
  }
  ArchiveNode node;
  node.is_file = true;
  node.slot = slot;
  node.size = size;
  node.compressed = compressed;
  node.name = std::move(name);
  const NodeId id = append_node(builder, parent, std::move(node));
  // When a file of this path exists already, both nodes stay among the parent's children and the
  // map moves to the newer. The name is read back from the node because it was moved into it.
  builder.paths[component_key(parent, builder.nodes.back().name)] = id;
  return id;
}

std::optional<ArchiveError> DecompressionBudget::claim(std::string_view member, std::uint64_t bytes,
                                                      std::string_view holds) {
  // An empty result means the claim was granted.
  if (!tally_.claim(bytes)) return ArchiveError::too_large(std::string(member), tally_.limit(), holds);
  return std::nullopt;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  // Comparing with top - b avoids the overflow itself: for a = top - 1 and b = 2, a exceeds top -
  // 2 and the result is top.
  return a > top - b ? top : a + b;
}

}  // namespace nilvo
