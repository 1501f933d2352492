#include "nilvo-engine/src/exec/prov/origins.hpp"

#include "nilvo-engine/src/exec/prov/provenance.hpp"

#include <utility>

namespace nilvo {

OriginList origin_list(OriginRecord record) {
  OriginList list;
  if (!is_empty_origin(record)) list.records.push_back(std::move(record));
  return list;
}

OriginList layered_origin_list(OriginList inner, OriginRecord outer) {
  if (inner.records.empty()) {
    OriginList alone = origin_list(std::move(outer));
    alone.elided = inner.elided;
    return alone;
  }
  for (OriginRecord& record : inner.records) record = merge_origin_records(std::move(record), outer);
  return inner;
}

OriginRecord first_origin(std::span<const OriginRecord> records) {
  if (records.empty()) return OriginRecord{};
  return records.front();
}

std::optional<Instant> latest_origin_key(std::span<const OriginRecord> records) {
  std::optional<Instant> latest;
  for (const OriginRecord& record : records) {
    if (!record.instant) continue;
    const Instant& at = *record.instant;
    // >= so that the later of two equal instants wins.
    if (!latest || at.seconds > latest->seconds ||
        (at.seconds == latest->seconds && at.nanos >= latest->nanos)) {
      latest = at;
    }
  }
  return latest;
}

}  // namespace nilvo
