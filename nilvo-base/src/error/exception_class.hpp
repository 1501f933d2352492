#pragma once

// The Python exception class each kind of failure is raised as by the module,
// free of Python itself: code without an interpreter (the case runner) words a
// failure as the module raises it, and the binding maps each class to its
// Python object.

#include <cstdint>
#include <span>
#include <string_view>

namespace nilvo {

enum class ExceptionClass : std::uint8_t {
  value_error = 0,
  os_error = 1,
  file_not_found = 2,
  permission = 3,
  is_a_directory = 4,
  not_a_directory = 5,
  file_exists = 6,
  blocking_io = 7,
  interrupted = 8,
  timeout = 9,
  broken_pipe = 10,
  connection_refused = 11,
  connection_reset = 12,
  connection_aborted = 13,
  memory = 14,
};

// Every class once, in the order above.
std::span<const ExceptionClass> all_exception_classes() noexcept;

// An engine error (a query error's display, a reader's message) is a ValueError.
ExceptionClass engine_error_class() noexcept;

// The class for an errno value: FileNotFoundError for ENOENT, PermissionError
// for EACCES and EPERM, ... MemoryError for ENOMEM, OSError for anything not
// in the table.
ExceptionClass io_error_class_of(int error_number) noexcept;

// The class's Python name, as `type(e).__name__` gives it: "ValueError".
std::string_view exception_class_name(ExceptionClass kind) noexcept;

}  // namespace nilvo
