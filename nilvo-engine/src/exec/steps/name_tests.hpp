#pragma once

// A step's name test applied to a label, and to a node of a source.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <string_view>

namespace nilvo {

// A literal is compared byte for byte, a glob must match the whole label, a
// regular expression matches when found anywhere in it (unless the pattern
// anchors itself); both wildcards match every label.
bool name_matches_pattern(const NameTest& test, std::string_view label);

// Wildcards match without asking the source, unlabelled nodes too. A literal
// is one `name_is` call (every source answers it, most from their own index);
// a glob or a regular expression reads `name`, and an unlabelled node fails.
bool node_name_matches(const Adapter& source, NodeId node, const NameTest& test);

}  // namespace nilvo
