#pragma once

// The check made before a query runs: every shell use is permitted and every
// environment or library that a stage names is there and fits, so the run is
// refused at once with a clear message instead of failing midway.

#include "nilvo-engine/src/exec/run/settings.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <expected>

namespace nilvo {

// In this order, the first failure deciding: the shell permission; then for
// each "prefix:command" stage in walk order, the prefix as a library (asked
// once whether it is usable, then the call checked against the command's
// declaration) or else as a mounted environment. Every error is "not yet
// supported" without position. Nothing is evaluated or changed.
std::expected<void, QueryError> resolve_environments(const Query& query, const RunSettings& settings);

}  // namespace nilvo
