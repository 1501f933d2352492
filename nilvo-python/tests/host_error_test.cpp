// Failures from the facade reach Python as the class their kind names, with
// the message as the only argument.

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-python/src/document/document.hpp"
#include "nilvo-pyvalue/tests/embedded_python.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

using namespace nilvo::py::testing;
using nilvo::HostError;
using nilvo::HostErrorKind;

// Each row pairs an errno with the exact class expected. Several numbers may share a class, as
// EACCES and EPERM do, and numbers without a class of their own, such as EIO or the unassigned
// 99999, fall back to plain OSError.
TEST(HostErrors, ErrnoPicksTheClassAndOneMessageArgument) {
  const struct {
    int error_number;
    PyObject* type;
  } cases[] = {
      {ENOENT, PyExc_FileNotFoundError},
      {EACCES, PyExc_PermissionError},
      {EPERM, PyExc_PermissionError},
      {EISDIR, PyExc_IsADirectoryError},
      {ENOTDIR, PyExc_NotADirectoryError},
      {EEXIST, PyExc_FileExistsError},
      {EAGAIN, PyExc_BlockingIOError},
      {EALREADY, PyExc_BlockingIOError},
      {EINPROGRESS, PyExc_BlockingIOError},
      {EINTR, PyExc_InterruptedError},
      {ETIMEDOUT, PyExc_TimeoutError},
      {EPIPE, PyExc_BrokenPipeError},
      {ESHUTDOWN, PyExc_BrokenPipeError},
      {ECONNREFUSED, PyExc_ConnectionRefusedError},
      {ECONNRESET, PyExc_ConnectionResetError},
      {ECONNABORTED, PyExc_ConnectionAbortedError},
      {ENOMEM, PyExc_MemoryError},
      {EIO, PyExc_OSError},
      {ENOSPC, PyExc_OSError},
      {99999, PyExc_OSError},
  };
  for (const auto& c : cases) {
    // The text of strerror differs between platforms, so the expected message is built at run time
    // instead of being written out.
    const std::string message =
        std::string(std::strerror(c.error_number)) + " (errno " + std::to_string(c.error_number) + ")";
    nilvo::py::raise_host_error(HostError{HostErrorKind::io, message, c.error_number});
    Caught caught = take_error();
    EXPECT_EQ(caught.type.get(), c.type) << c.error_number;
    // Given two arguments, OSError would fill in errno itself and print as "[Errno 2] ...", so the
    // count guards the message's form.
    EXPECT_EQ(caught.arg_count, 1) << "not OSError(errno, text): the message is the only argument";
    EXPECT_EQ(caught.message, message);
  }
}

TEST(HostErrors, TextThatIsNotUtf8IsAPlainOsError) {
  // With no errno to go by, the kind alone decides. The class is compared exactly, so a
  // UnicodeDecodeError would fail here.
  nilvo::py::raise_host_error(HostError{HostErrorKind::not_utf8, "not valid UTF-8 at byte 17", 0});
  Caught caught = take_error();
  EXPECT_EQ(caught.type.get(), PyExc_OSError);
  EXPECT_EQ(caught.message, "not valid UTF-8 at byte 17");
}

TEST(HostErrors, AQueryErrorIsAValueErrorWithItsDisplay) {
  // The cause follows the outer text after a colon. Its position 3 counts from zero and is shown
  // as character 4.
  const std::string shown =
      nilvo::with_cause(nilvo::expansion_error("in expansion of '&m' ('x')"), nilvo::parse_error("bad", 3)).display();
  EXPECT_EQ(shown, "expansion error: in expansion of '&m' ('x'): parse error: bad (at character 4)");
  // The text is already complete, so raising it must add nothing.
  nilvo::py::raise_host_error(HostError{HostErrorKind::query, shown, 0});
  Caught caught = take_error();
  EXPECT_EQ(caught.type.get(), PyExc_ValueError);
  EXPECT_EQ(caught.arg_count, 1);
  EXPECT_EQ(caught.message, shown);
}

}  // namespace
