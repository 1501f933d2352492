#pragma once

// The method-table entry of one Python-visible callable: the implementation
// behind the boundary's trampoline.

#include "nilvo-pyvalue/src/bind/boundary.hpp"

namespace nilvo::py {

template <CallImpl Impl>
PyObject* trampoline_entry(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py_trampoline(Impl, self, args, kwargs);
}

template <CallImpl Impl>
PyMethodDef method_def(const char* name, const char* doc) {
  return PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&trampoline_entry<Impl>)),
                     METH_VARARGS | METH_KEYWORDS, doc};
}

}  // namespace nilvo::py
