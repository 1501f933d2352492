/*
 * Advises the kernel about the pages of large blocks, and keeps a per-thread account of what one
 * document reading holds. The paging helpers narrow a range to whole aligned units before
 * `madvise`, and do nothing off Linux. The account belongs to the thread's outermost
 * `MemoryBudget`: charges move it, a check against its bound may mark it refused, and that mark
 * stays readable until the budget ends.
 */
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
  // The start rounds up and the end down, so bytes sharing an edge page with the range are
  // untouched, which matters when the advice discards pages. With a unit of 4096, 10000 bytes at
  // address 4100 give 8192 to 12288.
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
  // Two units always hold one whole aligned unit, wherever the block starts.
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
  // With 4096-byte pages, an aligned block and `ready_` at 10000, `from` is 8192. Capping the step
  // back at `ready_` keeps `from` from wrapping when the block starts inside a page.
  const std::size_t upto = std::min(capacity_, std::max(end, ready_) + stretch);
  // From the start of the page the last call ended in: it stopped at a whole page.
  const std::size_t from =
      ready_ - std::min<std::size_t>(ready_, reinterpret_cast<std::uintptr_t>(data_ + ready_) & (page_size() - 1));
  if (upto > from) populate_block(data_ + from, upto - from);
  ready_ = std::max(upto, end);
}

std::optional<std::size_t> free_heap_bytes() noexcept {
#if defined(NILVO_GLIBC_HEAP)
  return ::mallinfo2().fordblks;
#else
  return std::nullopt;
#endif
}

void release_free_heap(std::size_t floor) noexcept {
#if defined(NILVO_GLIBC_HEAP)
  if (const auto free = free_heap_bytes(); free && *free >= floor) ::malloc_trim(0);
#else
  (void)floor;
#endif
}

namespace {

// Points into a live `MemoryBudget`, so that object must end on the thread that opened it.
thread_local MemoryCount* open_reading = nullptr;
thread_local std::uint64_t memory_setting = default_document_memory;

std::int64_t as_held(std::uint64_t bytes) noexcept {
  // Unclamped, a huge count would turn negative and read as nothing held.
  return static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX));
}

}  // namespace

std::uint64_t document_memory_bound() noexcept { return memory_setting; }

DocumentMemorySetting::DocumentMemorySetting(std::uint64_t bytes) noexcept : previous_(memory_setting) {
  memory_setting = bytes;
}

DocumentMemorySetting::~DocumentMemorySetting() { memory_setting = previous_; }

// Negative bytes give memory back; `held` may fall below zero, `peak` never drops.
void charge_memory(std::int64_t bytes) noexcept {
  if (open_reading == nullptr) return;
  open_reading->held += bytes;
  open_reading->peak = std::max(open_reading->peak, open_reading->held);
}

// A nested budget is never linked in: charges and checks stay with the outer one, and its own
// bound has no effect.
MemoryBudget::MemoryBudget(std::uint64_t bound, std::uint64_t held) noexcept
    : count_{as_held(held), 0, bound}, outermost_(open_reading == nullptr) {
  count_.peak = count_.held;
  if (outermost_) open_reading = &count_;
}

MemoryBudget::~MemoryBudget() {
  if (outermost_) open_reading = nullptr;
}

std::optional<std::uint64_t> memory_budget_passed(std::uint64_t more) noexcept {
  if (open_reading == nullptr || open_reading->held < 0) return std::nullopt;
  const auto held = static_cast<std::uint64_t>(open_reading->held);
  // Subtracting avoids overflow in `held + more`. With a bound of 100 and 70 held, 30 more fits
  // and 31 is refused.
  if (held <= open_reading->bound && more <= open_reading->bound - held) return std::nullopt;
  open_reading->refused = true;
  return open_reading->bound;
}

// None means no budget is open; zero means it is full.
std::optional<std::uint64_t> memory_budget_room() noexcept {
  if (open_reading == nullptr) return std::nullopt;
  if (open_reading->held < 0) return open_reading->bound;
  const auto held = static_cast<std::uint64_t>(open_reading->held);
  return held < open_reading->bound ? open_reading->bound - held : 0;
}

std::optional<std::uint64_t> memory_budget_refused() noexcept {
  if (open_reading == nullptr || !open_reading->refused) return std::nullopt;
  return open_reading->bound;
}

std::string document_memory_message(std::uint64_t bound) {
  return "the document needs more than " + std::to_string(bound) + " bytes of memory";
}

bool is_document_memory_message(std::string_view text) noexcept {
  constexpr std::string_view head = "the document needs more than ";
  constexpr std::string_view tail = " bytes of memory";
  // The size test demands a digit and stops the subtraction below from wrapping when head and tail
  // share their space.
  if (!text.starts_with(head) || !text.ends_with(tail) || text.size() <= head.size() + tail.size()) return false;
  const std::string_view digits = text.substr(head.size(), text.size() - head.size() - tail.size());
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string system_memory_refusal() {
  // Free heap goes back before the message needs an allocation.
  release_free_heap();
  return "the document needs more memory than the system gives";
}

}  // namespace nilvo
