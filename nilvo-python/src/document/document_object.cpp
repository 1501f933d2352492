#include "nilvo-python/src/document/document.hpp"


#include "nilvo-pyvalue/src/bind/bind.hpp"

#include <vector>

namespace nilvo::py {

namespace {

struct DocumentObject {
  PyObject_HEAD
  DocumentPayload* payload;
  unsigned long owner;
};

constexpr const char* kTypePath = "_nilvo::Document";

DocumentObject* as_document(PyObject* object) { return reinterpret_cast<DocumentObject*>(object); }

PyObject* repr_impl(PyObject* receiver, PyObject*, PyObject*) {
  DocumentPayload* payload = document_of(receiver);
  if (payload == nullptr) return nullptr;
  const std::string text = "<nilvo.Document format='" + payload->document.format() + "'>";
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject* format_impl(PyObject* receiver, PyObject*, PyObject*) {
  DocumentPayload* payload = document_of(receiver);
  if (payload == nullptr) return nullptr;
  const std::string& format = payload->document.format();
  return PyUnicode_DecodeUTF8(format.data(), static_cast<Py_ssize_t>(format.size()), "replace");
}

PyObject* document_repr(PyObject* self) { return py_trampoline(repr_impl, self, nullptr, nullptr); }

PyObject* document_format(PyObject* self, void*) { return py_trampoline(format_impl, self, nullptr, nullptr); }

// A release on a foreign thread leaves the payload alone: its source may hold
// state that only the owner thread may touch, so leaking is the safe choice.
void document_dealloc(PyObject* self) {
  CallScope scope;
  DocumentObject* document = as_document(self);
  if (document->owner == PyThread_get_thread_ident()) {
    delete document->payload;
  } else {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    raise_text(PyExc_RuntimeError, std::string(kTypePath) + " is unsendable, but is being dropped on another thread");
    // Named by its class: handing the hook the dying object would revive it
    // and run this deallocation again when the hook lets go.
    PyErr_WriteUnraisable(reinterpret_cast<PyObject*>(Py_TYPE(self)));
    PyErr_Restore(type, value, trace);
  }
  document->payload = nullptr;
  PyTypeObject* cls = Py_TYPE(self);
  auto free_object = reinterpret_cast<freefunc>(PyType_GetSlot(cls, Py_tp_free));
  free_object(self);
  Py_DECREF(reinterpret_cast<PyObject*>(cls));
}

constexpr const char kDocumentDoc[] =
    "A parsed document: parse once with [`loads`] / [`load`], query\n"
    "many times. Query errors raise `ValueError`.\n"
    "\n"
    "`unsendable`: the HTML adapter's DOM is not thread-safe, so a\n"
    "Document is bound to the thread that created it.";

PyGetSetDef g_getset[] = {
    {"format", document_format, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The methods in one table, closed by the empty entry; made once, when the
// class is, and kept for the process.
PyMethodDef* method_table() {
  static std::vector<PyMethodDef> table = [] {
    std::vector<PyMethodDef> all(document_methods().begin(), document_methods().end());
    all.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    return all;
  }();
  return table.data();
}

PyType_Slot g_document_slots[] = {
    {Py_tp_methods, nullptr},  // filled from method_table() before the class is made
    {Py_tp_doc, const_cast<char*>(kDocumentDoc)},
    {Py_tp_repr, reinterpret_cast<void*>(&document_repr)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&document_dealloc)},
    {Py_tp_getset, g_getset},
    {0, nullptr},
};

// No BASETYPE (no subclasses), no GC, dict or weak references; calling the
// class is refused by the interpreter with "cannot create ... instances".
PyType_Spec g_spec = {
    "nilvo.Document",
    static_cast<int>(sizeof(DocumentObject)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    g_document_slots,
};

}  // namespace

PyObject* document_type() noexcept {
  // Made under the interpreter lock and kept for the life of the process.
  static PyObject* type = nullptr;
  if (type == nullptr) {
    g_document_slots[0].pfunc = method_table();
    type = PyType_FromSpec(&g_spec);
  }
  return type;
}

PyObject* wrap_document(std::unique_ptr<DocumentPayload> payload) {
  PyObject* type = document_type();
  if (type == nullptr) return nullptr;
  auto* cls = reinterpret_cast<PyTypeObject*>(type);
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(cls, Py_tp_alloc));
  PyObject* object = alloc(cls, 0);
  if (object == nullptr) return nullptr;  // the payload goes with the unique_ptr
  DocumentObject* document = as_document(object);
  document->payload = payload.release();
  document->owner = PyThread_get_thread_ident();
  return object;
}

DocumentPayload* document_of(PyObject* receiver) {
  PyObject* type = document_type();
  if (type == nullptr) return nullptr;
  if (receiver == nullptr || PyObject_TypeCheck(receiver, reinterpret_cast<PyTypeObject*>(type)) == 0) {
    const std::string got = receiver == nullptr ? std::string("nothing") : type_name_of(receiver);
    raise_text(PyExc_TypeError, "expected nilvo.Document, got " + got);
    return nullptr;
  }
  DocumentObject* document = as_document(receiver);
  if (document->owner != PyThread_get_thread_ident()) {
    throw Fault(std::string(kTypePath) + " is unsendable, but sent to another thread");
  }
  return document->payload;
}

}  // namespace nilvo::py
