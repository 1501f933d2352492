#pragma once

// An answer of the IMAP source as the tests compare it: "none", "Int 3" or
// "Text Hi".

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>

namespace nilvo::testing {

inline std::string shown(const std::optional<Value>& value) {
  if (!value) return "none";
  std::string text = value->tag() == ValueTag::Integer ? "Int " : value->tag() == ValueTag::Text ? "Text " : "? ";
  display_value(*value, text);
  return text;
}

}  // namespace nilvo::testing
