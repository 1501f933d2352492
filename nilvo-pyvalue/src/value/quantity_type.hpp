#pragma once

#include "nilvo-pyvalue/src/bind/ref.hpp"

namespace nilvo {
struct Quantity;
}

namespace nilvo::py {

// The class `nilvo.Quantity`, made once per process on first use and kept for
// its life. Returns a new reference for the module attribute, or null with an
// exception set. The class holds no module state, so `module` only names the
// module being populated.
PyObject* quantity_type(PyObject* module);

// A new `Quantity` instance for an engine quantity: magnitude and unit copied,
// `written` the written form's display text ("42 km") or None. A new
// reference, or null with an exception set.
PyObject* quantity_to_py(const Quantity& quantity);

}  // namespace nilvo::py
