/*
 * Parses, prices and runs one query on a Document's source, with query failures handed back as
 * display text. Parsing starts from fresh module_call_settings and the source's adapter.
 * document_execute is the plain run; run_with_budget puts a parsed budget and plan_query in front
 * of it, and run_document_lines turns its rows into strings.
 */
#include "nilvo-python/src/document/document_run.hpp"

#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/exec/run/module_call_settings.hpp"
#include "nilvo-engine/src/plan/budget_check.hpp"
#include "nilvo-engine/src/plan/budget_text.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <utility>
#include <variant>

namespace nilvo::py {

std::expected<ResultRows, std::string> document_execute(const DocumentSource& source, std::string_view query) {
  // The budget, when there is one, was checked by the caller; the run itself
  // carries none.
  const RunSettings settings = module_call_settings();
  const Adapter& adapter = source.adapter();
  auto prepared = parse_query_for_source(query, {}, adapter, settings);
  if (!prepared) return std::unexpected(prepared.error().display());
  auto outcome = execute_query_on_source(*prepared, adapter, settings);
  if (!outcome) return std::unexpected(outcome.error().display());
  // The rows are a member of outcome, so without the explicit move they would be copied.
  return std::move(outcome->rows);
}

std::expected<PricedPlan, std::string> plan_query(const DocumentSource& source, std::string_view query,
                                                  const std::optional<Budget>& budget) {
  const RunSettings settings = module_call_settings();
  const Adapter& adapter = source.adapter();
  auto prepared = parse_query_for_source(query, {}, adapter, settings);
  if (!prepared) return std::unexpected(prepared.error().display());
  // The default caps stand when no budget is given.
  PlanCaps caps;
  if (budget) caps = PlanCaps{budget->nodes, budget->bytes};
  return price_plan(prepared->query, adapter, caps);
}

std::expected<ResultRows, std::string> run_with_budget(const DocumentSource& source, std::string_view query,
                                                       std::optional<std::string_view> budget_text) {
  if (!budget_text) return document_execute(source, query);
  auto budget = parse_budget_text(*budget_text);
  if (!budget) return std::unexpected(std::move(budget.error()));
  // The outer level is the parse result, the inner one an optional budget: text that parses to no
  // budget skips pricing altogether.
  if (!*budget) return document_execute(source, query);
  // This parses the query for the price alone, and document_execute parses it again for the run,
  // so with a budget a malformed query fails here first.
  auto plan = plan_query(source, query, *budget);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (auto refusal = check_budget(**budget, *plan)) {
    return std::unexpected(QueryError(QueryErrorKind::Refused, std::move(*refusal)).display());
  }
  return document_execute(source, query);
}

std::expected<std::vector<std::string>, std::string> run_document_lines(const DocumentSource& source,
                                                                        std::string_view query) {
  auto rows = document_execute(source, query);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<std::string> lines;
  // A result holds node rows or value rows; std::get below throws on anything else, so a further
  // kind of rows needs its own branch.
  if (auto* nodes = std::get_if<NodeRows>(&*rows)) {
    lines.reserve(nodes->nodes.size());
    for (NodeId node : nodes->nodes) lines.push_back(document_node_locator(source, node));
  } else {
    // Taken by reference, so that the loop can empty each value in place.
    auto& values = std::get<ValueRows>(*rows).values;
    lines.reserve(values.size());
    for (Value& value : values) {
      lines.push_back(value_to_text(value));
      value = Value();  // released as it is written
    }
  }
  return lines;
}

}  // namespace nilvo::py
