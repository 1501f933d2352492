#pragma once

// Whole files read in pieces as they yield them, directory listings in name
// order, and directory walks over
// a target from outside that never leave it: an entry
// that is a symbolic link is weighed by where it leads, and one that leads
// out of the walk's root (canonically) is not followed. The walks that use
// this list each directory once (by device and inode) and look at no more
// than `contained_walk_entry_bound` entries.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <vector>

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

// One entry of a directory listing: its name and the listing's file type
// (DT_UNKNOWN where the file system gives none).
struct DirectoryEntry {
  std::string name;
  unsigned char type = 0;
};

// The entries but "." and "..", sorted by name bytes; the error is errno.
std::expected<std::vector<DirectoryEntry>, int> read_directory_entries(const std::string& path);

// Everything the descriptor yields, to its end; a regular file's declared size
// only lets its bytes go straight into place. The error is the errno value.
std::expected<std::string, int> read_all(int fd);

// The whole file's bytes, read in pieces as it yields them (its declared
// size is not trusted); the error is the platform's.
std::expected<std::string, IoError> read_file_bytes(std::string_view path);

// The text of the error a bounded read gives for a FIFO, socket or device.
inline constexpr std::string_view not_regular_file_text = "not a regular file";

// At most `limit` + 1 bytes of a regular file (so a caller sees that it holds more than
// `limit`). The file is opened without blocking (symbolic links followed) and weighed by
// fstat before any read: anything but a regular file gives an error (code 0) with
// `not_regular_file_text`, so a planted named pipe cannot hang the reader.
std::expected<std::string, IoError> read_regular_file(std::string_view path, std::uint64_t limit);

}  // namespace nilvo
