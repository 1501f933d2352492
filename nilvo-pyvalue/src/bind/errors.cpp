#include "nilvo-pyvalue/src/bind/errors.hpp"

#include "nilvo-pyvalue/src/bind/args.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace nilvo::py {

void raise_engine_error(std::string_view message) { raise_text(PyExc_ValueError, std::string(message)); }

void raise_query_error(const QueryError& error) { raise_text(PyExc_ValueError, error.display()); }

PyObject* io_error_class(int error_number) noexcept {
  // Written out by hand: OSError(errno, text) would pick the class too, but
  // it takes two arguments and the boundary raises with one.
  switch (error_number) {
    case ENOENT: return PyExc_FileNotFoundError;
    case EACCES:
    case EPERM: return PyExc_PermissionError;
    case EISDIR: return PyExc_IsADirectoryError;
    case ENOTDIR: return PyExc_NotADirectoryError;
    case EEXIST: return PyExc_FileExistsError;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EALREADY:
    case EINPROGRESS: return PyExc_BlockingIOError;
    case EINTR: return PyExc_InterruptedError;
    case ETIMEDOUT: return PyExc_TimeoutError;
    case EPIPE:
    case ESHUTDOWN: return PyExc_BrokenPipeError;
    case ECONNREFUSED: return PyExc_ConnectionRefusedError;
    case ECONNRESET: return PyExc_ConnectionResetError;
    case ECONNABORTED: return PyExc_ConnectionAbortedError;
    case ENOMEM: return PyExc_MemoryError;
    default: return PyExc_OSError;
  }
}

void raise_io_error(int error_number) {
  char buffer[256];
  // The GNU form: returns the text, which may or may not be in `buffer`.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  raise_text(io_error_class(error_number),
             std::string(description) + " (errno " + std::to_string(error_number) + ")");
}

void raise_not_utf8(std::size_t offset) {
  raise_text(PyExc_OSError, "not valid UTF-8 at byte " + std::to_string(offset));
}

}  // namespace nilvo::py
