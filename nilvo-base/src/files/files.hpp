#pragma once

// Directory walks over a target from outside that never leave it: an entry
// that is a symbolic link is weighed by where it leads, and one that leads
// out of the walk's root (canonically) is not followed. The walks that use
// this list each directory once (by device and inode) and look at no more
// than `contained_walk_entry_bound` entries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace nilvo {

// The most entries one contained walk looks at.
inline constexpr std::uint64_t contained_walk_entry_bound = 1'000'000;

// The canonical form of a walk's root; none when it cannot be had.
std::optional<std::string> contained_walk_root(std::string_view directory);

enum class WalkEntry : std::uint8_t { missing, directory, file, other, outside };

// What the entry at `path` (below `root`, canonical) is for the walk, its
// status in `info`: a link counts as what it leads to when that lies inside
// the root, else as `outside`; a dangling link or a loop is `missing`.
WalkEntry classify_walk_entry(std::string_view root, const std::string& path, struct stat& info);

}  // namespace nilvo
