#include "nilvo-compose/src/compose/compose.hpp"

#include "nilvo-fs/src/node/node.hpp"

namespace nilvo {

OriginRecord ComposeTraits<FsAdapter>::host_origin_record(const FsAdapter& container, NodeId host) {
  OriginRecord record = container.origin(host);
  // The time is the file's, not one the document gave its node.
  if (record.instant) record.instant_from = 1;
  return record;
}

std::span<const std::string_view> ComposeTraits<FsAdapter>::metadata_names(const FsAdapter& container, NodeId node) {
  return container.metadata_names(node);
}

}  // namespace nilvo
