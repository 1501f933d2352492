#pragma once

// A double behind `call_builtin` for the length of a scope.

#include "nilvo-engine/src/stdlib/stdlib.hpp"

namespace nilvo::testing {

class ScopedBuiltinCaller {
 public:
  explicit ScopedBuiltinCaller(BuiltinCaller caller) : saved_(replace_builtin_caller(caller)) {}
  ~ScopedBuiltinCaller() { replace_builtin_caller(saved_); }
  ScopedBuiltinCaller(const ScopedBuiltinCaller&) = delete;
  ScopedBuiltinCaller& operator=(const ScopedBuiltinCaller&) = delete;

 private:
  BuiltinCaller saved_;
};

}  // namespace nilvo::testing
