#include "nilvo-mount/src/tree/retag.hpp"

#include "nilvo-engine/src/exec/run/context.hpp"

#include <string>

namespace nilvo {

NodeId mount_root_id(const Mount& mount, std::size_t index) {
  const NodeId inner = mount.source->root();
  return mount_tag(index) | (inner < mount_root_alias ? inner : mount_root_alias);
}

std::optional<NodeId> Retag::operator()(NodeId inner) {
  // One compare covers both reserved cases on the common path.
  if (inner < mount_root_alias) return tag_ | inner;
  // A root that does not fit goes out as the alias, which routes back to it.
  if (inner == mount_->source->root()) return tag_ | mount_root_alias;
  if (!reported_) {
    reported_ = true;
    record_source_error("mount: node id " + std::to_string(inner) + " of mount '" + mount_->name +
                        "' does not fit in 56 bits");
  }
  return std::nullopt;
}

void Retag::ids(std::vector<NodeId>& items) {
  list(items, [](NodeId& id) -> NodeId& { return id; });
}

}  // namespace nilvo
