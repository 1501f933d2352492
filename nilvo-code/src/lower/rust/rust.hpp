#pragma once

// The Rust lowering: which syntax nodes of the Rust grammar become code
// nodes (functions, types, modules, impl blocks, constants, fields,
// closures, calls and macro invocations, conditionals, loops, uses) and with
// which fields. An impl block is named after its type, generics dropped, so
// a call 'Stack::new' narrows to the methods under it; outer doc comments
// ("///", "/**") document across attributes.

#include "nilvo-code/src/lower/lower.hpp"

#include <cstdint>
#include <optional>

namespace nilvo {

std::optional<LoweredFields> lower_rust_node(const TreeSitterAdapter& tree, std::uint64_t node);

}  // namespace nilvo
