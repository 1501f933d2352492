// A task queue over a few threads: an atomic count hands out the tasks in order.

#include "nilvo-base/src/parallel/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdlib>
#endif

#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__aarch64__))
#include <link.h>

#include <cstdlib>
#define NILVO_THREAD_STORAGE 1
// The C library's entry for a library's thread-local block, as compiled code calls it.
extern "C" void* __tls_get_addr(void* index);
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

#if defined(NILVO_THREAD_STORAGE)
namespace {

struct TlsIndex {
  unsigned long module;
  unsigned long offset;
};

struct Unmade {
  static constexpr std::size_t most = 256;
  std::size_t count = 0;
  unsigned long module[most];
  std::size_t bytes[most];
};

int note_unmade(dl_phdr_info* info, std::size_t size, void* context) noexcept {
  auto& unmade = *static_cast<Unmade*>(context);
  if (size < offsetof(dl_phdr_info, dlpi_tls_data) + sizeof info->dlpi_tls_data) return 1;
  if (info->dlpi_tls_modid == 0 || info->dlpi_tls_data != nullptr || unmade.count == Unmade::most) return 0;
  std::size_t bytes = 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type == PT_TLS) bytes = info->dlpi_phdr[i].p_memsz + info->dlpi_phdr[i].p_align;
  }
  unmade.module[unmade.count] = info->dlpi_tls_modid;
  unmade.bytes[unmade.count] = bytes;
  ++unmade.count;
  return 0;
}

int count_loads(dl_phdr_info* info, std::size_t size, void* context) noexcept {
  if (size >= offsetof(dl_phdr_info, dlpi_adds) + sizeof info->dlpi_adds) {
    *static_cast<unsigned long long*>(context) = info->dlpi_adds;
  }
  return 1;
}

}  // namespace
#endif

bool make_thread_storage() noexcept {
#if defined(NILVO_THREAD_STORAGE)
  // Our own block is made first: these live in it.
  static thread_local unsigned long long made_at = 0;
  unsigned long long loads = 0;
  ::dl_iterate_phdr(&count_loads, &loads);
  if (loads == made_at) return true;
  Unmade unmade;
  // Noted first and made after: the walk holds the loader's lock.
  ::dl_iterate_phdr(&note_unmade, &unmade);
  for (std::size_t i = 0; i < unmade.count; ++i) {
    // The loader ends the process where its own allocation fails; ours only says no.
    void* trial = std::malloc(unmade.bytes[i] + 64);
    if (trial == nullptr) return false;
    std::free(trial);
    TlsIndex index{unmade.module[i], 0};
    __tls_get_addr(&index);
  }
  made_at = loads;
#endif
  return true;
}

std::size_t workers_for(std::size_t bytes, std::size_t per_worker) noexcept {
  const std::size_t wanted = per_worker == 0 ? bytes : bytes / per_worker;
  return std::clamp<std::size_t>(wanted, 1, usable_processors());
}

namespace {

// Each thread that allocates takes an allocator arena of its own, 64 MiB of
// address space reserved apiece and kept for the life of the process: over a
// dozen workers that is near a gigabyte a reading never holds, refused under
// a capped address space. Two arenas (the first and one the workers share)
// cost the readings nothing measurable. A limit the environment sets stands.
void share_allocator_arenas() noexcept {
#if defined(__GLIBC__)
  static const bool shared = [] {
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr) ::mallopt(M_ARENA_MAX, 2);
    return true;
  }();
  (void)shared;
#endif
}

}  // namespace

namespace detail {

void run_task_queue(std::size_t tasks, std::size_t workers, void (*call)(void*, std::size_t), void* context) {
  std::atomic<std::size_t> next{0};
  std::mutex failing;
  std::exception_ptr failure;
  const auto work = [&](bool started) noexcept {
    // A thread without room for its thread-local data leaves its share to the others.
    if (started && !make_thread_storage()) return;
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
    share_allocator_arenas();
    try {
      threads.reserve(workers - 1);
      for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work, true);
    } catch (...) {
      // No more threads (or no memory for their handles): those started and this one share the rest.
    }
  }
  work(false);
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace detail

}  // namespace nilvo
