/*
 * Runs a query that closes in a table and returns its rows as Python objects together with a text
 * and an HTML rendering. table_impl first passes a given budget through check_query_budget, then
 * calls build_table_result, and last converts the result into a tuple. Both renderings are made
 * from the C++ rows, so they must be finished before the conversion starts to empty those rows.
 * Query and budget errors travel as text until table_impl raises them.
 */
#include "nilvo-python/src/document/document_table.hpp"

#include "nilvo-python/src/document/document_methods.hpp"
#include "nilvo-python/src/document/document_object.hpp"
#include "nilvo-python/src/document/document_run.hpp"
#include "nilvo-pyvalue/src/bind/boundary.hpp"
#include "nilvo-pyvalue/src/bind/errors.hpp"
#include "nilvo-pyvalue/src/value/value_to_py.hpp"
#include "nilvo-engine/src/exec/operand/strip_closing_table.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/exec/run/module_call_settings.hpp"
#include "nilvo-engine/src/exec/tabula/grid_html.hpp"
#include "nilvo-engine/src/exec/tabula/table_grid.hpp"
#include "nilvo-engine/src/plan/budget_check.hpp"
#include "nilvo-engine/src/plan/budget_text.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-engine/src/stdlib/record_text.hpp"

#include <array>
#include <utility>

namespace nilvo::py {

std::expected<TableResult, std::string> build_table_result(const DocumentSource& source, std::string_view query) {
  const RunSettings settings = module_call_settings();
  const Adapter& adapter = source.adapter();
  auto prepared = parse_query_for_source(query, {}, adapter, settings);
  if (!prepared) return std::unexpected(prepared.error().display());
  // Must come between parsing and running: it changes the prepared query, and the request to
  // render is then read from the outcome of the run.
  strip_closing_table(*prepared);
  auto outcome = execute_query_on_source(*prepared, adapter, settings);
  if (!outcome) return std::unexpected(outcome.error().display());
  // Tested after the run, so a failure while running is reported ahead of a missing table stage.
  if (!outcome->render_request || outcome->render_request->flags[2] != 0)
    return std::unexpected(std::string("the query does not close in @| table"));
  // Refers into outcome, which lives to the end of the function; below, only its rows member is
  // moved from, so the column names stay valid.
  const std::vector<std::string>& columns = outcome->render_request->arguments;
  TableResult result;
  // The callback gives a node the same locator text as run_document_lines does, so it reads alike
  // in a table and in a list of lines.
  result.rows = render_table_cells(adapter, std::move(outcome->rows), columns,
                                   [&source](NodeId node) { return document_node_locator(source, node); });
  result.text = write_records(result.rows, columns, false, ',');
  result.html = render_table_html(result.rows, columns);
  return result;
}

// Makes the same checks as run_with_budget, which cannot serve here because it returns rows alone,
// while the table also needs the render request.
std::expected<void, std::string> check_query_budget(const DocumentSource& source, std::string_view query,
                                                    std::string_view budget_text) {
  auto budget = parse_budget_text(budget_text);
  if (!budget) return std::unexpected(std::move(budget.error()));
  // Text that parses to no budget passes at once, and the query is not even parsed here.
  if (!*budget) return {};
  // Priced as written, with the closing stage still on.
  auto plan = plan_query(source, query, *budget);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (auto refusal = check_budget(**budget, *plan))
    return std::unexpected(QueryError(QueryErrorKind::Refused, std::move(*refusal)).display());
  return {};
}

namespace {

PyObject* table_impl(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  DocumentPayload* payload = document_of(receiver);
  if (payload == nullptr) return nullptr;
  auto arguments = query_arguments("Document.table()", args, kwargs);
  if (!arguments) return nullptr;
  // Checked ahead of the run, so a refused query never reaches build_table_result.
  if (arguments->budget) {
    auto checked = check_query_budget(payload->source, arguments->query, *arguments->budget);
    if (!checked) {
      raise_engine_error(checked.error());
      return nullptr;
    }
  }
  auto result = build_table_result(payload->source, arguments->query);
  if (!result) {
    raise_engine_error(result.error());
    return nullptr;
  }
  PyRef rows = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(result->rows.size())));
  if (!rows) return nullptr;
  for (std::size_t i = 0; i < result->rows.size(); ++i) {
    PyObject* item = value_to_py(result->rows[i]);
    // Released as soon as it is converted, so the C++ and Python forms of a large result do not
    // both stay in memory in full.
    result->rows[i] = Value();
    // Leaving with the list half filled is fine: unset slots are null, and list deallocation skips
    // them.
    if (item == nullptr) return nullptr;
    // Takes over the reference to item, so it must not be released here.
    PyList_SetItem(rows.get(), static_cast<Py_ssize_t>(i), item);
  }
  PyRef text = PyRef::steal(new_text(result->text));
  if (!text) return nullptr;
  PyRef html = PyRef::steal(new_text(result->html));
  if (!html) return nullptr;
  // The tuple takes its own references to the three objects, so the PyRefs still drop theirs on
  // return.
  return PyTuple_Pack(3, rows.get(), text.get(), html.get());
}

PyObject* table_entry(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py_trampoline(table_impl, self, args, kwargs);
}

constexpr const char kTableDoc[] =
    "table($self, query, budget=None)\n--\n\n"
    "Run a query whose closing command is `@| table` and return\n"
    "`(rows, text, html)`: the rows as typed values (records as\n"
    "dicts; a document's own table as its rows' records), the\n"
    "text table as `jov` prints it, and the HTML grid every\n"
    "browser host renders (dress it with `nilvo.TABLE_CSS`).\n"
    "Raises `ValueError` when the query does not close in\n"
    "`@| table`, or when `budget` refuses it.";

const std::array<PyMethodDef, 1> g_table_methods = {
    PyMethodDef{"table", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&table_entry)),
                METH_VARARGS | METH_KEYWORDS, kTableDoc},
};

}  // namespace

std::span<const PyMethodDef> document_table_methods() { return g_table_methods; }

}  // namespace nilvo::py
