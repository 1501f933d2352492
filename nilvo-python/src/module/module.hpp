#pragma once

// The extension module `_nilvo`: its definition (multi-phase, one execution
// slot), the population of its attributes and the ten module functions with
// their help texts. How: each function is a `CallImpl` behind the binding's
// boundary; it matches its arguments, calls the engine facade and converts
// the answer. Invariants: attributes are added in a fixed order, each name
// appended to `__all__` before the attribute is set; every function releases
// all it opened before it returns; a failure is raised as the class its kind
// names, never thrown through the interpreter.

#include "nilvo-pyvalue/src/bind/bind.hpp"

#include <string_view>

namespace nilvo::py {

// The module definition of `_nilvo` (multi-phase: one execution slot).
PyModuleDef* module_definition() noexcept;

// Adds the module's attributes in their fixed order, each name appended to
// `__all__` before the attribute is set. Returns 0, or -1 with an exception set.
int populate_module(PyObject* module);

// A new built-in function object for the named module function, its receiver
// and module name `module`'s; null with an exception set on failure or for a
// name that is not one of the ten.
PyRef module_function(PyObject* module, const char* name);

// The style sheet with which a host dresses the HTML grid of a table result.
std::string_view table_css() noexcept;

}  // namespace nilvo::py
