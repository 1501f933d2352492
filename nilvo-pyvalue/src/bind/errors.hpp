#pragma once

// How failures that are not argument errors reach Python: an engine message
// as ValueError, or any failure as the built-in exception class its name
// gives, with the message as the one argument.

#include "nilvo-pyvalue/src/bind/ref.hpp"

#include <string>
#include <string_view>

namespace nilvo::py {

// ValueError whose only argument is the engine's message.
void raise_engine_error(std::string_view message);

// The built-in exception class of that name (borrowed): ValueError, OSError and
// its subclasses, MemoryError; null for a name it does not know.
PyObject* exception_class_named(std::string_view type_name) noexcept;

// That class with the one message argument; SystemError naming the class and
// carrying the message when the name is none of them.
void raise_exception_named(std::string_view type_name, const std::string& message);

}  // namespace nilvo::py
