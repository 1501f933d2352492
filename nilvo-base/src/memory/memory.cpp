#include "nilvo-base/src/memory/memory.hpp"

#include <sys/mman.h>

// mallinfo2 came with glibc 2.33.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#define NILVO_GLIBC_HEAP 1
#include <malloc.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace nilvo {

namespace {

#if defined(__linux__)
// Advice over the whole `unit`-aligned stretches inside [data, data + bytes): the
// advice is a hint, and a refusal changes nothing.
void advise_inside(void* data, std::size_t bytes, std::uintptr_t unit, int advice) noexcept {
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + unit - 1) & ~(unit - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(unit - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}
#endif

std::uintptr_t page_size() noexcept {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

void advise_large_block(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  if (bytes >= 2 * huge) advise_inside(data, bytes, huge, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void release_block_tail(void* data, std::size_t used, std::size_t capacity) noexcept {
#if defined(__linux__)
  if (capacity > used) advise_inside(static_cast<char*>(data) + used, capacity - used, page_size(), MADV_DONTNEED);
#else
  (void)data;
  (void)used;
  (void)capacity;
#endif
}

void populate_block(void* data, std::size_t bytes) noexcept {
#if defined(__linux__)
  // The advice's number, for headers older than the kernels that know it; a kernel
  // without it refuses, and the pages fault in as before.
  constexpr int populate_write = 23;
  advise_inside(data, bytes, page_size(), populate_write);
#else
  (void)data;
  (void)bytes;
#endif
}

void PopulatedBlock::extend(std::size_t end) noexcept {
  const std::size_t upto = std::min(capacity_, std::max(end, ready_) + stretch);
  // From the start of the page the last call ended in: it stopped at a whole page.
  const std::size_t from =
      ready_ - std::min<std::size_t>(ready_, reinterpret_cast<std::uintptr_t>(data_ + ready_) & (page_size() - 1));
  if (upto > from) populate_block(data_ + from, upto - from);
  ready_ = std::max(upto, end);
}

void release_free_heap() noexcept {
#if defined(NILVO_GLIBC_HEAP)
  if (::mallinfo2().fordblks >= release_heap_floor) ::malloc_trim(0);
#endif
}

}  // namespace nilvo
