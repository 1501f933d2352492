#pragma once

// An LDAP value as a short text for comparisons: "none", "t:TEXT", "i:N", a
// List as "[…]" of its items.

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>

namespace nilvo::testing {

inline std::string shown(const std::optional<Value>& value) {
  if (!value) return "none";
  switch (value->tag()) {
    case ValueTag::Text: return "t:" + value->as_text();
    case ValueTag::Integer: return "i:" + std::to_string(value->as_int());
    case ValueTag::List: {
      std::string out = "[";
      for (const Value& item : value->as_list()) out += (out.size() > 1 ? " " : "") + shown(item);
      return out + "]";
    }
    default: return "?";
  }
}

}  // namespace nilvo::testing
