#include "nilvo-pyvalue/src/value/py_value.hpp"

#include "nilvo-pyvalue/src/bind/bind.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::py {

namespace {

// Takes a result of the host; a failure that left no exception gets one, so
// that every null leaving this file has its error set.
PyRef checked(PyObject* object) {
  if (object == nullptr && PyErr_Occurred() == nullptr) {
    PyObject* fault = fault_exception_type();
    if (fault != nullptr) PyErr_SetString(fault, "a Python call failed without setting an error");
  }
  return PyRef::steal(object);
}

PyRef text_object(const std::string& text) {
  return checked(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
}

// "datetime" is looked up afresh every time: nothing is kept between calls.
PyRef datetime_module() { return checked(PyImport_ImportModule("datetime")); }

PyRef attribute(const PyRef& object, const char* name) {
  return checked(PyObject_GetAttrString(object.get(), name));
}

PyRef instant_to_py(const Instant& instant) {
  PyRef module = datetime_module();
  if (!module) return {};
  PyRef zone;
  if (instant.offset) {
    PyRef timedelta = attribute(module, "timedelta");
    if (!timedelta) return {};
    const int offset_seconds = static_cast<int>(*instant.offset) * 60;
    PyRef delta = checked(PyObject_CallFunction(timedelta.get(), "ii", 0, offset_seconds));
    if (!delta) return {};
    PyRef timezone = attribute(module, "timezone");
    if (!timezone) return {};
    zone = checked(PyObject_CallFunctionObjArgs(timezone.get(), delta.get(), nullptr));
  } else {
    PyRef timezone = attribute(module, "timezone");
    if (!timezone) return {};
    zone = attribute(timezone, "utc");
  }
  if (!zone) return {};

  PyRef datetime = attribute(module, "datetime");
  if (!datetime) return {};
  PyRef at = checked(PyObject_CallMethod(datetime.get(), "fromtimestamp", "LO",
                                         static_cast<long long>(instant.seconds), zone.get()));
  if (!at) return {};
  // Sub-microsecond digits are dropped, never rounded.
  PyRef microsecond = checked(PyLong_FromUnsignedLong(instant.nanos / 1000));
  if (!microsecond) return {};
  PyRef keywords = checked(PyDict_New());
  if (!keywords) return {};
  if (PyDict_SetItemString(keywords.get(), "microsecond", microsecond.get()) != 0) return {};
  PyRef replace = attribute(at, "replace");
  if (!replace) return {};
  PyRef no_arguments = checked(PyTuple_New(0));
  if (!no_arguments) return {};
  return checked(PyObject_Call(replace.get(), no_arguments.get(), keywords.get()));
}

PyRef duration_to_py(const Duration& duration) {
  PyRef module = datetime_module();
  if (!module) return {};
  PyRef timedelta = attribute(module, "timedelta");
  if (!timedelta) return {};
  // Floor form: -1.5 s is (-2 s, 500000000 ns) and so timedelta(0, -2, 500000).
  return checked(PyObject_CallFunction(timedelta.get(), "iLk", 0, static_cast<long long>(duration.seconds),
                                       static_cast<unsigned long>(duration.nanos / 1000)));
}

PyRef library_to_py(const LibraryValue& library) {
  if (void* host = library.host_object()) return PyRef::borrow(static_cast<PyObject*>(host));
  raise_text(PyExc_TypeError, library.kind() + " is a library value of another library");
  return {};
}

// One container being filled. Lists (and table rows) are sized up front and
// filled by index; records and rows under a header fill a dict in field order.
enum class FrameKind { List, Record, TableRows, RowList, RowRecord };

struct Frame {
  FrameKind kind;
  PyRef out;
  std::size_t size = 0;
  std::size_t next = 0;
  const List* list = nullptr;
  const Fields* fields = nullptr;
  const TableData* table = nullptr;
  const std::vector<Value>* row = nullptr;
};

enum class Step { Leaf, Opened, Failed };

// Converts with its own stack instead of recursion, so nesting of any depth
// fits. Every partly built object lives in a frame; leaving early releases them.
class Converter {
 public:
  PyObject* run(const Value& root) {
    PyRef leaf;
    const Step first = start(root, leaf);
    if (first == Step::Failed) return nullptr;
    if (first == Step::Leaf) return leaf.release();
    for (;;) {
      Frame& top = stack_.back();
      if (top.next == top.size) {
        PyRef done = std::move(top.out);
        stack_.pop_back();
        if (stack_.empty()) return done.release();
        if (!attach(stack_.back(), std::move(done))) return nullptr;
        continue;
      }
      PyRef child;
      const Step step = start_child(top, child);  // may push: `top` is not used after this
      if (step == Step::Failed) return nullptr;
      if (step == Step::Leaf && !attach(stack_.back(), std::move(child))) return nullptr;
    }
  }

 private:
  Step open(Frame frame, PyObject* container) {
    frame.out = checked(container);
    if (!frame.out) return Step::Failed;
    stack_.push_back(std::move(frame));
    return Step::Opened;
  }

  static Step leaf_of(PyRef object, PyRef& leaf) {
    if (!object) return Step::Failed;
    leaf = std::move(object);
    return Step::Leaf;
  }

  static PyObject* new_list(std::size_t size) { return PyList_New(static_cast<Py_ssize_t>(size)); }

  Step start(const Value& value, PyRef& leaf) {
    switch (value.tag()) {
      case ValueTag::Null:
        return leaf_of(PyRef::borrow(Py_None), leaf);
      case ValueTag::Boolean:
        return leaf_of(checked(PyBool_FromLong(value.as_bool() ? 1 : 0)), leaf);
      case ValueTag::Integer:
        return leaf_of(checked(PyLong_FromLongLong(value.as_int())), leaf);
      case ValueTag::Float:
        return leaf_of(checked(PyFloat_FromDouble(value.as_float())), leaf);
      case ValueTag::Text:
        return leaf_of(text_object(value.as_text()), leaf);
      case ValueTag::List: {
        const std::size_t size = value.as_list().size();
        Frame frame{FrameKind::List, {}, size};
        frame.list = &value.as_list();
        return open(std::move(frame), new_list(size));
      }
      case ValueTag::Record: {
        Frame frame{FrameKind::Record, {}, value.as_record().size()};
        frame.fields = &value.as_record();
        return open(std::move(frame), PyDict_New());
      }
      case ValueTag::Table: {
        const std::size_t size = value.as_table().rows.size();
        Frame frame{FrameKind::TableRows, {}, size};
        frame.table = &value.as_table();
        return open(std::move(frame), new_list(size));
      }
      case ValueTag::Instant:
        return leaf_of(instant_to_py(value.as_instant()), leaf);
      case ValueTag::Duration:
        return leaf_of(duration_to_py(value.as_duration()), leaf);
      case ValueTag::Period:
        return leaf_of(text_object(display_text(value)), leaf);
      case ValueTag::Quantity:
        return leaf_of(checked(quantity_to_py(value.as_quantity())), leaf);
      case ValueTag::LibraryValue:
        return leaf_of(library_to_py(*value.as_library()), leaf);
    }
    if (PyObject* fault = fault_exception_type()) raise_text(fault, "a value of unknown kind");
    return Step::Failed;
  }

  // A table row as a list item: with a header a record of the shorter length;
  // without one, a table of one-cell rows gives the cells themselves (None for
  // an empty row); otherwise a list of the row's cells.
  Step start_row(const TableData& table, std::size_t index, PyRef& leaf) {
    const std::vector<Value>& row = table.rows[index];
    if (table.header) {
      Frame frame{FrameKind::RowRecord, {}, std::min(table.header->size(), row.size())};
      frame.table = &table;
      frame.row = &row;
      return open(std::move(frame), PyDict_New());
    }
    if (table.rows.front().size() == 1) {
      if (row.empty()) return leaf_of(PyRef::borrow(Py_None), leaf);
      return start(row.front(), leaf);
    }
    Frame frame{FrameKind::RowList, {}, row.size()};
    frame.row = &row;
    return open(std::move(frame), new_list(row.size()));
  }

  Step start_child(const Frame& frame, PyRef& leaf) {
    const std::size_t i = frame.next;
    switch (frame.kind) {
      case FrameKind::List:
        return start((*frame.list)[i], leaf);
      case FrameKind::Record:
        return start((*frame.fields)[i].value, leaf);
      case FrameKind::TableRows:
        return start_row(*frame.table, i, leaf);
      case FrameKind::RowList:
      case FrameKind::RowRecord:
        return start((*frame.row)[i], leaf);
    }
    return Step::Failed;
  }

  // Stores a finished child at the frame's next place. Keys are made after
  // their values; a repeated name keeps its first place and takes the last value.
  static bool attach(Frame& frame, PyRef child) {
    const std::size_t i = frame.next++;
    switch (frame.kind) {
      case FrameKind::List:
      case FrameKind::TableRows:
      case FrameKind::RowList:
        return PyList_SetItem(frame.out.get(), static_cast<Py_ssize_t>(i), child.release()) == 0;
      case FrameKind::Record:
      case FrameKind::RowRecord: {
        const std::string& name =
            frame.kind == FrameKind::Record ? (*frame.fields)[i].name : (*frame.table->header)[i];
        PyRef key = text_object(name);
        if (!key) return false;
        return PyDict_SetItem(frame.out.get(), key.get(), child.get()) == 0;
      }
    }
    return false;
  }

  std::vector<Frame> stack_;
};

}  // namespace

PyObject* value_to_py(const Value& value) { return Converter().run(value); }

PyObject* record_value_to_py(const Value& value) {
  if (value.is(ValueTag::Record)) return value_to_py(value);
  raise_text(PyExc_TypeError, "records() expects record results (rec(...)); got " + display_text(value));
  return nullptr;
}

}  // namespace nilvo::py
