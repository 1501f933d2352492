#pragma once

// The one way into the built-in functions of a call: the per-capsa stream and
// every other caller go through `call_builtin`, so the library behind it can be
// swapped in one place.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <vector>

namespace nilvo {

// Runs the built-in the call names on the topic; the source serves as the
// literal and unit reader. Expression arguments arrive already replaced by
// literals. Never fails: a refusal is recorded with `record_source_error` and
// the answer is then Null, or the topic unchanged for a name without a
// handler, so the other capsae of the stage still run.
std::vector<Value> call_builtin(const Call& call, const Value& topic, const Adapter& source);

using BuiltinCaller = std::vector<Value> (*)(const Call& call, const Value& topic, const Adapter& source);

// Installs the function behind `call_builtin` and answers the one it replaced.
// For tests: process-wide and not guarded.
BuiltinCaller replace_builtin_caller(BuiltinCaller caller) noexcept;

}  // namespace nilvo
