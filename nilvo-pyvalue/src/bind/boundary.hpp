#pragma once

#include "nilvo-pyvalue/src/bind/ref.hpp"

#include <stdexcept>
#include <string>

namespace nilvo::py {

// A broken invariant inside the engine or the binding. Thrown only for faults;
// the boundary turns it (and any other C++ exception) into the fault exception.
class Fault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The implementation behind one Python-visible callable. It returns a new
// reference, or null with a Python exception set.
using CallImpl = PyObject* (*)(PyObject* receiver, PyObject* args, PyObject* kwargs);
using ExecImpl = int (*)(PyObject* module);

// The common entry of every module function and Document method: keeps the
// per-thread depth, applies deferred releases, and stops every C++ exception
// here so that nothing unwinds into the interpreter.
PyObject* py_trampoline(CallImpl impl, PyObject* receiver, PyObject* args, PyObject* kwargs) noexcept;

// The same boundary for the module's execution slot (0 on success, -1 on error).
int exec_trampoline(ExecImpl impl, PyObject* module) noexcept;

// The fault exception class: derived directly from BaseException, made once
// per process. Returns a borrowed reference, or null with an exception set.
PyObject* fault_exception_type() noexcept;

// How deep the current thread is inside the module (0 when outside).
int call_depth() noexcept;

// Raises and lowers the depth counter around work that is not a call
// (deallocation), applying deferred releases on entry.
class CallScope {
 public:
  CallScope() noexcept;
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

}  // namespace nilvo::py
