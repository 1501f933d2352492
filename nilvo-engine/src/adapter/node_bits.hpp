#pragma once

// How the layers that pack structure into a NodeId share its 64 bits. Each layer
// checks the ids its inner source hands back against its own reserved bits and drops
// one that uses them, so that an id never reaches a node of another layer.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>

namespace nilvo {

// The mount tree keeps the mount index plus one in the top byte (1-254); 0 is the
// tree's own level, where only id 0 is a node, and 255 is never issued.
inline constexpr unsigned mount_byte_shift = 56;
// The bits left to each mounted source. All of them set is the mount-root alias, so a
// source may issue that id for its root only.
inline constexpr NodeId mount_inner_mask = (NodeId{1} << mount_byte_shift) - 1;
inline constexpr NodeId mount_root_alias = mount_inner_mask;

// A composing source marks grafted nodes with bit 55; its container ids keep bits
// 55-63 clear, so a composed source still fits under a mount.
inline constexpr NodeId graft_flag = NodeId{1} << 55;

// The relational sources keep their table number from bit 44 up. Mounted, a table
// number must stay below the mount byte; composed, below the graft flag as well.
inline constexpr unsigned table_number_shift = 44;
inline constexpr std::uint64_t max_mounted_table_number = 4095;   // bits 44-55
inline constexpr std::uint64_t max_composed_table_number = 2047;  // bits 44-54

// A data arbor marks its nodes with bit 63. It lives only inside a macro run and is
// never mounted, so the overlap with the mount byte never meets.
inline constexpr NodeId dataset_flag = NodeId{1} << 63;

static_assert(((max_mounted_table_number << table_number_shift) >> mount_byte_shift) == 0);
static_assert(((max_composed_table_number << table_number_shift) & ~(graft_flag - 1)) == 0);

}  // namespace nilvo
