#pragma once

// The model's answers to the navigation operations of the adapter interface: the
// tree of root, tables, listed rows and non-null cells, names, parents, values
// and built-in attributes, the child-step fast path, the row count, and what
// plan pricing may ask before anything is read.
// Invariants: every operation decodes its id and checks the table, the row and
// the column against the model, so a word that names no node answers none, empty
// or false; parent and children agree; only `children`, `children_matching`,
// the "n-rows" and "rowid" attributes and the fast path read rows, and pricing
// never reads.

#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-relational/src/model/model.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

std::vector<RelationalNodeId> relational_children(RelationalModel& model, RelationalNodeId node);
std::optional<std::string> relational_name(const RelationalModel& model, RelationalNodeId node);
std::optional<RelationalNodeId> relational_parent(const RelationalModel& model, RelationalNodeId node);
// A row's cell in the first column of that name, Null included.
std::optional<Value> relational_property(const RelationalModel& model, RelationalNodeId node, std::string_view name);
// The columns of a's table whose key references target b's table, in declared order.
std::vector<std::string> relational_reference_columns(const RelationalModel& model, RelationalNodeId a,
                                                      RelationalNodeId b);
// A row's table name.
std::optional<std::string> relational_table_name(const RelationalModel& model, RelationalNodeId node);
std::vector<RelationalNodeId> relational_children_matching(RelationalModel& model, RelationalNodeId node,
                                                           std::string_view name);
// The same children appended to `out`.
void relational_children_matching_into(RelationalModel& model, RelationalNodeId node, std::string_view name,
                                       std::vector<RelationalNodeId>& out);
bool relational_name_is(const RelationalModel& model, RelationalNodeId node, std::string_view text);
// A cell's value.
std::optional<Value> relational_node_text(const RelationalModel& model, RelationalNodeId node);
// Tables: "n-loaded", "columns", "n-rows", "loaded"; rows: "table", "rowid".
std::optional<Value> relational_meta_property(RelationalModel& model, RelationalNodeId node, std::string_view name);
std::span<const std::string_view> relational_meta_names(const RelationalModel& model, RelationalNodeId node);
// The distinct names of the node's children, in first-seen order.
std::vector<std::string> relational_records(RelationalModel& model, RelationalNodeId node);

// A table step with one equality of a column and an Integer or Text literal: the
// rows holding it, by one keyed read or one index lookup, with the flag [true];
// otherwise a literal-named child step answered by `children_matching`.
std::optional<StepAnswer> relational_step_fast_path(RelationalModel& model, RelationalNodeId node,
                                                    const ChildStep& step);
// Only the literal-named form, for every node.
std::optional<StepAnswer> relational_named_step(RelationalModel& model, RelationalNodeId node, const ChildStep& step);
// The listed rows of a loaded table for a plain child step; of a table not
// loaded, the source's count when it offers one (a failed or refused count is
// recorded and counts 0). Never reads rows.
std::optional<std::uint64_t> relational_row_count(const RelationalModel& model, RelationalNodeId node,
                                                  const ChildStep& step);

// Pricing, from the names that lead from the root to the step: one name that
// names a table. Which predicates the fast path would apply there (one flag each).
std::optional<std::vector<bool>> relational_named_child(const RelationalModel& model,
                                                        std::span<const std::string> path, const ChildStep& step);
// What the step yields there: a loaded table's listed rows (exact for a plain child
// step, else a bound from 0); none for a table not read yet, since pricing reads nothing.
std::optional<StepEstimate> relational_estimate_step(const RelationalModel& model, std::span<const std::string> path,
                                                     const ChildStep& step, CostClass cost);

}  // namespace nilvo
