#pragma once

#include "nilvo-pyvalue/src/bind/ref.hpp"

namespace nilvo {
class Value;
}

namespace nilvo::py {

// The Python object for an engine value: a new reference, or null with a
// Python exception set. Called inside a module call, with the interpreter
// lock held. Nesting of any depth converts (no recursion); a failure anywhere
// releases everything built so far.
PyObject* value_to_py(const Value& value);

// A record as a dict through `value_to_py`; any other value raises TypeError.
PyObject* record_value_to_py(const Value& value);

}  // namespace nilvo::py
