#pragma once

// A call written with literal arguments only, as a built-in receives it.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

inline Call call_of(std::string name, std::vector<Value> literals = {}) {
  Call call{std::move(name), {}};
  for (Value& literal : literals) call.args.push_back(CommandArg{LiteralArg{std::move(literal)}});
  return call;
}

}  // namespace nilvo::testing
