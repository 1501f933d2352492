#include "nilvo-python/src/module/module.hpp"

#include "nilvo-pyvalue/src/bind/bind.hpp"
#include "nilvo-pyvalue/src/value/py_value.hpp"
#include "nilvo-python/src/document/document.hpp"
#include "nilvo-open/src/facade/facade.hpp"

#include <string_view>

namespace nilvo::py {

namespace {

PyRef text_object(std::string_view text) {
  return PyRef::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// Appends `name` to `__all__`, then sets the attribute.
int add_attribute(PyObject* module, PyObject* all, const char* name, PyRef value) {
  if (!value) return -1;
  PyRef key = PyRef::steal(PyUnicode_FromString(name));
  if (!key) return -1;
  if (PyList_Append(all, key.get()) != 0) return -1;
  return PyModule_AddObjectRef(module, name, value.get());
}

int exec_module(PyObject* module) { return exec_trampoline(populate_module, module); }

PyModuleDef_Slot g_module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

PyModuleDef g_definition = {
    PyModuleDef_HEAD_INIT,
    "_nilvo",  // m_name
    "",        // m_doc
    0,         // m_size: no per-module state
    nullptr,   // m_methods: functions are added while populating
    g_module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyModuleDef* module_definition() noexcept { return &g_definition; }

int populate_module(PyObject* module) {
  PyRef all = PyRef::steal(PyList_New(0));
  if (!all) return -1;
  if (PyModule_AddObjectRef(module, "__all__", all.get()) != 0) return -1;

  if (add_attribute(module, all.get(), "__version__", text_object(product_version())) != 0) return -1;
  if (add_attribute(module, all.get(), "TABLE_CSS", text_object(table_css())) != 0) return -1;
  if (add_attribute(module, all.get(), "closes_with_table", module_function(module, "closes_with_table")) != 0)
    return -1;
  if (add_attribute(module, all.get(), "Document", PyRef::borrow(document_type())) != 0) return -1;
  if (add_attribute(module, all.get(), "Quantity", PyRef::steal(quantity_type(module))) != 0) return -1;
  for (const char* name :
       {"loads", "load", "open", "mount", "translate", "parse_defs", "highlight", "run", "run_file"}) {
    if (add_attribute(module, all.get(), name, module_function(module, name)) != 0) return -1;
  }
  return 0;
}

}  // namespace nilvo::py
