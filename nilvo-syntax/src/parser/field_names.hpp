#pragma once

// The duplicate-name registry of the record and group field checks.

#include "nilvo-base/src/error/error.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// Appends `name` to `names`, or refuses a name already there. `construct` is
// the call word shown in the message ("record" or "group").
std::expected<void, QueryError> add_field_name(std::string_view construct, std::vector<std::string>& names,
                                               std::string_view name);

}  // namespace nilvo
