#pragma once

// A joined expression taken apart into the query evaluated on its own and the
// conditions the correlation tests per driver item.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <vector>

namespace nilvo {

struct SplitJoin {
  Query query;
  std::vector<Predicate> conditions;  // branch order, then written order
};

// Only the final step of each branch gives conditions, and only a plain one.
// A condition is a non-positional filter that reads the item being joined
// anywhere inside it (as `refers_to_context` sees it) or a bound node ("$$N");
// every other filter stays in its step, in its order.
SplitJoin split_joined_expression(const Query& joined);

}  // namespace nilvo
