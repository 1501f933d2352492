#include "nilvo-engine/src/exec/prov/provenance.hpp"

#include <string_view>
#include <unordered_set>
#include <utility>

namespace nilvo {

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
  std::unordered_set<std::string> seen;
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
