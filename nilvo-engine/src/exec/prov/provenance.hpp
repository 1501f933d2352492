#pragma once

// Combining origin records of layered sources, and the short provenance text of a result.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace nilvo {

// Each of source, path and dpid from `first` when it has it, else from `second`; the
// instant and its companion byte travel together, from `first` when it has an instant.
OriginRecord merge_origin_records(OriginRecord first, OriginRecord second);

// "?source@time#dpid" with each part only when present; none without source, time and dpid.
std::optional<std::string> origin_suffix(const OriginRecord& record);

// "?a;b" over the distinct suffixes in first-seen order, then ";+N" for N left-out
// origins; none when no record gives a suffix, whatever `elided` says.
std::optional<std::string> origin_list_text(std::span<const OriginRecord> records, std::uint32_t elided);

}  // namespace nilvo
