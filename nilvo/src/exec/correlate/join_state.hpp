#pragma once

// The state one evaluation carries through its recursion. A run makes a fresh
// one, so no run sees another's joins or reuses its hash keys.

#include "nilvo/src/exec/run/keyed_hash.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nilvo {

struct JoinState {
  std::vector<std::uint8_t> outer_flags;
  std::vector<std::vector<std::uint64_t>> joined_results;
  // Default-made hashers draw their own keys, so each map is keyed apart.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>, KeyedWordHash> first_bindings;
  std::unordered_map<std::string, std::vector<std::uint64_t>, KeyedTextHash, std::equal_to<>> groups_cache;
};

}  // namespace nilvo
