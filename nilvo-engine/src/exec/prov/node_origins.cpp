#include "nilvo-engine/src/exec/prov/node_origins.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/context.hpp"

#include <optional>
#include <string>

namespace nilvo {

namespace {

constexpr std::uint8_t from_node = 0;
constexpr std::uint8_t from_access = 2;
constexpr std::uint8_t from_none = 255;

}  // namespace

OriginList node_origins(const Adapter& source, NodeId node) {
  OriginList list = source.origins(node);
  // Every node reports at least where it stands.
  if (list.records.empty()) list.records.emplace_back();
  // Read after the source answered: no frame access is held across its call.
  const OriginTimes times = frame_origin_get();
  std::optional<std::string> name_path;
  for (OriginRecord& record : list.records) {
    if (!record.path) {
      if (!name_path) name_path = node_path_text(source, node);
      record.path = *name_path;
    }
    if (times.clear_origin_times) {
      if (record.instant_from != from_node && record.instant_from != from_none) {
        record.instant.reset();
        record.instant_from = from_none;
      }
    } else if (times.now && !record.instant) {
      record.instant = Instant{times.now->seconds, times.now->nanos, std::int16_t{0}};
      record.instant_from = from_access;
    }
  }
  return list;
}

}  // namespace nilvo
