#pragma once

// How failures that are not argument errors reach Python: engine errors as
// ValueError with their message, I/O errors as the OSError subclass for their
// kind, with one message argument each.

#include "nilvo-pyvalue/src/bind/ref.hpp"

#include <cstddef>
#include <string_view>

namespace nilvo {
struct QueryError;
}

namespace nilvo::py {

// ValueError whose only argument is the engine's message.
void raise_engine_error(std::string_view message);
// ValueError with the error's display text.
void raise_query_error(const QueryError& error);

// The exception class for an errno value (borrowed): FileNotFoundError for
// ENOENT, PermissionError for EACCES and EPERM, ... MemoryError for ENOMEM,
// OSError for anything not in the table.
PyObject* io_error_class(int error_number) noexcept;
// That class with "{system description} (errno {n})".
void raise_io_error(int error_number);
// OSError "not valid UTF-8 at byte {offset}" for a file read as text.
void raise_not_utf8(std::size_t offset);

}  // namespace nilvo::py
