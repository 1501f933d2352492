#pragma once

// The copy of the incoming context that a stage reading other capsae sees
// ("@*", peer registers), with an index from anchor to positions built on the
// first lookup.

#include "nilvo-engine/src/exec/commands/capsa.hpp"

#include <cstddef>
#include <memory>
#include <span>

namespace nilvo {

struct SnapshotIndex;  // anchor -> 0-based positions, in context order

struct ContextSnapshot {
  Context capsae;

  ContextSnapshot();
  explicit ContextSnapshot(Context copied);
  ContextSnapshot(ContextSnapshot&&) noexcept;
  ContextSnapshot& operator=(ContextSnapshot&&) noexcept;
  ContextSnapshot(const ContextSnapshot&) = delete;
  ContextSnapshot& operator=(const ContextSnapshot&) = delete;
  ~ContextSnapshot();

  // Lookup state: the index once built, and whether a build is under way.
  mutable std::unique_ptr<SnapshotIndex> index;
  mutable bool building = false;
};

// A deep copy of the context (part lists stay shared).
ContextSnapshot take_context_snapshot(const Context& context);

// The 0-based positions of the capsae standing at the node, in order; empty
// when none does. The first call builds the index.
std::span<const std::size_t> capsae_at_node(const ContextSnapshot& snapshot, NodeId node);

}  // namespace nilvo
