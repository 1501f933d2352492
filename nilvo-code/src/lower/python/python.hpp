#pragma once

// The Python lowering: which syntax nodes of the Python grammar become code
// nodes (calls, lambdas, conditionals, loops, imports, classes, functions)
// and with which fields. Definitions are documented by their docstring,
// cleaned line by line, never evaluated.

#include "nilvo-code/src/lower/lower.hpp"

#include <cstdint>
#include <optional>

namespace nilvo {

std::optional<LoweredFields> lower_python_node(const TreeSitterAdapter& tree, std::uint64_t node);

// The docstring of a class or function definition: the first statement of
// its body when that is a bare string, prefixes and quotes stripped.
std::optional<std::string> python_docstring(const TreeSitterAdapter& tree, std::uint64_t definition);

}  // namespace nilvo
