/*
 * Native callables run through py_trampoline in an embedded interpreter, and the checks look at
 * what Python would see: the result or null, the class and text of the pending exception, and a
 * call depth that is back at zero. The small callables at the top leave in different ways, by
 * throwing, by returning null with or without an error set, or by returning an object. The later
 * tests give match_arguments and the argument converters good and bad input and compare the error
 * wording exactly. After a refusal, take_error hands over the pending exception as a type and a
 * message.
 */
#include "nilvo-pyvalue/src/bind/bind.hpp"
#include "nilvo-pyvalue/tests/embedded_python.hpp"

#include <array>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

using nilvo::py::PyRef;
using namespace nilvo::py::testing;



PyObject* throws_runtime_error(PyObject*, PyObject*, PyObject*) { throw std::runtime_error("engine invariant broken"); }
PyObject* throws_fault(PyObject*, PyObject*, PyObject*) { throw nilvo::py::Fault("x is unsendable"); }
// An int is no std::exception, so a handler for that class alone would let it escape into the
// interpreter's C frames. It has no text to pass on either.
PyObject* throws_int(PyObject*, PyObject*, PyObject*) { throw 42; }
// The exception is an ordinary one but its text is empty, so the fault has to fall back to the
// same words as for a thrown int.
PyObject* throws_empty_text(PyObject*, PyObject*, PyObject*) { throw std::logic_error(""); }
PyObject* throws_bad_alloc(PyObject*, PyObject*, PyObject*) { throw std::bad_alloc(); }
// The C API expects null to come with an exception set. Here none is set, so the trampoline has to
// supply one.
PyObject* returns_null_silently(PyObject*, PyObject*, PyObject*) { return nullptr; }
PyObject* raises_value_error(PyObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_ValueError, "parse error: bad");
  return nullptr;
}
// Reports the depth as seen from inside the call, which a test cannot read from outside.
PyObject* returns_depth(PyObject*, PyObject*, PyObject*) { return PyLong_FromLong(nilvo::py::call_depth()); }

TEST(Boundary, CppExceptionBecomesFaultException) {
  struct Case {
    nilvo::py::CallImpl impl;
    std::string message;  // empty: some text, whatever it is
  };
  const Case cases[] = {
      {throws_runtime_error, "engine invariant broken"},
      {throws_fault, "x is unsendable"},
      {throws_int, "internal fault"},
      {throws_empty_text, "internal fault"},
      {returns_null_silently, ""},
  };
  // One row at a time: run the callable, take the pending error, and leave nothing behind for the
  // next row.
  for (const Case& c : cases) {
    PyObject* result = nilvo::py::py_trampoline(c.impl, nullptr, nullptr, nullptr);
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(PyErr_Occurred(), nullptr);
    Caught caught = take_error();
    PyObject* fault = nilvo::py::fault_exception_type();
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(caught.type.get(), fault);
    if (!c.message.empty()) {
      EXPECT_EQ(caught.message, c.message);
    } else {
      // A silent null brings no text of its own, so the row only asks that the fault says
      // something.
      EXPECT_FALSE(caught.message.empty());
    }
    // The depth must come down even when the callable leaves by an exception; otherwise later
    // calls would count from one too many.
    EXPECT_EQ(nilvo::py::call_depth(), 0);
  }
}

TEST(Boundary, OutOfMemoryIsMemoryError) {
  // Running out of memory keeps Python's own class instead of becoming a fault, so an ordinary
  // "except MemoryError" still catches it.
  EXPECT_EQ(nilvo::py::py_trampoline(throws_bad_alloc, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(take_error().type.get(), PyExc_MemoryError);
  EXPECT_EQ(nilvo::py::call_depth(), 0);
}

TEST(Boundary, FaultClassDerivesFromBaseExceptionOnly) {
  PyObject* fault = nilvo::py::fault_exception_type();
  ASSERT_NE(fault, nullptr);
  EXPECT_EQ(fault, nilvo::py::fault_exception_type()) << "made once per process";
  EXPECT_EQ(PyObject_IsSubclass(fault, PyExc_BaseException), 1);
  // Not being an Exception means that a script's "except Exception" does not swallow a fault.
  EXPECT_EQ(PyObject_IsSubclass(fault, PyExc_Exception), 0);
  PyRef bases = PyRef::steal(PyObject_GetAttrString(fault, "__bases__"));
  ASSERT_TRUE(bases);
  // The two subclass checks would also pass with a class in between; reading the direct bases
  // rules that out.
  ASSERT_EQ(PyTuple_Size(bases.get()), 1);
  EXPECT_EQ(PyTuple_GetItem(bases.get(), 0), PyExc_BaseException);
}

TEST(Boundary, ErrorsAndResultsPassThrough) {
  // Unlike returns_null_silently, this callable has set an error before it returns null, and that
  // error must arrive unchanged, not wrapped as a fault.
  EXPECT_EQ(nilvo::py::py_trampoline(raises_value_error, nullptr, nullptr, nullptr), nullptr);
  Caught caught = take_error();
  EXPECT_EQ(caught.type.get(), PyExc_ValueError);
  EXPECT_EQ(caught.message, "parse error: bad");

  PyRef depth = PyRef::steal(nilvo::py::py_trampoline(returns_depth, nullptr, nullptr, nullptr));
  ASSERT_TRUE(depth);
  // The callable saw depth 1 while it ran, and the next check sees 0 again.
  EXPECT_EQ(PyLong_AsLong(depth.get()), 1);
  EXPECT_EQ(nilvo::py::call_depth(), 0);
}

TEST(Boundary, ReleasesOutsideACallWaitForTheNextCall) {
  PyRef object = PyRef::steal(PyList_New(0));
  // The extra reference is the one given to release_ref. The list starts at count 1 and goes to 2,
  // so it outlives the release and its count can still be read: 2 while the release waits, 1 after
  // the next call enters.
  Py_INCREF(object.get());
  const Py_ssize_t before = Py_REFCNT(object.get());
  ASSERT_EQ(nilvo::py::call_depth(), 0);
  nilvo::py::release_ref(object.get());
  EXPECT_EQ(Py_REFCNT(object.get()), before) << "deferred while outside the module";
  PyRef result = PyRef::steal(nilvo::py::py_trampoline(returns_depth, nullptr, nullptr, nullptr));
  EXPECT_EQ(Py_REFCNT(object.get()), before - 1) << "applied when the next call entered";
}

constexpr const char* kRunNames[] = {"query", "input", "format"};
constexpr const char* kOpenNames[] = {"path", "graft", "no_graft", "descend"};
// The last number says how many leading names are required: all three for run(), only "path" for
// open(), whose other three may be left out.
const nilvo::py::Signature kRun{"run()", kRunNames, 3};
const nilvo::py::Signature kOpen{"open()", kOpenNames, 1};

// Takes over one reference per item, because PyTuple_SetItem steals it. Callers pass new
// references, which is why Py_True goes through Py_NewRef first.
PyRef make_tuple(std::initializer_list<PyObject*> items) {
  PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  Py_ssize_t i = 0;
  for (PyObject* item : items) PyTuple_SetItem(tuple.get(), i++, item);  // steals
  return tuple;
}

PyObject* text(const char* s) { return PyUnicode_FromString(s); }

TEST(Arguments, MismatchMessages) {
  struct Case {
    const nilvo::py::Signature* sig;
    PyRef args;
    // The values are new references too, but a dict does not steal them, so the loop below drops
    // them once they are stored.
    std::vector<std::pair<const char*, PyObject*>> kwargs;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({&kRun, make_tuple({text("/a"), text("{}")}), {},
                   "run() missing 1 required positional argument: 'format'"});
  cases.push_back({&kRun, make_tuple({text("/a")}), {},
                   "run() missing 2 required positional arguments: 'input' and 'format'"});
  cases.push_back({&kRun, make_tuple({}), {},
                   "run() missing 3 required positional arguments: 'query', 'input', and 'format'"});
  cases.push_back({&kRun, make_tuple({text("a"), text("b"), text("c"), text("d")}), {},
                   "run() takes 3 positional arguments but 4 were given"});
  cases.push_back({&kOpen, make_tuple({text("a"), Py_NewRef(Py_True), Py_NewRef(Py_True), Py_NewRef(Py_True),
                                       Py_NewRef(Py_True)}),
                   {},
                   "open() takes from 1 to 4 positional arguments but 5 were given"});
  cases.push_back({&kRun, make_tuple({text("a"), text("b"), text("c")}), {{"extra", text("x")}},
                   "run() got an unexpected keyword argument 'extra'"});
  // "input" is slot 1, which the positional "b" has already filled.
  cases.push_back({&kRun, make_tuple({text("a"), text("b"), text("c")}), {{"input", text("x")}},
                   "run() got multiple values for argument 'input'"});
  for (Case& c : cases) {
    PyRef kwargs = PyRef::steal(PyDict_New());
    for (auto& [k, v] : c.kwargs) {
      PyDict_SetItemString(kwargs.get(), k, v);
      Py_DECREF(v);
    }
    std::array<PyObject*, 4> out{};
    // The span is cut to the signature's own number of names, so run() gets three of the four
    // slots.
    EXPECT_FALSE(nilvo::py::match_arguments(*c.sig, c.args.get(), kwargs.get(),
                                            std::span<PyObject*>(out.data(), c.sig->names.size())));
    Caught caught = take_error();
    EXPECT_EQ(caught.type.get(), PyExc_TypeError);
    EXPECT_EQ(caught.message, c.message);
  }
}

TEST(Arguments, KeywordsFillTheirSlots) {
  PyRef args = make_tuple({text("p")});
  PyRef kwargs = PyRef::steal(PyDict_New());
  PyDict_SetItemString(kwargs.get(), "descend", Py_True);
  std::array<PyObject*, 4> out{};
  ASSERT_TRUE(nilvo::py::match_arguments(kOpen, args.get(), kwargs.get(), out));
  // The slots hold borrowed references, so args and kwargs must outlive these checks.
  EXPECT_EQ(str_of(out[0]), "p");
  // A null slot is how an omitted optional parameter shows; "descend" is the fourth name and lands
  // in slot 3.
  EXPECT_EQ(out[1], nullptr);
  EXPECT_EQ(out[2], nullptr);
  EXPECT_EQ(out[3], Py_True);
}

TEST(Arguments, Conversions) {
  PyRef one = PyRef::steal(PyLong_FromLong(1));
  // Truthiness is not enough: the int 1 is refused.
  EXPECT_FALSE(nilvo::py::flag_argument("graft", one.get()));
  EXPECT_EQ(take_error().message, "argument 'graft': expected bool, got int");
  // EXPECT_FALSE on an optional only asks whether it is empty, so a successful false has to be
  // compared as a whole.
  EXPECT_EQ(nilvo::py::flag_argument("graft", Py_False), std::optional<bool>(false));

  PyRef q = PyRef::steal(text("/a"));
  EXPECT_EQ(nilvo::py::text_argument("query", q.get()), std::optional<std::string>("/a"));
  EXPECT_FALSE(nilvo::py::text_argument("query", Py_None));
  EXPECT_EQ(take_error().message, "argument 'query': expected str, got NoneType");

  // A str is a sequence, but not a sequence of paths.
  EXPECT_FALSE(nilvo::py::text_list_argument("paths", q.get()));
  Caught caught = take_error();
  EXPECT_EQ(caught.type.get(), PyExc_TypeError);
  EXPECT_EQ(caught.message, "argument 'paths': expected a sequence of str, got str");
  PyRef list = PyRef::steal(PyList_New(0));
  PyList_Append(list.get(), q.get());
  // The first item is good and the second is not, so the message must name item 1, counted from
  // zero.
  PyList_Append(list.get(), one.get());
  EXPECT_FALSE(nilvo::py::text_list_argument("paths", list.get()));
  EXPECT_EQ(take_error().message, "argument 'paths': item 1: expected str, got int");

  PyRef bytes = PyRef::steal(PyBytes_FromString("/tmp"));
  // Python's path protocol lets bytes through, so this refusal comes from the converter's own
  // check for str.
  EXPECT_FALSE(nilvo::py::path_argument("path", bytes.get()));
  caught = take_error();
  EXPECT_EQ(caught.type.get(), PyExc_TypeError);
  EXPECT_EQ(nilvo::py::path_argument("path", q.get()), std::optional<std::string>("/a"));
}

}  // namespace
