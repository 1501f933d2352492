#pragma once

// Hints about how large blocks of memory will be used, and what small ones cost;
// the memory budget of one reading of a document.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <optional>
#include <string>
#include <string_view>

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
void release_free_heap(std::size_t floor = release_heap_floor) noexcept;
// The bytes the allocator holds free between the blocks in use; none where it
// cannot say (elsewhere than glibc). Walks its free lists.
std::optional<std::size_t> free_heap_bytes() noexcept;
// The floor after a document's import, whose events are about twice its text:
// a reading of some 10 MB or more frees this much there.
inline constexpr std::size_t after_import_heap_floor = std::size_t{16} << 20;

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

// ---------------------------------------------------------------- the memory budget

// The most bytes one reading of a document holds at once, counted on its
// thread while a `MemoryBudget` is open: what the reading's builders charge
// as they make it (the markup library's nodes and texts, the HTML parser's
// arena and the tree replayed from it, a member inflated from a package, an
// importer's input and indexes). What is not charged (the allocator's own
// overhead, the process itself) comes on top.
inline constexpr std::uint64_t default_document_memory = std::uint64_t{2} << 30;

// The budget a reading opened on this thread without one takes: the default,
// or what the innermost `DocumentMemorySetting` open on this thread says.
std::uint64_t document_memory_bound() noexcept;

// The setting of a caller (an open option), for the readings it starts on
// this thread while it lives.
class DocumentMemorySetting {
 public:
  explicit DocumentMemorySetting(std::uint64_t bytes) noexcept;
  ~DocumentMemorySetting();
  DocumentMemorySetting(const DocumentMemorySetting&) = delete;
  DocumentMemorySetting& operator=(const DocumentMemorySetting&) = delete;

 private:
  std::uint64_t previous_;
};

// The tally of the reading open on this thread (none: nothing is counted).
struct MemoryCount {
  std::int64_t held = 0;
  std::int64_t peak = 0;
  std::uint64_t bound = default_document_memory;
  bool refused = false;  // something was refused past the bound
};
// Adds `bytes` (which may be negative) to the reading open on this thread.
void charge_memory(std::int64_t bytes) noexcept;

// A charge of bytes held beside the tree (an importer's index of lines, say)
// for as long as this lives; a move hands it over.
class MemoryCharge {
 public:
  MemoryCharge() noexcept = default;
  explicit MemoryCharge(std::uint64_t bytes) noexcept
      : bytes_(static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX))) {
    charge_memory(bytes_);
  }
  MemoryCharge(MemoryCharge&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
  MemoryCharge(const MemoryCharge&) = delete;
  MemoryCharge& operator=(const MemoryCharge&) = delete;
  MemoryCharge& operator=(MemoryCharge&& other) noexcept {
    if (this != &other) {
      charge_memory(-bytes_);
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  ~MemoryCharge() { charge_memory(-bytes_); }
  // What is held now, after it grew or shrank.
  void settle(std::uint64_t bytes) noexcept {
    const auto now = static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX));
    charge_memory(now - bytes_);
    bytes_ = now;
  }

 private:
  std::int64_t bytes_ = 0;
};

// One reading on this thread: what it holds is counted from `held` (the bytes
// of a tree it goes on from, which are taken off as they go) against `bound`.
// A budget opened while another is open adds nothing: the outer one counts.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bound = document_memory_bound(), std::uint64_t held = 0) noexcept;
  ~MemoryBudget();
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;
  // What the reading holds now, and the most it has held (a budget opened
  // inside another: its `held`).
  std::int64_t held() const noexcept { return count_.held; }
  std::int64_t peak() const noexcept { return count_.peak; }

 private:
  MemoryCount count_;
  bool outermost_ = false;
};

// The bound of the reading open on this thread once it holds more than it, or
// would with `more` bytes it is about to take; none when it fits or none is open.
// Answering a bound marks the reading refused.
std::optional<std::uint64_t> memory_budget_passed(std::uint64_t more = 0) noexcept;
// What the reading open on this thread may still take before it passes its
// bound (nothing once it has); none when none is open. A reader that makes a
// block of unknown size (a stream it inflates) makes no more than this.
std::optional<std::uint64_t> memory_budget_room() noexcept;
// The bound of the reading open on this thread once a step of it was refused
// past it (a caller that hears only that a reader gave nothing can say why).
std::optional<std::uint64_t> memory_budget_refused() noexcept;

// "the document needs more than {bound} bytes of memory"
std::string document_memory_message(std::uint64_t bound);
// Whether `text` is that message alone, naming no document yet (a run's node
// sets over the document it queries, say), for a caller that knows it to name.
bool is_document_memory_message(std::string_view text) noexcept;

// An allocation the system refused before the budget was passed (an
// address-space limit, a full machine), where a reading is entered and its
// refusal names what it read: gives back the free pages the unwound reading
// left with the allocator (`release_free_heap`), so the next reading has them,
// and answers "the document needs more memory than the system gives".
std::string system_memory_refusal();

}  // namespace nilvo
