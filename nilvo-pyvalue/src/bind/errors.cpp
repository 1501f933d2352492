#include "nilvo-pyvalue/src/bind/errors.hpp"

#include "nilvo-pyvalue/src/bind/args.hpp"

#include <string>

namespace nilvo::py {

void raise_engine_error(std::string_view message) { raise_text(PyExc_ValueError, std::string(message)); }

PyObject* exception_class_named(std::string_view type_name) noexcept {
  // The interpreter's own objects, not a lookup in builtins: a script that
  // rebinds a builtin name changes nothing here.
  const struct {
    std::string_view name;
    PyObject* type;
  } classes[] = {
      {"ValueError", PyExc_ValueError},
      {"TypeError", PyExc_TypeError},
      {"OSError", PyExc_OSError},
      {"FileNotFoundError", PyExc_FileNotFoundError},
      {"PermissionError", PyExc_PermissionError},
      {"IsADirectoryError", PyExc_IsADirectoryError},
      {"NotADirectoryError", PyExc_NotADirectoryError},
      {"FileExistsError", PyExc_FileExistsError},
      {"BlockingIOError", PyExc_BlockingIOError},
      {"InterruptedError", PyExc_InterruptedError},
      {"TimeoutError", PyExc_TimeoutError},
      {"BrokenPipeError", PyExc_BrokenPipeError},
      {"ConnectionRefusedError", PyExc_ConnectionRefusedError},
      {"ConnectionResetError", PyExc_ConnectionResetError},
      {"ConnectionAbortedError", PyExc_ConnectionAbortedError},
      {"MemoryError", PyExc_MemoryError},
  };
  for (const auto& entry : classes) {
    if (entry.name == type_name) return entry.type;
  }
  return nullptr;
}

void raise_exception_named(std::string_view type_name, const std::string& message) {
  PyObject* type = exception_class_named(type_name);
  if (type == nullptr) {
    raise_text(PyExc_SystemError, "no exception class named " + std::string(type_name) + " for: " + message);
    return;
  }
  raise_text(type, message);
}

}  // namespace nilvo::py
