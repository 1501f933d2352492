#pragma once

// Whether a query's result items are values or nodes, read from the query
// as written.

#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// True when any branch projects; then each stage in order: "group" and
// "window" save the flag and set it, "ungroup" restores the saved one (false
// with none saved), a nav stage sets it to whether it projects, and while it
// is false push, select, filter and the keyed aggregates keep it false while
// every other stage makes it true.
bool result_is_values(const Query& query);

}  // namespace nilvo
