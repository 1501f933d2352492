#pragma once

// A source's estimate of what one path step yields, read by plan pricing before
// anything is read.

#include <cstdint>
#include <limits>
#include <optional>

namespace nilvo {

// The high end of a range that has no bound.
inline constexpr std::uint64_t unbounded_count = std::numeric_limits<std::uint64_t>::max();

struct CountRange {
  std::uint64_t low = 0;
  std::uint64_t high = 0;  // `unbounded_count` when there is no bound

  friend bool operator==(const CountRange&, const CountRange&) = default;
};

// Where the data lives; the order is the order of cost.
enum class CostClass : std::uint8_t { memory = 0, local = 1, remote = 2 };

// How sure the estimate is, from least to most.
enum class Exactness : std::uint8_t { guess = 0, bound = 1, exact = 2 };

struct StepEstimate {
  std::optional<CountRange> bytes;        // bytes the step may read
  std::optional<std::uint32_t> requests;  // requests the step may make
  CountRange nodes;                       // result nodes
  CostClass cost = CostClass::memory;
  Exactness exactness = Exactness::guess;

  friend bool operator==(const StepEstimate&, const StepEstimate&) = default;
};

}  // namespace nilvo
