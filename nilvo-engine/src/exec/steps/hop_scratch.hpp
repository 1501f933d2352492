#pragma once

// Candidate lists lent per thread. A hop runs once per frontier path, so its
// lists are taken from a small per-thread pool and handed back with their
// storage instead of being allocated afresh. Hops nest (a predicate walks a
// path of its own), so every hop takes a list of its own from the pool.

#include <cstddef>
#include <utility>
#include <vector>

namespace nilvo {

template <class T>
class ScratchList {
 public:
  ScratchList() {
    std::vector<std::vector<T>>& pool = free_lists();
    if (!pool.empty()) {
      list_ = std::move(pool.back());
      pool.pop_back();
    }
  }
  ~ScratchList() {
    // A list grown by one huge hop is not kept: it would pin its memory for the thread's life.
    std::vector<std::vector<T>>& pool = free_lists();
    if (list_.capacity() > kept_capacity || pool.size() >= kept_lists) return;
    list_.clear();
    pool.push_back(std::move(list_));
  }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  std::vector<T>& get() noexcept { return list_; }

 private:
  static constexpr std::size_t kept_capacity = 1 << 16;
  static constexpr std::size_t kept_lists = 16;

  static std::vector<std::vector<T>>& free_lists() {
    thread_local std::vector<std::vector<T>> pool;
    return pool;
  }

  std::vector<T> list_;
};

}  // namespace nilvo
