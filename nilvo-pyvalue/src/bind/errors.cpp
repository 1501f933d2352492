#include "nilvo-pyvalue/src/bind/errors.hpp"

#include "nilvo-base/src/query_error.hpp"
#include "nilvo-pyvalue/src/bind/args.hpp"

#include <cstring>
#include <string>

namespace nilvo::py {

PyObject* exception_type(ExceptionClass kind) noexcept {
  switch (kind) {
    case ExceptionClass::value_error:
      return PyExc_ValueError;
    case ExceptionClass::os_error:
      return PyExc_OSError;
    case ExceptionClass::file_not_found:
      return PyExc_FileNotFoundError;
    case ExceptionClass::permission:
      return PyExc_PermissionError;
    case ExceptionClass::is_a_directory:
      return PyExc_IsADirectoryError;
    case ExceptionClass::not_a_directory:
      return PyExc_NotADirectoryError;
    case ExceptionClass::file_exists:
      return PyExc_FileExistsError;
    case ExceptionClass::blocking_io:
      return PyExc_BlockingIOError;
    case ExceptionClass::interrupted:
      return PyExc_InterruptedError;
    case ExceptionClass::timeout:
      return PyExc_TimeoutError;
    case ExceptionClass::broken_pipe:
      return PyExc_BrokenPipeError;
    case ExceptionClass::connection_refused:
      return PyExc_ConnectionRefusedError;
    case ExceptionClass::connection_reset:
      return PyExc_ConnectionResetError;
    case ExceptionClass::connection_aborted:
      return PyExc_ConnectionAbortedError;
    case ExceptionClass::memory:
      return PyExc_MemoryError;
  }
  return PyExc_OSError;
}

void raise_engine_error(std::string_view message) {
  raise_text(exception_type(engine_error_class()), std::string(message));
}

void raise_query_error(const QueryError& error) { raise_text(exception_type(engine_error_class()), error.display()); }

PyObject* io_error_class(int error_number) noexcept { return exception_type(io_error_class_of(error_number)); }

void raise_io_error(int error_number) {
  char buffer[256];
  // The GNU form: returns the text, which may or may not be in `buffer`.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  raise_text(io_error_class(error_number),
             std::string(description) + " (errno " + std::to_string(error_number) + ")");
}

void raise_not_utf8(std::size_t offset) {
  raise_text(exception_type(ExceptionClass::os_error), "not valid UTF-8 at byte " + std::to_string(offset));
}

}  // namespace nilvo::py
