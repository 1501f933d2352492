// The task queue: every task once, whatever the counts of tasks and threads, and a
// task's exception thrown again in the caller.

#include "nilvo-base/src/parallel/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace nilvo {
namespace {

TEST(RunTasks, EveryTaskOnceOverAnyCountOfThreads) {
  for (const std::size_t tasks : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
    for (const std::size_t workers : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
      std::vector<std::atomic<int>> runs(tasks);
      run_tasks(tasks, workers, [&](std::size_t i) { runs[i].fetch_add(1); });
      for (std::size_t i = 0; i < tasks; ++i) ASSERT_EQ(runs[i].load(), 1) << tasks << " tasks, " << workers << " workers";
    }
  }
  EXPECT_GE(usable_processors(), 1u);
  EXPECT_EQ(workers_for(10, 100), 1u);
  EXPECT_LE(workers_for(std::size_t{1} << 40, 1), usable_processors());
}

TEST(RunTasks, ATasksExceptionReachesTheCaller) {
  std::atomic<int> ran{0};
  EXPECT_THROW(run_tasks(500, 4,
                         [&](std::size_t i) {
                           ran.fetch_add(1);
                           if (i == 3) throw std::runtime_error("task 3");
                         }),
               std::runtime_error);
  // The tasks taken before it ran all the same.
  EXPECT_GE(ran.load(), 4);
}

}  // namespace
}  // namespace nilvo
