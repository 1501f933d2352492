#pragma once

// The content hash that stands for a long list in register keys: SipHash-1-3
// under the key (0, 0) over each element's display text followed by the byte
// 0xFF. Elements that display alike hash alike (1 and "1"). A register key asks
// it about the same list again and again, so the hash of the list last asked
// about is kept (one entry per thread, keyed by the list's allocation).

#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>

namespace nilvo {

std::uint64_t list_content_hash(const ListHandle& list);

// Lists shorter than this are keyed by their display text instead.
inline constexpr std::size_t content_hash_threshold = 16;

// How many hashes this thread has computed rather than reused (for tests).
std::uint64_t content_hash_compute_count() noexcept;

}  // namespace nilvo
