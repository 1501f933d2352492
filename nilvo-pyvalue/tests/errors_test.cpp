#include "nilvo-pyvalue/src/bind/errors.hpp"

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-pyvalue/tests/embedded_python.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace nilvo::py::testing;

TEST(IoErrors, ErrnoPicksTheClassAndOneMessageArgument) {
  const struct {
    int error_number;
    PyObject* type;
  } cases[] = {
      {ENOENT, PyExc_FileNotFoundError},   {EACCES, PyExc_PermissionError},
      {EPERM, PyExc_PermissionError},      {EISDIR, PyExc_IsADirectoryError},
      {ENOTDIR, PyExc_NotADirectoryError}, {EEXIST, PyExc_FileExistsError},
      {EAGAIN, PyExc_BlockingIOError},     {EINTR, PyExc_InterruptedError},
      {ETIMEDOUT, PyExc_TimeoutError},     {EPIPE, PyExc_BrokenPipeError},
      {ECONNREFUSED, PyExc_ConnectionRefusedError}, {ECONNRESET, PyExc_ConnectionResetError},
      {ECONNABORTED, PyExc_ConnectionAbortedError}, {ENOMEM, PyExc_MemoryError},
      {EIO, PyExc_OSError},                {ENOSPC, PyExc_OSError},
      {99999, PyExc_OSError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nilvo::py::io_error_class(c.error_number), c.type) << c.error_number;
    nilvo::py::raise_io_error(c.error_number);
    Caught caught = take_error();
    EXPECT_EQ(caught.type.get(), c.type) << c.error_number;
    EXPECT_EQ(caught.arg_count, 1) << "not OSError(errno, text): the message is the only argument";
  }
  nilvo::py::raise_io_error(ENOENT);
  EXPECT_EQ(take_error().message, std::string(std::strerror(ENOENT)) + " (errno " + std::to_string(ENOENT) + ")");
}

TEST(IoErrors, TextThatIsNotUtf8IsAPlainOsError) {
  nilvo::py::raise_not_utf8(17);
  Caught caught = take_error();
  EXPECT_EQ(caught.type.get(), PyExc_OSError);
  EXPECT_EQ(caught.message, "not valid UTF-8 at byte 17");
}

TEST(EngineErrors, ValueErrorWithTheDisplayedQueryError) {
  nilvo::py::raise_query_error(nilvo::with_cause(nilvo::expansion_error("in expansion of '&m' ('x')"),
                                                 nilvo::parse_error("bad", 3)));
  Caught caught = take_error();
  EXPECT_EQ(caught.type.get(), PyExc_ValueError);
  EXPECT_EQ(caught.arg_count, 1);
  EXPECT_EQ(caught.message, "expansion error: in expansion of '&m' ('x'): parse error: bad (at character 4)");

  nilvo::py::raise_engine_error("unknown format: JSON");
  caught = take_error();
  EXPECT_EQ(caught.type.get(), PyExc_ValueError);
  EXPECT_EQ(caught.message, "unknown format: JSON");
}

}  // namespace
