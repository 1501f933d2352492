#pragma once

// Hints about how large blocks of memory will be used.

#include <cstddef>

namespace nilvo {

// Asks the system to back a large block with huge pages where it can (one page
// fault per 2 MiB instead of per 4 KiB as the block fills); smaller blocks and
// systems without the advice are left as they are. Call it before the block is
// written: pages already touched stay small.
void advise_large_block(void* data, std::size_t bytes) noexcept;

}  // namespace nilvo
