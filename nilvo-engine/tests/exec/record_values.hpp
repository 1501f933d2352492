#pragma once

// A Record value written as its (name, value) pairs, in order.

#include "nilvo-base/src/value/value.hpp"

#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

inline Value record_of(std::vector<std::pair<std::string, Value>> pairs) {
  Fields fields;
  for (auto& [name, value] : pairs) fields.push_back(Field{name, std::move(value)});
  return Value::record(std::move(fields));
}

}  // namespace nilvo::testing
