#pragma once

// Work fanned out over a few threads: a bounded count of them, the calling thread
// among them, every task run exactly once whether or not threads could be had.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace nilvo {

// The threads this process may run at once: the processors it is allowed on, at
// least one.
std::size_t usable_processors() noexcept;

// Makes this thread's room for the thread-local data of every library loaded
// so far, while memory is at hand. The C library makes a library's room at its
// first use on each thread, and ends the process if memory is spent by then
// (the first exception a reading throws as its budget runs out uses the C++
// runtime's). False when the room cannot be had: the thread must not run
// anything of ours. Cheap once made on a thread.
bool make_thread_storage() noexcept;

// How many threads share `bytes` of work, each taking `per_worker` bytes at the
// least: between one and `usable_processors()`.
std::size_t workers_for(std::size_t bytes, std::size_t per_worker) noexcept;

// Runs `task(i)` for every i below `tasks` over at most `workers` threads (the
// caller's included), each taking the next task not yet taken, and returns when
// all are done. A thread that cannot be started leaves its share to the others,
// so the tasks run even on one thread. What a task throws (memory running out)
// stops the tasks not yet taken and is thrown again in the caller, after every
// thread has ended.
template <typename Task>
void run_tasks(std::size_t tasks, std::size_t workers, Task&& task);

namespace detail {
void run_task_queue(std::size_t tasks, std::size_t workers, void (*call)(void*, std::size_t), void* context);
}  // namespace detail

template <typename Task>
void run_tasks(std::size_t tasks, std::size_t workers, Task&& task) {
  using Held = std::remove_reference_t<Task>;
  detail::run_task_queue(
      tasks, workers, [](void* context, std::size_t i) { (*static_cast<Held*>(context))(i); },
      const_cast<void*>(static_cast<const void*>(&task)));
}

}  // namespace nilvo
