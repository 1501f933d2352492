#pragma once

// The one wording for a library value met where a plain value is needed: the
// predicate, the comparison and every built-in name it alike, so users learn
// one way out of it.

#include "nilvo-base/src/value/value.hpp"

#include <string>
#include <string_view>

namespace nilvo {

// "{subject}: {kind} is a library value; '| @' exports its rows, '| %' its
// columns", {kind} the value's own kind word.
std::string library_value_refusal(std::string_view subject, const Value& library);

}  // namespace nilvo
