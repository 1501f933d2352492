#pragma once

// The heap's peak over a stretch of a test, counted exactly by the address
// sanitizer's allocation hooks (every allocation of the process, the system
// libraries' included). A bound on memory is shown by these byte counts, not by
// the resident size. Without the sanitizer nothing is counted: `counting()` is
// false and a test leaves its memory check out.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own interface (its header is not always installed).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
int __sanitizer_get_ownership(const volatile void* pointer);
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace nilvo::testing {

namespace heap_peak_detail {
inline std::atomic<std::int64_t> current{0};
inline std::atomic<std::int64_t> peak{0};

inline void on_malloc(const volatile void*, std::size_t size) {
  const std::int64_t now = current.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
                           static_cast<std::int64_t>(size);
  std::int64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

#if defined(__SANITIZE_ADDRESS__)
inline void on_free(const volatile void* pointer) {
  if (pointer == nullptr) return;
  if (__sanitizer_get_ownership(pointer) == 0) return;
  current.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer)), std::memory_order_relaxed);
}

inline bool install() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
  return installed;
}
#else
inline bool install() { return false; }
#endif
}  // namespace heap_peak_detail

class HeapPeak {
 public:
  // Counting starts here: the peak is measured from the bytes held now.
  HeapPeak() : counting_(heap_peak_detail::install()) {
    start_ = heap_peak_detail::current.load();
    heap_peak_detail::peak.store(start_);
  }

  bool counting() const noexcept { return counting_; }
  // The most bytes held above the start at any moment so far.
  std::uint64_t peak() const noexcept {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, heap_peak_detail::peak.load() - start_));
  }
  // The bytes held above the start now.
  std::int64_t held() const noexcept { return heap_peak_detail::current.load() - start_; }

 private:
  bool counting_;
  std::int64_t start_ = 0;
};

}  // namespace nilvo::testing
