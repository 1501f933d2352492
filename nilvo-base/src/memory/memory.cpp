#include "nilvo-base/src/memory/memory.hpp"

#include <sys/mman.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace nilvo {

void advise_large_block(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  if (bytes < 2 * huge) return;
  // Only the whole huge pages inside the block; the advice is a hint, and a
  // refusal changes nothing.
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void populate_block(void* data, std::size_t bytes) noexcept {
#if defined(__linux__)
  // The advice's number, for headers older than the kernels that know it.
  constexpr int populate_write = 23;
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  // A kernel without the advice refuses it, and the pages fault in as before.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, populate_write);
#else
  (void)data;
  (void)bytes;
#endif
}

void PopulatedBlock::extend(std::size_t end) noexcept {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t upto = std::min(capacity_, std::max(end, ready_) + stretch);
  // From the start of the page the last call ended in: it stopped at a whole page.
  const std::size_t from = ready_ - std::min<std::size_t>(ready_, reinterpret_cast<std::uintptr_t>(data_ + ready_) & (page - 1));
  if (upto > from) populate_block(data_ + from, upto - from);
  ready_ = std::max(upto, end);
}

}  // namespace nilvo
