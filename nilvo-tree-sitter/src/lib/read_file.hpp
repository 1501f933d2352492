#pragma once

// A whole regular file read into memory, refused past a byte limit: the size
// is taken from the opened file and the read stops one byte past the limit,
// so a file that grows meanwhile is caught too.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// The bytes, or the system's error number (EFBIG past the limit, EISDIR for
// a directory).
std::expected<std::string, int> read_whole_file(std::string_view path, std::uint64_t limit);

}  // namespace nilvo
