#pragma once

// A table's key schema as DescribeTable gives it: the "HASH" element's name
// (empty when none) and the "RANGE" element's (none when none); a later
// element of a type replaces an earlier one.

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>

namespace nilvo {

struct KeyNames {
  std::string partition;
  std::optional<std::string> sort;
};

KeyNames key_names_of(const Document& description);

}  // namespace nilvo
