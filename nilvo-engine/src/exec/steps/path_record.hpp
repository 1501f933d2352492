#pragma once

// A partial path of a quantified walk, and the de-duplication that keeps a
// repeated walk from multiplying equal paths.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nilvo {

struct PathRecord {
  std::vector<NodeId> visited;       // ascending, no repeats, the start included
  std::vector<Register> registers;   // in push order (sub-query captures too)
  std::vector<Mark> marks;           // in the order passed
  std::optional<PathEdge> last_edge;  // absent on a start path and after an unlabelled hop
  NodeId current = 0;
};

// A deep copy; the registers' part lists stay shared.
PathRecord copy_path_record(const PathRecord& path);

// The first path of each distinct key (visited, register names and value key
// texts, current node, last edge), in order of first occurrence, with the
// samples of its later duplicates merged in; marks are not part of the key.
std::vector<PathRecord> dedup_paths(std::vector<PathRecord> paths);

// The text under which a value takes part in path keys: its display text, or
// for a list of more than 15 elements "@list:{count}:{16 hex digits}".
std::string display_key_text(const Value& value);

// Hashes a path key that is already a keyed digest: the digest is its own hash.
struct DigestHash {
  std::size_t operator()(std::uint64_t digest) const noexcept { return static_cast<std::size_t>(digest); }
};

}  // namespace nilvo
