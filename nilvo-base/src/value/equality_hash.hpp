#pragma once

// A keyed hash of values that agrees with `values_equal`: equal values hash
// alike (0.0 and -0.0 among them), so a map keyed by values finds the first of
// several equal ones in one lookup. Lists, records and tables feed their size
// and one level of their items, so hashing costs no more than the value's top
// level.

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>

namespace nilvo {

struct ValueEqualityHash {
  HashKeys keys = fresh_hash_keys();

  std::size_t operator()(const Value& value) const noexcept;
};

struct ValueEquality {
  bool operator()(const Value& a, const Value& b) const { return values_equal(a, b); }
};

}  // namespace nilvo
