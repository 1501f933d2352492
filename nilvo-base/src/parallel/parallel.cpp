// A task queue over a few threads: an atomic count hands out the tasks in order.

#include "nilvo-base/src/parallel/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace nilvo {

std::size_t usable_processors() noexcept {
  std::size_t count = std::thread::hardware_concurrency();
#if defined(__linux__)
  // A process pinned to some processors (taskset, a container's cpuset) runs on those.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const auto allowed = static_cast<std::size_t>(CPU_COUNT(&set));
    if (allowed > 0) count = count == 0 ? allowed : std::min(count, allowed);
  }
#endif
  return std::max<std::size_t>(count, 1);
}

std::size_t workers_for(std::size_t bytes, std::size_t per_worker) noexcept {
  const std::size_t wanted = per_worker == 0 ? bytes : bytes / per_worker;
  return std::clamp<std::size_t>(wanted, 1, usable_processors());
}

namespace detail {

void run_task_queue(std::size_t tasks, std::size_t workers, void (*call)(void*, std::size_t), void* context) {
  std::atomic<std::size_t> next{0};
  std::mutex failing;
  std::exception_ptr failure;
  const auto work = [&]() noexcept {
    try {
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) call(context, i);
    } catch (...) {
      next.store(tasks, std::memory_order_relaxed);
      const std::lock_guard<std::mutex> lock(failing);
      if (!failure) failure = std::current_exception();
    }
  };
  workers = std::min(std::max<std::size_t>(workers, 1), tasks);
  std::vector<std::thread> threads;
  if (workers > 1) {
    try {
      threads.reserve(workers - 1);
      for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
    } catch (...) {
      // No more threads (or no memory for their handles): those started and this one share the rest.
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace detail

}  // namespace nilvo
