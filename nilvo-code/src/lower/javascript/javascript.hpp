#pragma once

// The JavaScript lowering: which syntax nodes of the JavaScript grammar
// become code nodes (functions, methods, classes, fields, calls and `new`,
// conditionals, loops, imports) and with which fields. Anonymous functions
// and classes take the name they are bound to; only "/**" comments document.

#include "nilvo-code/src/lower/lower.hpp"

#include <cstdint>
#include <optional>

namespace nilvo {

std::optional<LoweredFields> lower_javascript_node(const TreeSitterAdapter& tree, std::uint64_t node);

}  // namespace nilvo
