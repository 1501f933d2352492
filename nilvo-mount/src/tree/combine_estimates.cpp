/*
 * Folds two step estimates into one, field by field, so a longer series can be summed by feeding
 * each result back in. The overflow helpers hold a sum at its type's maximum, because a wrapped
 * sum would make a huge step look cheap.
 */
#include "nilvo-mount/src/tree/combine_estimates.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace nilvo {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  std::uint32_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint32_t>::max() : sum;
}

CountRange add_ranges(const CountRange& a, const CountRange& b) {
  return CountRange{saturating_add(a.low, b.low), saturating_add(a.high, b.high)};
}

}  // namespace

StepEstimate combine_estimates(const StepEstimate& a, const StepEstimate& b) {
  StepEstimate out;
  if (a.bytes && b.bytes) {
    out.bytes = add_ranges(*a.bytes, *b.bytes);
  } else {
    // When neither side has a range the result has none either, so unknown stays distinct from
    // zero.
    out.bytes = a.bytes ? a.bytes : b.bytes;
  }
  if (a.requests && b.requests) {
    out.requests = saturating_add(*a.requests, *b.requests);
  } else {
    out.requests = a.requests ? a.requests : b.requests;
  }
  out.nodes = add_ranges(a.nodes, b.nodes);
  out.cost = std::max(a.cost, b.cost);
  out.exactness = std::min(a.exactness, b.exactness);
  return out;
}

}  // namespace nilvo
