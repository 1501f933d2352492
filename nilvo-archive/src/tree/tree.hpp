#pragma once

// The member tree of an archive and the budget one open shares among its
// archives; the byte sink every decompression writes into is nilvo-zip's.
// Node 0 is the root; a node's id is its index.
// Invariants: every node but the root is in exactly its parent's children; a
// name never holds "/"; slots go 0, 1, 2 … in the order file members are met.

#include "nilvo-archive/src/error/archive_error.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-zip/src/bytes/bytes.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

struct ArchiveNode {
  std::optional<NodeId> parent;
  bool is_file = false;
  std::uint64_t slot = 0;  // files only
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> compressed;
  std::string name;
  std::vector<NodeId> children;
};

// Exists only while an archive is listed.
struct MemberTreeBuilder {
  std::vector<ArchiveNode> nodes;
  // A normalised path's node, the one made last for it, keyed one component at
  // a time (the parent's id, then the name) so that deep paths stay linear.
  std::unordered_map<std::string, NodeId> paths;
};

// "/"-separated; empty and "." components go, ".." drops the last kept one
// (nothing when none is kept). Backslashes are ordinary characters.
std::string normalise_member_path(std::string_view path);

MemberTreeBuilder new_tree();
// Missing ancestors are made top down, in a loop.
NodeId ensure_dir(MemberTreeBuilder& builder, std::string_view path);
NodeId add_file(MemberTreeBuilder& builder, std::string_view path, std::uint64_t slot,
                std::optional<std::uint64_t> size, std::optional<std::uint64_t> compressed);

// Saturating at the largest value instead of wrapping.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept;

// The decompressed bytes one open may hold: a directory, an archive and every
// archive grafted under it share one budget. Claims are never given back; the
// refusal names the member whose bytes would pass the limit.
class DecompressionBudget {
 public:
  explicit DecompressionBudget(std::uint64_t limit) noexcept : tally_(limit) {}
  // `holds` names what the claiming reading keeps in memory, for the refusal.
  std::optional<ArchiveError> claim(std::string_view member, std::uint64_t bytes, std::string_view holds);
  std::uint64_t limit() const noexcept { return tally_.limit(); }
  std::uint64_t remaining() const noexcept { return tally_.room(); }

 private:
  OutputTally tally_;
};
using SharedDecompressionBudget = std::shared_ptr<DecompressionBudget>;

}  // namespace nilvo
