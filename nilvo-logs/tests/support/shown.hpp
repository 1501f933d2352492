#pragma once

// An answer of a log source as the tests compare it: "none", or the value's
// kind and its display ("Int 3", "Text Hi", "Instant 2024-05-01T10:00:00Z").

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>

namespace nilvo::testing {

inline std::string shown(const std::optional<Value>& value) {
  if (!value) return "none";
  std::string text;
  switch (value->tag()) {
    case ValueTag::Null: text = "Null "; break;
    case ValueTag::Boolean: text = "Bool "; break;
    case ValueTag::Integer: text = "Int "; break;
    case ValueTag::Float: text = "Float "; break;
    case ValueTag::Text: text = "Text "; break;
    case ValueTag::Instant: text = "Instant "; break;
    default: text = "? "; break;
  }
  display_value(*value, text);
  return text;
}

}  // namespace nilvo::testing
