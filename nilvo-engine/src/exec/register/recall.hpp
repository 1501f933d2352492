#pragma once

// Reading registers back: one register by a reference, or a view of all of
// them as a list or a record, on the value side and on the node side. Nothing
// here records an error: a reference that selects nothing reads Null and an
// empty node set.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <span>
#include <vector>

namespace nilvo {

Value recall_register_value(std::span<const Register> registers, const RecallRef& ref);

// A selected register's nodes share its part list; a view gets a new part list
// with one part per register it shows, each sharing that register's parts.
NodeSet recall_register_nodes(std::span<const Register> registers, const RecallRef& ref);

// The named view: one entry per distinct name in the order names were first
// filed, a later register of a name replacing the earlier one in place.
Fields named_register_fields(std::span<const Register> registers);
std::vector<NodePart> named_register_nodes(std::span<const Register> registers);

}  // namespace nilvo
