/*
 * Adapts archive, file-system and object-store containers to the composing source: overloads
 * chosen by container type give a node's path as shown, and for archives also a member's bytes and
 * size.
 */
#include "nilvo-compose/src/compose/compose.hpp"

#include "nilvo-archive/src/adapter/adapter.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-fs/src/node/node.hpp"
#include "nilvo-objstore/src/tree/tree.hpp"

namespace nilvo {

std::string compose_container_path(const ArchiveAdapter& container, NodeId node) {
  return archive_node_path(container, node);
}

std::optional<std::string> compose_member_bytes(const ArchiveAdapter& container, NodeId node) {
  const ArchiveNode* at = container.node_at(node);
  // Folders and unknown ids have no bytes, which differs from an empty file.
  if (at == nullptr || !at->is_file) return std::nullopt;
  return container.read_member_bytes(at->slot);
}

std::optional<std::uint64_t> compose_member_size(const ArchiveAdapter& container, NodeId node) {
  const ArchiveNode* at = container.node_at(node);
  if (at == nullptr || !at->is_file) return std::nullopt;
  return at->size;
}

// For display only: malformed UTF-8 is replaced, so the result may no longer name the file on
// disk.
std::string compose_container_path(const FsAdapter& container, NodeId node) {
  return decode_utf8_replacing(fs_node_path(container, node));
}

std::string compose_container_path(const ObjstoreAdapter& container, NodeId node) {
  return objstore_relative_key(container, node);
}

std::shared_ptr<ComposeAdapter<FsAdapter>> compose_fs_tree(std::shared_ptr<const FsAdapter> tree) {
  auto composed = std::make_shared<ComposeAdapter<FsAdapter>>(std::move(tree));
  // Hands out the undecoded path, which still opens the file; an empty path counts as no file.
  composed->set_file_path([](const FsAdapter& container, NodeId node) -> std::optional<std::string> {
    std::string path = fs_node_path(container, node);
    if (path.empty()) return std::nullopt;
    return path;
  });
  return composed;
}

}  // namespace nilvo
