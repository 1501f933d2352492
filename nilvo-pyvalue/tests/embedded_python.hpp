#pragma once

// The embedded interpreter of the binding tests, and reading Python objects
// and pending exceptions back as texts.

#include "nilvo-pyvalue/src/bind/bind.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::py::testing {

// Started once per test program and kept until the process ends: some tests
// leave references that only the exit reclaims.
class Interpreter : public ::testing::Environment {
 public:
  void SetUp() override { Py_Initialize(); }
};

inline const auto* const g_interpreter = ::testing::AddGlobalTestEnvironment(new Interpreter);

inline std::string utf8(PyObject* text) {
  if (text == nullptr) return "<null>";
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  return data == nullptr ? "<not text>" : std::string(data, static_cast<std::size_t>(size));
}

inline std::string str_of(PyObject* object) {
  PyRef text = PyRef::steal(PyObject_Str(object));
  return text ? utf8(text.get()) : "<no str>";
}

struct Caught {
  PyRef type;
  std::string message;
  Py_ssize_t arg_count = -1;  // of the exception's args; -1 when it has none to read
};

// Takes the pending exception, if any.
inline Caught take_error() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  Caught caught{PyRef::steal(type), value ? str_of(value) : std::string()};
  if (value != nullptr) {
    PyRef args = PyRef::steal(PyObject_GetAttrString(value, "args"));
    if (args) caught.arg_count = PyTuple_Size(args.get());
  }
  Py_XDECREF(value);
  Py_XDECREF(trace);
  return caught;
}

}  // namespace nilvo::py::testing
