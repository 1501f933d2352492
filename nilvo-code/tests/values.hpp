#pragma once

// Adapter answers read back as plain values for comparison.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace nilvo::code_tests {

inline std::string text_of(const std::optional<Value>& value) {
  if (!value) return "<none>";
  return value->is(ValueTag::Text) ? value->as_text() : "<not text>";
}

inline std::optional<std::int64_t> integer_of(const std::optional<Value>& value) {
  if (!value || !value->is(ValueTag::Integer)) return std::nullopt;
  return value->as_int();
}

}  // namespace nilvo::code_tests
