#pragma once

// The check the counting shortcut makes before it walks a path by itself.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <optional>
#include <span>
#include <vector>

namespace nilvo {

// The path's steps, borrowed, when every segment is a plain step matched by
// its name test (no label tests); none at the first mark, group, pushed
// expression or labelled step. No segments give the empty list.
std::optional<std::vector<const PlainStep*>> plain_steps_of_path(std::span<const Step> segments);

}  // namespace nilvo
