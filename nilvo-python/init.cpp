// The extension module's only exported symbol.
#include "nilvo-python/src/module/module.hpp"

PyMODINIT_FUNC PyInit__nilvo(void) { return PyModuleDef_Init(nilvo::py::module_definition()); }
