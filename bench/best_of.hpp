#pragma once

// The timing the reader benches share: the best of three runs, in seconds.

#include <algorithm>
#include <chrono>
#include <optional>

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

// The same for a call whose result the caller keeps: the result of one round
// is freed at the start of the next, outside the clock.
template <typename Make>
double best_of_three_kept(Make make) {
  double best = 1e300;
  std::optional<decltype(make())> kept;
  for (int round = 0; round < 3; ++round) {
    kept.reset();
    const auto start = std::chrono::steady_clock::now();
    auto result = make();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
    kept.emplace(std::move(result));
  }
  return best;
}

}  // namespace nilvo::bench
