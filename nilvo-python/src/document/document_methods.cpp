/*
 * Runs the methods of the Python Document class: a call's arguments become a query and an optional
 * budget, the engine facade is asked once, and its answer becomes Python objects. Each method
 * first builds a MethodCall, then asks and converts inside an inner block, so that the engine's
 * answer is gone before a failed conversion is looked at. Errors travel as the interpreter's
 * pending exception beside a null pointer, an empty PyRef or an empty optional, so a caller that
 * sees one of these just returns. A facade error is raised at once, while a MemoryError from a
 * conversion is first reworded to name the document.
 */
#include "nilvo-python/src/document/document.hpp"

#include "nilvo-base/src/memory/memory.hpp"
#include "nilvo-pyvalue/src/bind/bind.hpp"
#include "nilvo-pyvalue/src/value/py_value.hpp"

#include <array>
#include <vector>

namespace nilvo::py {

// The length is passed along, so a NUL byte inside the text does not end it.
PyObject* new_text(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

namespace {

// A list of texts from anything with `size()` and `[i]` giving a text.
template <class Texts>
PyObject* text_list(const Texts& texts) {
  // The list starts with empty slots. If a later item fails, dropping the half-filled list
  // releases the items already stored.
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    PyObject* item = new_text(texts[i]);
    if (item == nullptr) return nullptr;
    // The list takes over the item's reference, so the item must not be released here as well.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

}  // namespace

PyObject* line_list(const LocatorList& lines) { return text_list(lines); }

PyObject* text_list_of(const std::vector<std::string>& texts) { return text_list(texts); }

void raise_host_error(const HostError& error) { raise_exception_named(python_exception_name(error), error.message); }

void name_memory_fault(const HostDocument& document) {
  // The test for a pending exception must come first, because PyErr_ExceptionMatches may not be
  // called when none is set.
  if (PyErr_Occurred() == nullptr || PyErr_ExceptionMatches(PyExc_MemoryError) == 0) return;
  // Cleared first, so that the new error is built and raised with no exception pending.
  PyErr_Clear();
  const std::string refusal = system_memory_refusal();
  // A document shown as a.json gives "a.json: " and then the refusal; one with no shown name gives
  // the refusal alone, without a stray colon.
  raise_host_error(
      HostError{HostErrorKind::query, document.shown().empty() ? refusal : document.shown() + ": " + refusal});
}

namespace {

// The order matters: query_arguments reads the query from slot 0 and the budget from slot 1.
constexpr const char* kQueryNames[] = {"query", "budget"};

// The receiver's document and the converted arguments, or none with the
// exception set.
struct MethodCall {
  // Borrowed from the receiver, which the interpreter's caller keeps alive for the length of the
  // call.
  DocumentPayload* payload = nullptr;
  QueryArguments arguments;

  // The result is a view into the string held in arguments, so it must not outlive this
  // MethodCall. The methods keep the call in a local variable until they return.
  BudgetText budget() const {
    if (!arguments.budget) return std::nullopt;
    return std::string_view(*arguments.budget);
  }
};

// The receiver is checked before the arguments, so a wrong receiver or thread is reported even
// when the arguments are bad too.
std::optional<MethodCall> method_call(PyObject* receiver, const char* full_name, PyObject* args, PyObject* kwargs) {
  DocumentPayload* payload = document_of(receiver);
  if (payload == nullptr) return std::nullopt;
  auto arguments = query_arguments(full_name, args, kwargs);
  if (!arguments) return std::nullopt;
  return MethodCall{payload, std::move(*arguments)};
}

// The run under the budget, or none with the exception set. A node result
// keeps its node ids: `node_list` writes each locator straight into its text.
std::optional<QueryAnswer> answer_for(const MethodCall& call) {
  auto answer = query_document(call.payload->document, call.arguments.query, call.budget(), AnswerLocators::left);
  if (!answer) {
    raise_host_error(answer.error());
    return std::nullopt;
  }
  return std::move(*answer);
}

// Every item converted, each engine value released once it is; the first
// failed conversion drops what was made.
PyRef value_list(std::vector<Value>& values) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = value_to_py(values[i]);
    // Reset before the null test and before the next item, so a long result is not held in full in
    // both forms at once. The caller's vector is left with blank values.
    values[i] = Value();
    if (item == nullptr) return {};
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// The nodes' locators as texts, each made from the writer's view: no buffer
// of every locator first.
PyRef node_list(const HostDocument& document, std::span<const std::uint64_t> nodes) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(nodes.size())));
  if (!list) return {};
  LocatorStream writer(document);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // The new str copies the characters, so the writer's view is needed only until this call
    // returns.
    PyObject* item = new_text(writer(nodes[i]));
    if (item == nullptr) return {};
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// A node result renders as its locators.
PyRef typed_list(const MethodCall& call, QueryAnswer& answer) {
  if (answer.nodes) return node_list(call.payload->document, answer.node_ids);
  return value_list(answer.values);
}

// Shared by values() and value(). Both early returns leave an exception that is already worded;
// only a failed conversion, seen as an empty list, goes on to name_memory_fault, which changes
// nothing but a MemoryError.
PyRef collect_typed_values(PyObject* receiver, const char* full_name, PyObject* args, PyObject* kwargs) {
  auto call = method_call(receiver, full_name, args, kwargs);
  if (!call) return {};
  PyRef list;
  {
    auto answer = answer_for(*call);
    if (!answer) return {};
    list = typed_list(*call, *answer);
  }
  // The answer is given back before a failed conversion is named.
  if (!list) name_memory_fault(call->payload->document);
  return list;
}

// Releasing an empty reference gives null, which tells the interpreter that an exception is
// pending.
PyObject* values_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  return collect_typed_values(receiver, "Document.values()", args, kwargs).release();
}

// The whole result is converted before it is counted, so a query with three values builds all
// three and then raises "query returned 3 values". An empty result gives None, which the caller
// can't tell from a single value that is itself None.
PyObject* value_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  PyRef list = collect_typed_values(receiver, "Document.value()", args, kwargs);
  if (!list) return nullptr;
  const Py_ssize_t count = PyList_Size(list.get());
  if (count == 0) Py_RETURN_NONE;
  if (count == 1) {
    PyObject* item = PyList_GetItem(list.get(), 0);
    // PyList_GetItem only lends the item, and the list is dropped on return. Without a reference
    // of its own the item could be freed before the caller gets it.
    Py_INCREF(item);
    return item;
  }
  raise_engine_error("query returned " + std::to_string(count) + " values; use values() for streams");
  return nullptr;
}

// Every record converted; the first failed conversion drops what was made.
PyRef record_list(std::vector<Value>& values) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < values.size(); ++i) {
    Value& value = values[i];
    // Refuses a value that is no record, in the one message of the check.
    PyObject* item = record_value_to_py(value);
    value = Value();
    if (item == nullptr) return {};
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// The query has already run when the kind of result is checked. A node result is refused even if
// it matched nothing, while an empty value result gives an empty list.
PyObject* records_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  auto call = method_call(receiver, "Document.records()", args, kwargs);
  if (!call) return nullptr;
  PyRef list;
  {
    auto answer = answer_for(*call);
    if (!answer) return nullptr;
    if (answer->nodes) {
      raise_text(PyExc_TypeError, "records() expects record results; the query returned nodes");
      return nullptr;
    }
    list = record_list(answer->values);
  }
  if (!list) name_memory_fault(call->payload->document);
  return list.release();
}

// The mirror of records(): the result's kind decides, not its size, so a node query that matches
// nothing gives an empty list and a value query that yields nothing is still refused.
PyObject* nodes_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  auto call = method_call(receiver, "Document.nodes()", args, kwargs);
  if (!call) return nullptr;
  PyRef list;
  {
    auto answer = answer_for(*call);
    if (!answer) return nullptr;
    if (!answer->nodes) {
      raise_text(PyExc_TypeError, "nodes() expects a node result; the query projected values (use values())");
      return nullptr;
    }
    list = node_list(call->payload->document, answer->node_ids);
  }
  if (!list) name_memory_fault(call->payload->document);
  return list.release();
}

// The table's rows, text and HTML as a tuple, or null with the error set.
PyRef table_tuple(TableAnswer& result) {
  // Rows go first because converting them empties the engine's copies, which leaves more room for
  // the two texts.
  PyRef rows = value_list(result.rows);
  if (!rows) return {};
  PyRef text = PyRef::steal(new_text(result.text));
  if (!text) return {};
  PyRef html = PyRef::steal(new_text(result.html));
  if (!html) return {};
  // PyTuple_Pack takes references of its own, so the three locals still release theirs. Null on
  // failure becomes an empty PyRef.
  return PyRef::steal(PyTuple_Pack(3, rows.get(), text.get(), html.get()));
}

// Asks query_table rather than going through answer_for, so it raises the facade's error itself.
PyObject* table_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  auto call = method_call(receiver, "Document.table()", args, kwargs);
  if (!call) return nullptr;
  PyRef table;
  {
    auto result = query_table(call->payload->document, call->arguments.query, call->budget());
    if (!result) {
      raise_host_error(result.error());
      return nullptr;
    }
    table = table_tuple(*result);
  }
  if (!table) name_memory_fault(call->payload->document);
  return table.release();
}

// Only the plan is asked for, and its text is returned as one str.
PyObject* plan_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  auto call = method_call(receiver, "Document.plan()", args, kwargs);
  if (!call) return nullptr;
  PyRef plan;
  {
    auto text = query_plan(call->payload->document, call->arguments.query, call->budget());
    if (!text) {
      raise_host_error(text.error());
      return nullptr;
    }
    // The str is built while the engine's text is still alive; that text goes at the end of this
    // block.
    plan = PyRef::steal(new_text(*text));
  }
  if (!plan) name_memory_fault(call->payload->document);
  return plan.release();
}

// CPython takes the first line, up to the "--" and blank line, as the signature shown by inspect,
// and only if it starts with the method's own name. Keep it in step with kQueryNames and the
// method table when renaming.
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

constexpr const char kTableDoc[] =
    "table($self, query, budget=None)\n--\n\n"
    "Run a query whose closing command is `@| table` and return\n"
    "`(rows, text, html)`: the rows as typed values (records as\n"
    "dicts; a document's own table as its rows' records), the\n"
    "text table as `run` renders it, and the HTML grid every\n"
    "browser host renders (dress it with `nilvo.TABLE_CSS`).\n"
    "Raises `ValueError` when the query does not close in\n"
    "`@| table`, or when `budget` refuses it.";

constexpr const char kPlanDoc[] =
    "plan($self, query, budget=None)\n--\n\n"
    "Price `query` before it runs: its static plan as the\n"
    "`nilvo/plan` tulm payload \u2014 per step the nodes and bytes it\n"
    "may reach as ranges (`nodes-min`, `nodes-max`, \u2026), from the\n"
    "document's own estimate. With `budget`, the estimators stop\n"
    "counting at the budget's cap, as `values(..., budget=)` does\n"
    "before refusing.";

// The interpreter keeps pointers into these for the life of the class.
const std::array<PyMethodDef, 6> g_document_methods = {
    method_def<values_impl>("values", kValuesDoc),
    method_def<value_impl>("value", kValueDoc),
    method_def<records_impl>("records", kRecordsDoc),
    method_def<nodes_impl>("nodes", kNodesDoc),
    method_def<table_impl>("table", kTableDoc),
    method_def<plan_impl>("plan", kPlanDoc),
};

}  // namespace

std::optional<QueryArguments> query_arguments(const char* full_name, PyObject* args, PyObject* kwargs) {
  const Signature signature{full_name, kQueryNames, 1};
  // Slots start as null, and a budget that was left out stays so. The query's slot is used below
  // without a null test, which relies on match_arguments refusing a call without a query.
  std::array<PyObject*, 2> slots{};
  if (!match_arguments(signature, args, kwargs, slots)) return std::nullopt;
  QueryArguments out;
  auto query = text_argument("query", slots[0]);
  if (!query) return std::nullopt;
  out.query = std::move(*query);
  // Leaving the budget out and passing None both mean no budget. An empty string is not treated
  // that way and is passed on as a budget.
  if (slots[1] != nullptr && slots[1] != Py_None) {
    auto budget = text_argument("budget", slots[1]);
    if (!budget) return std::nullopt;
    out.budget = std::move(*budget);
  }
  return out;
}

// The span points at the array itself, without a copy.
std::span<const PyMethodDef> document_methods() { return g_document_methods; }

}  // namespace nilvo::py
