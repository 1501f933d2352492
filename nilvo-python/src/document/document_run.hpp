#pragma once

// One query on a Document's source: run options built afresh, an optional
// budget priced and checked before anything is read, and the result proper.

#include "nilvo-python/src/document/document_source.hpp"
#include "nilvo-engine/src/exec/correlate/rows.hpp"
#include "nilvo-engine/src/plan/plan.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::py {

// The run's nodes or values, or the displayed error of parsing or running.
std::expected<ResultRows, std::string> document_execute(const DocumentSource& source, std::string_view query);

// The query priced against the source, capped by the budget when one is
// given; only a parse failure is an error (its display).
std::expected<PricedPlan, std::string> plan_query(const DocumentSource& source, std::string_view query,
                                                  const std::optional<Budget>& budget);

// The budget text is read before the query: its message, unchanged, is the
// error. A plan past the budget is refused ("refused: {sentence}") and the
// source is not read; an absent or empty budget runs unpriced.
std::expected<ResultRows, std::string> run_with_budget(const DocumentSource& source, std::string_view query,
                                                       std::optional<std::string_view> budget_text);

// The result as lines: each node's locator, or each value's text form.
std::expected<std::vector<std::string>, std::string> run_document_lines(const DocumentSource& source,
                                                                        std::string_view query);

}  // namespace nilvo::py
