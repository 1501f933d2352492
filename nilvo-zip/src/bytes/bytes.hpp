#pragma once

// The byte-level pieces every decompressing reader shares: the sink with a
// ceiling that a stream inflates into, little-endian numbers, exact reads at
// an offset of a file, and the memory the xz decoder may take.
// Invariants: a sink never holds (or counts) more than its bound; a write
// that would pass it appends nothing.

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/memory/memory.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// The memory the xz decoder may take; reaching it is an I/O error.
inline constexpr std::uint64_t xz_memory_limit = 256u << 20;

// The little-endian number of `width` bytes (at most 8) at `at`; the caller
// has checked that they lie inside `bytes`.
std::uint64_t read_le(std::string_view bytes, std::size_t at, std::size_t width) noexcept;

// Exactly `count` bytes at `offset` of the file into `out`; false on a read
// error or an end of file before them.
bool pread_exact(int fd, std::uint64_t offset, std::size_t count, std::string& out);

struct BoundedSink {
  std::string buffer;
  std::uint64_t bound = 0;
  bool exceeded = false;
  // A sink that only checks a stream keeps none of it: `written` counts the
  // bytes and `crc` (when `track_crc`) their CRC-32.
  bool keep = true;
  bool track_crc = false;
  std::uint32_t crc = 0;
  std::uint64_t written = 0;
  // What the kept bytes hold, charged to the reading open on this thread as
  // they grow: past its budget the stream stops (`over_budget` says so), even
  // where the size it declared was within it.
  MemoryCharge charge;
  bool over_budget = false;

  explicit BoundedSink(std::uint64_t limit) : bound(limit) {}
  // All of the input or nothing: past the bound, nothing is appended.
  std::expected<void, IoError> write_all(std::string_view bytes);
  // After the kept buffer grew: its room charged, false past the budget.
  bool settle_charge();
};

}  // namespace nilvo
