/*
 * Raises exceptions through the bind layer by name or as an engine error, then takes the pending
 * exception back and compares its class, message and argument count. The embedded interpreter is
 * started by the global test environment that the included header registers. Each raise is
 * followed by `take_error`, which also clears the pending exception, so the next raise starts with
 * none set.
 */
#include "nilvo-pyvalue/src/bind/bind.hpp"

#include "nilvo-pyvalue/tests/embedded_python.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace nilvo::py::testing;

TEST(NamedExceptions, EachNameIsTheInterpretersClassWithOneMessageArgument) {
  // Built inside the test body, so the `PyExc_` pointers are read after the environment has
  // started the interpreter.
  const struct {
    const char* name;
    PyObject* type;
  } cases[] = {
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
  for (const auto& c : cases) {
    // Compares pointers: the lookup must give the interpreter's own class object, not one that
    // merely has the same name.
    EXPECT_EQ(nilvo::py::exception_class_named(c.name), c.type) << c.name;
    nilvo::py::raise_exception_named(c.name, "No such file or directory (errno 2)");
    Caught caught = take_error();
    EXPECT_EQ(caught.type.get(), c.type) << c.name;
    EXPECT_EQ(caught.arg_count, 1) << "not OSError(errno, text): the message is the only argument";
    // Given two arguments, an OSError would print as "[Errno 2] ...", so here the errno is plain
    // text inside the message.
    EXPECT_EQ(caught.message, "No such file or directory (errno 2)") << c.name;
  }
}

TEST(NamedExceptions, AnUnknownNameIsASystemErrorThatKeepsTheMessage) {
  // Names are matched exactly, as the interpreter spells them.
  for (const char* name : {"valueerror", "KeyError", ""}) {
    EXPECT_EQ(nilvo::py::exception_class_named(name), nullptr) << name;
    nilvo::py::raise_exception_named(name, "the message");
    Caught caught = take_error();
    EXPECT_EQ(caught.type.get(), PyExc_SystemError) << name;
    // For the empty name the text has two spaces in a row: "no exception class named  for: the
    // message".
    EXPECT_EQ(caught.message, std::string("no exception class named ") + name + " for: the message");
  }
}

TEST(EngineErrors, ValueErrorWithTheMessage) {
  nilvo::py::raise_engine_error("unknown format: JSON");
  Caught caught = take_error();
  EXPECT_EQ(caught.type.get(), PyExc_ValueError);
  EXPECT_EQ(caught.arg_count, 1);
  EXPECT_EQ(caught.message, "unknown format: JSON");
}

}  // namespace
