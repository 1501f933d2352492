#pragma once

// How failures that are not argument errors reach Python: engine errors as
// ValueError with their message, I/O errors as the OSError subclass for their
// kind, with one message argument each. Which class a failure takes is decided
// without Python (`nilvo-base/src/error/exception_class.hpp`); this maps the
// class to its object.

#include "nilvo-base/src/error/exception_class.hpp"
#include "nilvo-pyvalue/src/bind/ref.hpp"

#include <cstddef>
#include <string_view>

namespace nilvo {
struct QueryError;
}

namespace nilvo::py {

// The Python class object (borrowed) of each class.
PyObject* exception_type(ExceptionClass kind) noexcept;

// ValueError whose only argument is the engine's message.
void raise_engine_error(std::string_view message);
// ValueError with the error's display text.
void raise_query_error(const QueryError& error);

// The exception class for an errno value (borrowed), as `io_error_class_of`
// picks it.
PyObject* io_error_class(int error_number) noexcept;
// That class with "{system description} (errno {n})".
void raise_io_error(int error_number);
// OSError "not valid UTF-8 at byte {offset}" for a file read as text.
void raise_not_utf8(std::size_t offset);

}  // namespace nilvo::py
