/*
 * Prices a query against a Document's source and hands the written plan to Python, without running
 * the query. A call enters through plan_entry, and plan_impl turns the receiver and arguments into
 * a source and text views for document_plan_payload. That function parses the budget, prices the
 * query and writes the payload; its error text comes back to be raised as a Python exception.
 */
#include "nilvo-python/src/document/document_plan.hpp"

#include "nilvo-python/src/document/document_methods.hpp"
#include "nilvo-python/src/document/document_object.hpp"
#include "nilvo-python/src/document/document_run.hpp"
#include "nilvo-pyvalue/src/bind/boundary.hpp"
#include "nilvo-pyvalue/src/bind/errors.hpp"
#include "nilvo-engine/src/plan/plan.hpp"

#include <array>
#include <utility>

namespace nilvo::py {

std::expected<std::string, std::string> document_plan_payload(const DocumentSource& source, std::string_view query,
                                                              std::optional<std::string_view> budget_text) {
  // Stays empty both for a missing budget and for a text that parses to no budget; plan_query then
  // sets no caps from it.
  std::optional<Budget> budget;
  if (budget_text) {
    auto read = parse_budget_text(*budget_text);
    if (!read) return std::unexpected(std::move(read.error()));
    budget = *read;
  }
  auto plan = plan_query(source, query, budget);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return write_plan_payload(*plan, query);
}

namespace {

PyObject* plan_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  DocumentPayload* payload = document_of(receiver);
  if (payload == nullptr) return nullptr;
  auto arguments = query_arguments("Document.plan()", args, kwargs);
  if (!arguments) return nullptr;
  // A view into the string held by arguments, which must outlive the call below.
  std::optional<std::string_view> budget;
  if (arguments->budget) budget = *arguments->budget;
  auto text = document_plan_payload(payload->source, arguments->query, budget);
  if (!text) {
    raise_engine_error(text.error());
    return nullptr;
  }
  return PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), "replace");
}

// plan_impl can throw, since document_of throws a Fault on a foreign thread, so the method table
// points here and not at plan_impl.
PyObject* plan_entry(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py_trampoline(plan_impl, self, args, kwargs);
}

constexpr const char kPlanDoc[] =
    "plan($self, query, budget=None)\n--\n\n"
    "Price `query` before it runs: its static plan as the\n"
    "`nilvo/plan` tulm payload \u2014 per step the nodes and bytes it\n"
    "may reach as ranges (`nodes-min`, `nodes-max`, \u2026), from the\n"
    "document's own estimate. With `budget`, the estimators stop\n"
    "counting at the budget's cap, as `values(..., budget=)` does\n"
    "before refusing.";

// The entry takes three parameters, so METH_KEYWORDS must stay with the cast: it makes the
// interpreter pass kwargs. There is no empty closing entry, as the span carries the length.
const std::array<PyMethodDef, 1> g_plan_methods = {
    PyMethodDef{"plan", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&plan_entry)),
                METH_VARARGS | METH_KEYWORDS, kPlanDoc},
};

}  // namespace

std::span<const PyMethodDef> document_plan_methods() { return g_plan_methods; }

}  // namespace nilvo::py
