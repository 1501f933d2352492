#pragma once

// The binding layer on the limited Python API (abi3): owned references, the
// call boundary, argument matching and the raising of failures. Every binding
// file includes Python through this header, so the stable ABI is always in
// force. How: each Python-visible callable is a `CallImpl` reached through
// `py_trampoline`, which keeps the per-thread call depth, applies deferred
// reference releases, and stops every C++ exception (a `Fault` or any other)
// as the fault exception, derived from BaseException. Invariants: no C++
// exception unwinds into the interpreter; a reference is released inside a
// call at once and from a foreign thread at the next call; every argument
// error is a TypeError in the binding's own words; a failure reaches Python
// as the built-in class its name gives, with the message as its one argument.

#ifndef Py_LIMITED_API
#error "the binding layer is built on the limited API only"
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo::py {

// ---------------------------------------------------------------- owned references

// Gives up one reference. Inside a call it is released at once; from a thread
// that is not inside the module it waits for the next call to enter.
void release_ref(PyObject* object) noexcept;

// One owned (strong) reference, released when the holder goes.
class PyRef {
 public:
  PyRef() noexcept = default;
  // Takes over a new reference (as returned by most C API calls); null is allowed.
  static PyRef steal(PyObject* object) noexcept { return PyRef(object); }
  // Adds a reference to a borrowed object.
  static PyRef borrow(PyObject* object) noexcept {
    Py_XINCREF(object);
    return PyRef(object);
  }

  PyRef(const PyRef& other) noexcept : object_(other.object_) { Py_XINCREF(object_); }
  PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  PyRef& operator=(PyRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~PyRef() {
    if (object_ != nullptr) release_ref(object_);
  }

  PyObject* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Hands the reference to the caller (for returning to the interpreter).
  PyObject* release() noexcept { return std::exchange(object_, nullptr); }

 private:
  explicit PyRef(PyObject* object) noexcept : object_(object) {}
  PyObject* object_ = nullptr;
};

// ---------------------------------------------------------------- the call boundary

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

// ---------------------------------------------------------------- method tables

// The method-table entry of one Python-visible callable: the implementation
// behind the boundary's trampoline.
template <CallImpl Impl>
PyObject* trampoline_entry(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py_trampoline(Impl, self, args, kwargs);
}

template <CallImpl Impl>
PyMethodDef method_def(const char* name, const char* doc) {
  return PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&trampoline_entry<Impl>)),
                     METH_VARARGS | METH_KEYWORDS, doc};
}

// ---------------------------------------------------------------- arguments

// The parameter list of one Python-visible callable. Every parameter is
// positional-or-keyword; the first `required` must be supplied.
struct Signature {
  const char* full_name;  // "run()" or "Document.values()", as messages show it
  std::span<const char* const> names;
  std::size_t required;
};

// Matches a call's positional tuple and keyword dictionary against `sig`.
// `out` receives one borrowed reference per parameter, null where absent.
// On a mismatch raises TypeError with the binding's texts and returns false.
bool match_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, std::span<PyObject*> out);

// Conversions. Each takes the parameter name for its message; on failure it
// raises TypeError "argument '<name>': <reason>" (or passes another exception
// through unchanged) and returns nothing.
std::optional<std::string> text_argument(const char* name, PyObject* value);
// The same text, borrowed from the str: valid while the str lives (an
// argument lives through its call), and no copy of a long input.
std::optional<std::string_view> text_view_argument(const char* name, PyObject* value);
std::optional<bool> flag_argument(const char* name, PyObject* value);
// A str or path-like object, encoded with the file-system encoding.
std::optional<std::string> path_argument(const char* name, PyObject* value);
// A sequence of str that is not itself a str.
std::optional<std::vector<std::string>> text_list_argument(const char* name, PyObject* value);

// The qualified name of an object's type, for messages ("int", "numpy.bool_").
std::string type_name_of(PyObject* value);

// Raises `type` with a UTF-8 message.
void raise_text(PyObject* type, const std::string& message);

// ---------------------------------------------------------------- failures

// How failures that are not argument errors reach Python: an engine message
// as ValueError, or any failure as the built-in exception class its name
// gives, with the message as the one argument.
// ValueError whose only argument is the engine's message.
void raise_engine_error(std::string_view message);

// The built-in exception class of that name (borrowed): ValueError, OSError and
// its subclasses, MemoryError; null for a name it does not know.
PyObject* exception_class_named(std::string_view type_name) noexcept;

// That class with the one message argument; SystemError naming the class and
// carrying the message when the name is none of them.
void raise_exception_named(std::string_view type_name, const std::string& message);

}  // namespace nilvo::py
