/*
 * Each guard calls a replace function in its constructor, keeps what that call returns, and passes
 * it back to the same function in its destructor. Guards of one kind may nest, but they must end
 * in reverse order of construction, as locals in a block do; otherwise an outer guard's end would
 * be overwritten by the inner one's saved value.
 */
#pragma once

// Doubles behind `call_builtin`, `call_context_builtin` and the node
// serialisers for the length of a scope.

#include "nilvo-engine/src/exec/serialize/serialize.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

namespace nilvo::testing {

class ScopedBuiltinCaller {
 public:
  explicit ScopedBuiltinCaller(BuiltinCaller caller) : saved_(replace_builtin_caller(caller)) {}
  ~ScopedBuiltinCaller() { replace_builtin_caller(saved_); }
  // A copy would restore the saved caller a second time when it ended, undoing any replacement
  // made in between.
  ScopedBuiltinCaller(const ScopedBuiltinCaller&) = delete;
  ScopedBuiltinCaller& operator=(const ScopedBuiltinCaller&) = delete;

 private:
  BuiltinCaller saved_;
};

class ScopedContextBuiltinCaller {
 public:
  explicit ScopedContextBuiltinCaller(ContextBuiltinCaller caller) : saved_(replace_context_builtin_caller(caller)) {}
  ~ScopedContextBuiltinCaller() { replace_context_builtin_caller(saved_); }
  ScopedContextBuiltinCaller(const ScopedContextBuiltinCaller&) = delete;
  ScopedContextBuiltinCaller& operator=(const ScopedContextBuiltinCaller&) = delete;

 private:
  ContextBuiltinCaller saved_;
};

class ScopedNodeSerializers {
 public:
  explicit ScopedNodeSerializers(NodeSerializers writers) : saved_(replace_node_serializers(writers)) {}
  ~ScopedNodeSerializers() { replace_node_serializers(saved_); }
  ScopedNodeSerializers(const ScopedNodeSerializers&) = delete;
  ScopedNodeSerializers& operator=(const ScopedNodeSerializers&) = delete;

 private:
  NodeSerializers saved_;
};

}  // namespace nilvo::testing
