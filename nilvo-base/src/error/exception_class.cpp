/*
 * Turns a failure into the name of a Python exception in two steps that share no mutable state. An
 * errno value, or the fact that the engine failed, first becomes an ExceptionClass, and that value
 * then becomes a fixed string. Both steps fall back to OSError, so a number outside the tables
 * still yields a usable name.
 */
#include "nilvo-base/src/error/exception_class.hpp"

#include <array>
#include <cerrno>

namespace nilvo {

namespace {

// Entries follow the enumerators' values, 0 to 14, so the entry at index 4 is is_a_directory,
// whose value is 4. A new class needs the size raised too: one initializer too many fails to
// compile, while one too few leaves a zero entry, which reads as a second value_error.
constexpr std::array<ExceptionClass, 15> kExceptionClasses = {
    ExceptionClass::value_error,      ExceptionClass::os_error,           ExceptionClass::file_not_found,
    ExceptionClass::permission,       ExceptionClass::is_a_directory,     ExceptionClass::not_a_directory,
    ExceptionClass::file_exists,      ExceptionClass::blocking_io,        ExceptionClass::interrupted,
    ExceptionClass::timeout,          ExceptionClass::broken_pipe,        ExceptionClass::connection_refused,
    ExceptionClass::connection_reset, ExceptionClass::connection_aborted, ExceptionClass::memory,
};

}  // namespace

// The span views a constant array with static storage, so it stays valid after the call.
std::span<const ExceptionClass> all_exception_classes() noexcept { return kExceptionClasses; }

ExceptionClass engine_error_class() noexcept { return ExceptionClass::value_error; }

ExceptionClass io_error_class_of(int error_number) noexcept {
  // Written out by hand: OSError(errno, text) would pick the class too, but
  // it takes two arguments and the module raises with one.
  switch (error_number) {
    case ENOENT:
      return ExceptionClass::file_not_found;
    case EACCES:
    case EPERM:
      return ExceptionClass::permission;
    case EISDIR:
      return ExceptionClass::is_a_directory;
    case ENOTDIR:
      return ExceptionClass::not_a_directory;
    case EEXIST:
      return ExceptionClass::file_exists;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names share one number, a second label would be a duplicate case and fail to
    // compile.
    case EWOULDBLOCK:
#endif
    case EALREADY:
    case EINPROGRESS:
      return ExceptionClass::blocking_io;
    case EINTR:
      return ExceptionClass::interrupted;
    case ETIMEDOUT:
      return ExceptionClass::timeout;
    case EPIPE:
    case ESHUTDOWN:
      return ExceptionClass::broken_pipe;
    case ECONNREFUSED:
      return ExceptionClass::connection_refused;
    case ECONNRESET:
      return ExceptionClass::connection_reset;
    case ECONNABORTED:
      return ExceptionClass::connection_aborted;
    // MemoryError does not derive from OSError in Python, so a handler for OSError misses this
    // one.
    case ENOMEM:
      return ExceptionClass::memory;
    // Takes 0, negative numbers and codes without a case, such as EINVAL or EFBIG.
    default:
      return ExceptionClass::os_error;
  }
}

std::string_view exception_class_name(ExceptionClass kind) noexcept {
  // Without a default label, a compiler that warns on unhandled enumerators can point out a class
  // added without a name.
  switch (kind) {
    case ExceptionClass::value_error:
      return "ValueError";
    case ExceptionClass::os_error:
      return "OSError";
    case ExceptionClass::file_not_found:
      return "FileNotFoundError";
    case ExceptionClass::permission:
      return "PermissionError";
    case ExceptionClass::is_a_directory:
      return "IsADirectoryError";
    case ExceptionClass::not_a_directory:
      return "NotADirectoryError";
    case ExceptionClass::file_exists:
      return "FileExistsError";
    case ExceptionClass::blocking_io:
      return "BlockingIOError";
    case ExceptionClass::interrupted:
      return "InterruptedError";
    case ExceptionClass::timeout:
      return "TimeoutError";
    case ExceptionClass::broken_pipe:
      return "BrokenPipeError";
    case ExceptionClass::connection_refused:
      return "ConnectionRefusedError";
    case ExceptionClass::connection_reset:
      return "ConnectionResetError";
    case ExceptionClass::connection_aborted:
      return "ConnectionAbortedError";
    case ExceptionClass::memory:
      return "MemoryError";
  }
  // Reached only by a value that matches no enumerator, such as 15 cast to the type.
  return "OSError";
}

}  // namespace nilvo
