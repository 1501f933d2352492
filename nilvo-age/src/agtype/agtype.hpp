#pragma once

// agtype cells as the server sends them in text form: JSON, a vertex or an
// edge followed by one type suffix ("::vertex", "::edge", "::numeric" …).
// Only the last suffix is cut, and only when nothing but ASCII letters, digits
// and "_" follow it, so a "::" inside a string stays. What is left is read by
// the system's JSON reader (its nesting bound included); a cell that does not
// read gives nothing and the caller skips it. No state, no errors.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

using AgeProperties = std::vector<std::pair<std::string, Value>>;

std::optional<Document> parse_agtype(std::string_view cell);

// An unsigned number past the signed range becomes the nearest Float; an
// object the Text of its compact JSON, members in their order.
Value agtype_to_value(const Document& parsed);

// "/id" when it is an integer within 64 signed bits.
std::optional<std::int64_t> agtype_id(const Document& parsed);
// "/label" when it is a string.
std::optional<std::string> agtype_label(const Document& parsed);
// The members of "/properties" when it is an object, in their order.
AgeProperties agtype_properties(const Document& parsed);

}  // namespace nilvo
