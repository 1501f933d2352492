#pragma once

// Vault date-times: a strict-in-shape, loose-in-width subset of ISO 8601 read as signed
// 64-bit nanoseconds since 1970-01-01T00:00:00Z. Days beyond a month's end count on into
// the next month, second 60 counts as 60 seconds, and instants outside the 64-bit range
// saturate: the sum is formed in 128-bit integers and clamped once at the end. Not the
// query language's instant parser; its grammar differs on purpose.

#include "pobrunsil/src/error/vault_error.hpp"

#include <cstdint>
#include <expected>
#include <string_view>

namespace nilvo::pobrunsil {

// DATE ["T" TIME] ["Z" | offset], DATE = Y-M-D, TIME = H:M[:S][.F], offset = ±HH[[:]MM].
std::expected<std::int64_t, VaultError> parse_timestamp_ns(std::string_view text);

}  // namespace nilvo::pobrunsil
