/*
 * Copies a context and answers which of the copied capsae stand at a given node. The index is
 * built from the copy on the first lookup and never refreshed, so the copy's order and anchors
 * must stay as they are afterwards.
 */
#include "nilvo-engine/src/exec/commands/snapshot.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

struct SnapshotIndex {
  std::unordered_map<NodeId, std::vector<std::size_t>, KeyedWordHash> positions;
};

// The special members are defined here because destroying the index pointer needs the complete
// SnapshotIndex, which the header only declares.
ContextSnapshot::ContextSnapshot() = default;
ContextSnapshot::ContextSnapshot(Context copied) : capsae(std::move(copied)) {}
ContextSnapshot::ContextSnapshot(ContextSnapshot&&) noexcept = default;
ContextSnapshot& ContextSnapshot::operator=(ContextSnapshot&&) noexcept = default;
ContextSnapshot::~ContextSnapshot() = default;

ContextSnapshot take_context_snapshot(const Context& context) { return ContextSnapshot(Context(context)); }

std::span<const std::size_t> capsae_at_node(const ContextSnapshot& snapshot, NodeId node) {
  if (!snapshot.index) {
    // The build reads anchors only and calls nothing that could look up again.
    if (snapshot.building) {
      std::fputs("nilvo: internal error: the context snapshot's node index was built re-entrantly\n", stderr);
      std::abort();
    }
    snapshot.building = true;
    auto built = std::make_unique<SnapshotIndex>();
    // Anchors 7, 9, 7 give 7 the positions 0 and 2, and 9 the position 1.
    for (std::size_t i = 0; i < snapshot.capsae.size(); ++i) built->positions[snapshot.capsae[i].anchor].push_back(i);
    snapshot.index = std::move(built);
    snapshot.building = false;
  }
  const auto found = snapshot.index->positions.find(node);
  if (found == snapshot.index->positions.end()) return {};
  // The span borrows the index's own vector, so it must not outlive the index.
  return found->second;
}

}  // namespace nilvo
