#pragma once

// The timing the reader benches share: the best of three runs, in seconds.

#include <algorithm>
#include <chrono>

namespace nilvo::bench {

template <typename Read>
double best_of_three(Read read) {
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    read();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace nilvo::bench
