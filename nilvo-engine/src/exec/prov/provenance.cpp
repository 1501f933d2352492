#include "nilvo-engine/src/exec/prov/provenance.hpp"
#include "nilvo-base/src/hash/hash.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace nilvo {

// A node's origins.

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
  const OriginTimes times = origin_times();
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

// Origin lists.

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

const OriginRecord* latest_origin_record(std::span<const OriginRecord> records) {
  const OriginRecord* latest = nullptr;
  for (const OriginRecord& record : records) {
    if (!record.instant) continue;
    const Instant& at = *record.instant;
    // >= so that the later of two equal instants wins.
    if (latest == nullptr || at.seconds > latest->instant->seconds ||
        (at.seconds == latest->instant->seconds && at.nanos >= latest->instant->nanos)) {
      latest = &record;
    }
  }
  return latest;
}

std::optional<Instant> latest_origin_key(std::span<const OriginRecord> records) {
  const OriginRecord* latest = latest_origin_record(records);
  if (latest == nullptr) return std::nullopt;
  return latest->instant;
}

OriginRecord merge_origin_records(OriginRecord first, OriginRecord second) {
  OriginRecord merged;
  merged.source = first.source ? std::move(first.source) : std::move(second.source);
  merged.path = first.path ? std::move(first.path) : std::move(second.path);
  merged.dpid = first.dpid ? std::move(first.dpid) : std::move(second.dpid);
  // The companion byte says how the instant was obtained, so it never parts from it.
  if (first.instant) {
    merged.instant = first.instant;
    merged.instant_from = first.instant_from;
  } else {
    merged.instant = second.instant;
    merged.instant_from = second.instant_from;
  }
  return merged;
}

// The provenance text.

std::optional<std::string> origin_suffix(const OriginRecord& record) {
  if (!record.source && !record.instant && !record.dpid) return std::nullopt;
  std::string out = "?";
  if (record.source) out += *record.source;
  if (record.instant) {
    // Provenance names the second, not the fraction.
    Instant whole = *record.instant;
    whole.nanos = 0;
    out += '@';
    out += format_instant(whole);
  }
  if (record.dpid) {
    out += '#';
    out += *record.dpid;
  }
  return out;
}

std::optional<std::string> origin_list_text(std::span<const OriginRecord> records, std::uint32_t elided) {
  std::unordered_set<std::string, KeyedTextHash, std::equal_to<>> seen;
  std::string joined;
  std::size_t collected = 0;
  for (const OriginRecord& record : records) {
    std::optional<std::string> suffix = origin_suffix(record);
    if (!suffix) continue;
    std::string_view part = *suffix;
    const std::size_t marks = part.find_first_not_of('?');
    part.remove_prefix(marks == std::string_view::npos ? part.size() : marks);
    if (!seen.emplace(part).second) continue;
    if (collected++ > 0) joined += ';';
    joined += part;
  }
  if (collected == 0) return std::nullopt;
  std::string out = "?" + joined;
  if (elided != 0) {
    out += ";+";
    out += std::to_string(elided);
  }
  return out;
}

}  // namespace nilvo
