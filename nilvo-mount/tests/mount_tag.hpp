#pragma once

// The id bits the mount tree puts on the nodes of its i-th mount, written out
// here so that the tests check the tree's tagging rather than reuse it.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstddef>

namespace nilvo::testing {

constexpr NodeId tag(std::size_t i) { return static_cast<NodeId>(i + 1) << 56; }

}  // namespace nilvo::testing
