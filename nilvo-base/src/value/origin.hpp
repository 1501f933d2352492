#pragma once

// Where a node came from, as every source answers it.

#include "nilvo-time/src/temporal/temporal.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

// Absent and empty texts are different states: an outer layer fills only what is absent.
struct OriginRecord {
  std::optional<std::string> source;  // for a file, its path
  std::optional<std::string> path;    // the node's place inside the source ("/" for a file's own node)
  std::optional<std::string> dpid;    // the data point identifier; written after "#"
  std::optional<Instant> instant;     // for a file, its modification time
  // Travels with the instant and is merged with it; 255 when there is no instant.
  std::uint8_t instant_from = 255;

  friend bool operator==(const OriginRecord&, const OriginRecord&) = default;
};

// The answer of a source's `origins`: its records and how many more it left out.
struct OriginList {
  std::vector<OriginRecord> records;
  std::uint32_t elided = 0;

  friend bool operator==(const OriginList&, const OriginList&) = default;
};

// No source, no dpid and no instant; the path alone does not make an origin.
bool is_empty_origin(const OriginRecord& record);

}  // namespace nilvo
