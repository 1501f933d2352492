/*
 * The Python Document type is exercised from an embedded interpreter: what it shows of itself, and
 * what happens when a thread other than its creator uses or drops it. make_document wraps a small
 * JSON tree as a Python object, and on_other_thread lets a second thread run Python calls while
 * this one waits. The fixture holds a CallScope for the whole test, so the call depth between
 * calls is one here, not zero.
 */
#include "nilvo-python/src/document/document.hpp"

#include "nilvo-json/src/tree/json_tree.hpp"

#include "nilvo-pyvalue/src/bind/bind.hpp"
#include "nilvo-pyvalue/tests/embedded_python.hpp"

#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using nilvo::py::PyRef;
using namespace nilvo::py::testing;


// Each test runs as if inside a call, so that references it drops are
// released on this thread at once rather than queued for the next call,
// which may enter on another thread.
class Document : public ::testing::Test {
  nilvo::py::CallScope scope_;
};

// A document over "{}" that shows `format` as its word.
PyRef make_document(const char* format) {
  auto tree = nilvo::parse_json_document("{}");
  // A function that returns a value cannot use ASSERT_TRUE, which returns without one.
  EXPECT_TRUE(tree.has_value());
  // The format word is free text here and need not agree with the tree, which is JSON whatever the
  // word says.
  nilvo::HostDocument document(format, std::make_shared<const nilvo::JsonAdapter>(std::move(*tree)));
  auto payload = std::make_unique<nilvo::py::DocumentPayload>(nilvo::py::DocumentPayload{std::move(document)});
  return PyRef::steal(nilvo::py::wrap_document(std::move(payload)));
}

// Runs `work` on a new thread that takes the interpreter lock for it.
template <class Work>
void on_other_thread(Work work) {
  // The interpreter lock must be given up before the join. If this thread kept it, the new one
  // would wait in PyGILState_Ensure forever and the join would never end.
  PyThreadState* saved = PyEval_SaveThread();
  std::thread thread([&] {
    PyGILState_STATE state = PyGILState_Ensure();
    work();
    PyGILState_Release(state);
  });
  // Join first, then take the lock back; in the other order the worker could be left waiting for a
  // lock held by the thread that joins it.
  thread.join();
  PyEval_RestoreThread(saved);
}

TEST_F(Document, ReprAndFormatShowTheFormatUnquoted) {
  PyRef document = make_document("json");
  ASSERT_TRUE(document);
  PyRef repr = PyRef::steal(PyObject_Repr(document.get()));
  EXPECT_EQ(utf8(repr.get()), "<nilvo.Document format='json'>");
  PyRef format = PyRef::steal(PyObject_GetAttrString(document.get(), "format"));
  EXPECT_EQ(utf8(format.get()), "json");

  PyRef odd = make_document("a'b");
  PyRef odd_repr = PyRef::steal(PyObject_Repr(odd.get()));
  // The quote inside the word is neither escaped nor does it change the outer quotes, as Python's
  // repr of a str would do.
  EXPECT_EQ(utf8(odd_repr.get()), "<nilvo.Document format='a'b'>");
  EXPECT_EQ(nilvo::py::call_depth(), 1) << "each call leaves the depth as it found it";
}

TEST_F(Document, UseFromAnotherThreadIsAFaultAndTheOwnerKeepsWorking) {
  PyRef document = make_document("yaml");
  ASSERT_TRUE(document);
  bool faulted = false;
  std::string message;
  on_other_thread([&] {
    PyObject* repr = PyObject_Repr(document.get());
    EXPECT_EQ(repr, nullptr);
    // The pending error belongs to the thread that raised it, so it has to be examined and fetched
    // in here, before the thread ends.
    faulted = PyErr_ExceptionMatches(nilvo::py::fault_exception_type()) != 0 &&
              PyErr_ExceptionMatches(PyExc_Exception) == 0;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    if (value != nullptr) {
      PyRef text = PyRef::steal(PyObject_Str(value));
      message = utf8(text.get());
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    Py_XDECREF(repr);
  });
  EXPECT_TRUE(faulted);
  EXPECT_EQ(message, "_nilvo::Document is unsendable, but sent to another thread");
  // A refused use must not spoil the object: its own thread can still read it.
  PyRef format = PyRef::steal(PyObject_GetAttrString(document.get(), "format"));
  EXPECT_EQ(utf8(format.get()), "yaml");
}

TEST_F(Document, DroppedOnAnotherThreadReportsThroughTheUnraisableHook) {
  // The hook is a list's append: each report lands in the list.
  PyRef sys = PyRef::steal(PyImport_ImportModule("sys"));
  ASSERT_TRUE(sys);
  PyRef dropped = PyRef::steal(PyList_New(0));
  PyRef append = PyRef::steal(PyObject_GetAttrString(dropped.get(), "append"));
  ASSERT_EQ(PyObject_SetAttrString(sys.get(), "unraisablehook", append.get()), 0);

  // The test gives up its PyRef and keeps a bare pointer, so the decrement on the other thread
  // drops the last reference and the object is destroyed there.
  PyObject* document = make_document("html").release();
  ASSERT_NE(document, nullptr);
  on_other_thread([&] { Py_DECREF(document); });

  PyRef original = PyRef::steal(PyObject_GetAttrString(sys.get(), "__unraisablehook__"));
  // The interpreter's own hook goes back in before the reports are examined, so a failed check
  // below does not leave the list's append installed for later tests.
  ASSERT_EQ(PyObject_SetAttrString(sys.get(), "unraisablehook", original.get()), 0);
  ASSERT_EQ(PyList_Size(dropped.get()), 1);
  PyRef error = PyRef::steal(PyObject_GetAttrString(PyList_GetItem(dropped.get(), 0), "exc_value"));
  ASSERT_TRUE(error);
  // A destructor has no caller to raise to, so the failure can only be reported, and it is a
  // RuntimeError here, not the fault class used for a refused call.
  EXPECT_EQ(PyObject_IsInstance(error.get(), PyExc_RuntimeError), 1);
  PyRef text = PyRef::steal(PyObject_Str(error.get()));
  EXPECT_EQ(utf8(text.get()), "_nilvo::Document is unsendable, but is being dropped on another thread");
}

TEST_F(Document, ReceiverMustBeADocument) {
  PyRef number = PyRef::steal(PyLong_FromLong(3));
  // Null comes with a TypeError already pending, so a method can simply return null itself.
  EXPECT_EQ(nilvo::py::document_of(number.get()), nullptr);
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_TypeError));
  PyErr_Clear();
}

}  // namespace
