#pragma once

// Keys that the standard library's std::hash (GCC's, 64-bit) sends to one and the
// same value, for checking that input-keyed maps do not use it. Its hash of a
// 16-byte key mixes each 8-byte block into the state by steps that can all be
// undone, so for any first block there is a second block that lands the state
// on a chosen value.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace nilvo::testing {

inline std::vector<std::string> colliding_keys(std::size_t count) {
  constexpr std::uint64_t mul = 0xc6a4a7935bd1e995ULL;
  constexpr std::uint64_t seed = 0xc70f6907ULL;
  constexpr std::uint64_t target = 0x0123456789abcdefULL;
  std::uint64_t inverse = mul;  // Newton's iteration for the inverse modulo 2^64
  for (int i = 0; i < 6; ++i) inverse *= 2 - mul * inverse;
  auto shift_mix = [](std::uint64_t v) { return v ^ (v >> 47); };  // its own inverse
  const std::uint64_t start = seed ^ (16 * mul);
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::size_t n = 0; n < count; ++n) {
    char first[9];
    std::snprintf(first, sizeof first, "k%07zu", n % 10000000);
    std::uint64_t block1 = 0;
    std::memcpy(&block1, first, 8);
    const std::uint64_t state = (start ^ (shift_mix(block1 * mul) * mul)) * mul;
    const std::uint64_t mixed2 = state ^ (target * inverse);
    const std::uint64_t block2 = shift_mix(mixed2 * inverse) * inverse;
    std::string key(16, '\0');
    std::memcpy(key.data(), &block1, 8);
    std::memcpy(key.data() + 8, &block2, 8);
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace nilvo::testing
