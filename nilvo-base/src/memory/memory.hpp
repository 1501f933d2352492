#pragma once

// Hints about how large blocks of memory will be used, and what small ones cost.

#include <cstddef>

namespace nilvo {

// Asks the system to back a large block with huge pages where it can (one page
// fault per 2 MiB instead of per 4 KiB as the block fills); smaller blocks and
// systems without the advice are left as they are. Call it before the block is
// written: pages already touched stay small.
void advise_large_block(void* data, std::size_t bytes) noexcept;

// Backs the whole pages of [data, data + bytes) with memory now, in one call: a
// block about to be written costs one call instead of a fault per page. Pages
// already there stay; where the system cannot, the pages fault in as written.
void populate_block(void* data, std::size_t bytes) noexcept;

// Gives back the whole pages of a block past its first `used` bytes, up to `capacity`,
// once a reservation is known to be larger than what was written: they stop counting
// towards the resident set and read as zeros if written again. The bytes in use stay.
void release_block_tail(void* data, std::size_t used, std::size_t capacity) noexcept;

// Hands the pages the allocator holds free back to the system, after work that
// freed far more than it keeps (a document's events and tree beside the model
// made of them, the scratch blocks of threads that have finished): freed small
// blocks stay resident otherwise, scattered between the kept ones. Less than
// `release_heap_floor` free is left as it is: pages given back fault in again
// when the process next uses them, which costs a small reading more than its
// memory is worth. Walks the allocator's free lists; elsewhere than glibc it
// does nothing.
inline constexpr std::size_t release_heap_floor = std::size_t{64} << 20;
void release_free_heap() noexcept;

// What the allocator holds for a string of `size` bytes beside the string itself: nothing
// within its in-place room (15 bytes), else its bytes and end rounded up to 16, with the
// allocator's 16-byte head. Budgets that stand for memory charge it.
constexpr std::size_t string_heap_bytes(std::size_t size) noexcept {
  return size <= 15 ? 0 : ((size + 1 + 15) & ~std::size_t{15}) + 16;
}

// Fills a growing block ahead of its writer: `ensure(end)` backs the pages up to
// `end` and a stretch past it, so a writer checks one bound per piece it writes.
class PopulatedBlock {
 public:
  static constexpr std::size_t stretch = std::size_t{64} << 10;

  // `ready` bytes from `data` are already written.
  void start(char* data, std::size_t capacity, std::size_t ready = 0) noexcept {
    data_ = data;
    capacity_ = capacity;
    ready_ = ready;
  }
  const char* data() const noexcept { return data_; }
  void ensure(std::size_t end) noexcept {
    if (end > ready_) [[unlikely]]
      extend(end);
  }

 private:
  void extend(std::size_t end) noexcept;

  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t ready_ = 0;
};

}  // namespace nilvo
