#pragma once

// A library value as the sqlite library hands one out: operands and
// comparisons cannot read it and must say so.

#include "nilvo-base/src/value/value.hpp"

#include <string>

namespace nilvo::testing {

class SqliteHandle final : public LibraryValue {
 public:
  std::string kind() const override { return "sqlite"; }
  std::string text() const override { return "a database"; }
};

}  // namespace nilvo::testing
