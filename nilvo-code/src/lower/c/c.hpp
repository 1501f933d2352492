#pragma once

// The C lowering: which syntax nodes of the C grammar become code nodes
// (functions, struct/union/enum definitions, typedefs, fields, macros,
// includes, calls, conditionals, loops) and with which fields. Names are
// found by following declarators (pointer, parenthesised, function, array)
// without recursion and within a bound; documentation is any run of
// comments directly above a declaration.

#include "nilvo-code/src/lower/lower.hpp"

#include <cstdint>
#include <optional>

namespace nilvo {

// Declarator links followed before a name is given up.
inline constexpr std::uint64_t c_declarator_chain_limit = 256;

std::optional<LoweredFields> lower_c_node(const TreeSitterAdapter& tree, std::uint64_t node);

// The name inside the node's declarator chain; none past the bound.
std::optional<std::string> c_declarator_name(const TreeSitterAdapter& tree, std::uint64_t node);

}  // namespace nilvo
