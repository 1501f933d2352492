#pragma once

#include "nilvo-pyvalue/src/bind/ref.hpp"

namespace nilvo::py {

// The module definition of `_nilvo` (multi-phase: one execution slot).
PyModuleDef* module_definition() noexcept;

// Adds the module's attributes in their fixed order, each name appended to
// `__all__` before the attribute is set. Returns 0, or -1 with an exception set.
int populate_module(PyObject* module);

}  // namespace nilvo::py
