#pragma once

// Owned references to Python objects. Every binding file includes Python
// through this header so that the stable ABI is always in force.
#ifndef Py_LIMITED_API
#error "the binding layer is built on the limited API only"
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace nilvo::py {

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

}  // namespace nilvo::py
