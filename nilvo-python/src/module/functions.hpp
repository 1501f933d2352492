#pragma once

// The module's ten functions: registration, help texts, argument matching.

#include "nilvo-pyvalue/src/bind/ref.hpp"

namespace nilvo::py {

// A new built-in function object for the named module function, its receiver
// and module name `module`'s; null with an exception set on failure or for a
// name that is not one of the ten.
PyRef module_function(PyObject* module, const char* name);

}  // namespace nilvo::py
