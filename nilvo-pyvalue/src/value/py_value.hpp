#pragma once

// Engine values as Python objects, and the `nilvo.Quantity` class. How: a
// value converts without recursion, however deep its nesting, building the
// containers bottom-up; a quantity becomes a `Quantity` instance with its
// magnitude, unit and written form. Invariants: called inside a module call
// with the interpreter lock held; every function answers a new reference, or
// null with a Python exception set, and a failure anywhere releases all that
// was built so far.

#include "nilvo-pyvalue/src/bind/bind.hpp"

namespace nilvo {
class Value;
struct Quantity;
}  // namespace nilvo

namespace nilvo::py {

// ---------------------------------------------------------------- values

// The Python object for an engine value.
PyObject* value_to_py(const Value& value);

// A record as a dict through `value_to_py`; any other value raises TypeError.
PyObject* record_value_to_py(const Value& value);

// ---------------------------------------------------------------- quantities

// The class `nilvo.Quantity`, made once per process on first use and kept for
// its life. Returns a new reference for the module attribute, or null with an
// exception set. The class holds no module state, so `module` only names the
// module being populated.
PyObject* quantity_type(PyObject* module);

// A new `Quantity` instance for an engine quantity: magnitude and unit copied,
// `written` the written form's display text ("42 km") or None.
PyObject* quantity_to_py(const Quantity& quantity);

}  // namespace nilvo::py
