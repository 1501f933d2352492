#include "nilvo-python/src/document/document_methods.hpp"

#include "nilvo-pyvalue/src/bind/method_def.hpp"
#include "nilvo-python/src/document/document_object.hpp"
#include "nilvo-python/src/document/document_run.hpp"
#include "nilvo-pyvalue/src/bind/args.hpp"
#include "nilvo-pyvalue/src/bind/boundary.hpp"
#include "nilvo-pyvalue/src/bind/errors.hpp"
#include "nilvo-pyvalue/src/value/value_to_py.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <array>
#include <variant>
#include <vector>

namespace nilvo::py {

PyObject* new_text(const std::string& text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

namespace {

constexpr const char* kQueryNames[] = {"query", "budget"};

// The run under the budget, or null with ValueError set.
std::optional<ResultRows> run_for(const DocumentPayload& payload, const QueryArguments& arguments) {
  std::optional<std::string_view> budget;
  if (arguments.budget) budget = *arguments.budget;
  auto rows = run_with_budget(payload.source, arguments.query, budget);
  if (!rows) {
    raise_engine_error(rows.error());
    return std::nullopt;
  }
  return std::move(*rows);
}

PyRef locator_list(const DocumentPayload& payload, const NodeRows& rows) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(rows.nodes.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < rows.nodes.size(); ++i) {
    PyObject* item = new_text(document_node_locator(payload.source, rows.nodes[i]));
    if (item == nullptr) return {};
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// Every item converted, each engine value released once it is; the first
// failed conversion drops what was made.
PyRef typed_list(const DocumentPayload& payload, ResultRows& rows) {
  if (auto* nodes = std::get_if<NodeRows>(&rows)) return locator_list(payload, *nodes);
  auto& values = std::get<ValueRows>(rows).values;
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = value_to_py(values[i]);
    values[i] = Value();
    if (item == nullptr) return {};
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

PyRef collect_typed_values(PyObject* receiver, const char* full_name, PyObject* args, PyObject* kwargs) {
  DocumentPayload* payload = document_of(receiver);
  if (payload == nullptr) return {};
  auto arguments = query_arguments(full_name, args, kwargs);
  if (!arguments) return {};
  auto rows = run_for(*payload, *arguments);
  if (!rows) return {};
  return typed_list(*payload, *rows);
}

PyObject* values_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  return collect_typed_values(receiver, "Document.values()", args, kwargs).release();
}

PyObject* value_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  PyRef list = collect_typed_values(receiver, "Document.value()", args, kwargs);
  if (!list) return nullptr;
  const Py_ssize_t count = PyList_Size(list.get());
  if (count == 0) Py_RETURN_NONE;
  if (count == 1) {
    PyObject* item = PyList_GetItem(list.get(), 0);
    Py_INCREF(item);
    return item;
  }
  raise_engine_error("query returned " + std::to_string(count) + " values; use values() for streams");
  return nullptr;
}

PyObject* records_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  DocumentPayload* payload = document_of(receiver);
  if (payload == nullptr) return nullptr;
  auto arguments = query_arguments("Document.records()", args, kwargs);
  if (!arguments) return nullptr;
  auto rows = run_for(*payload, *arguments);
  if (!rows) return nullptr;
  auto* values = std::get_if<ValueRows>(&*rows);
  if (values == nullptr) {
    raise_text(PyExc_TypeError, "records() expects record results; the query returned nodes");
    return nullptr;
  }
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values->values.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < values->values.size(); ++i) {
    Value& value = values->values[i];
    if (value.tag() != ValueTag::Record) {
      raise_text(PyExc_TypeError, "records() expects record results (rec(...)); got " + display_text(value));
      return nullptr;
    }
    PyObject* item = record_value_to_py(value);
    value = Value();
    if (item == nullptr) return nullptr;
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

PyObject* nodes_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  DocumentPayload* payload = document_of(receiver);
  if (payload == nullptr) return nullptr;
  auto arguments = query_arguments("Document.nodes()", args, kwargs);
  if (!arguments) return nullptr;
  auto rows = run_for(*payload, *arguments);
  if (!rows) return nullptr;
  auto* nodes = std::get_if<NodeRows>(&*rows);
  if (nodes == nullptr) {
    raise_text(PyExc_TypeError, "nodes() expects a node result; the query projected values (use values())");
    return nullptr;
  }
  return locator_list(*payload, *nodes).release();
}

constexpr const char kValuesDoc[] =
    "values($self, query, budget=None)\n--\n\n"
    "Execute `query` and return its values, typed: ints, floats,\n"
    "strings, None, datetimes, timedeltas, Quantity, dicts for\n"
    "records, lists. A node result renders as pointer/locator\n"
    "strings. `budget` (\"nodes=1M,bytes=2GiB,strict\") prices the\n"
    "query first and raises `ValueError` when its plan passes the\n"
    "bound, before anything is read.";

constexpr const char kValueDoc[] =
    "value($self, query, budget=None)\n--\n\n"
    "Execute `query` expecting at most one value: the typed\n"
    "value, or None when the result is empty. More than one\n"
    "value raises `ValueError` \u2014 use `values` for streams.";

constexpr const char kRecordsDoc[] =
    "records($self, query, budget=None)\n--\n\n"
    "Execute `query` expecting record results: a list of dicts.\n"
    "A non-record value raises `TypeError`.";

constexpr const char kNodesDoc[] =
    "nodes($self, query, budget=None)\n--\n\n"
    "Execute `query` expecting a node result: the matched nodes'\n"
    "pointers/locators. A value result raises `TypeError`.";

// The interpreter keeps pointers into these for the life of the class.
const std::array<PyMethodDef, 4> g_query_methods = {
    method_def<values_impl>("values", kValuesDoc),
    method_def<value_impl>("value", kValueDoc),
    method_def<records_impl>("records", kRecordsDoc),
    method_def<nodes_impl>("nodes", kNodesDoc),
};

}  // namespace

std::optional<QueryArguments> query_arguments(const char* full_name, PyObject* args, PyObject* kwargs) {
  const Signature signature{full_name, kQueryNames, 1};
  std::array<PyObject*, 2> slots{};
  if (!match_arguments(signature, args, kwargs, slots)) return std::nullopt;
  QueryArguments out;
  auto query = text_argument("query", slots[0]);
  if (!query) return std::nullopt;
  out.query = std::move(*query);
  if (slots[1] != nullptr && slots[1] != Py_None) {
    auto budget = text_argument("budget", slots[1]);
    if (!budget) return std::nullopt;
    out.budget = std::move(*budget);
  }
  return out;
}

std::span<const PyMethodDef> document_query_methods() { return g_query_methods; }

}  // namespace nilvo::py
