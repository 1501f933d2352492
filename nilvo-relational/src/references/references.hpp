#pragma once

// Key references between rows: from a row to the rows its key columns point at,
// along one named column to its target, and back from a row to the rows that
// point at it. Rows not stored yet are found through the row store's lookups, so
// a reference is followed before its target table is read.
// Invariants: names compare byte for byte and the first table or column of a
// name is the one used; a Null cell or a missing target gives no link; no
// reference into a table's rows is held across a lookup (row handles are).

#include "nilvo-relational/src/model/model.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace nilvo {

// Whether a's table declares a key reference into b's table; none unless both are
// table or row nodes. Reads no row.
std::optional<bool> relational_may_reference(const RelationalModel& model, RelationalNodeId a, RelationalNodeId b);
// For a row: true when its table has the column and no key reference uses it.
bool relational_column_flag(const RelationalModel& model, RelationalNodeId node, std::string_view name);
// A row's outgoing references, labelled by the referring column, sorted by label bytes (stable).
std::vector<Link> relational_references(RelationalModel& model, RelationalNodeId node);
// The rows that refer to a row, per key reference in model order, labelled by the referring column.
std::vector<Link> relational_referrers(RelationalModel& model, RelationalNodeId node);
// Follows a row's column to the row it names; the label names the target table.
std::optional<RelationalNodeId> relational_deref(RelationalModel& model, RelationalNodeId node, std::string_view name,
                                                 std::optional<std::string_view> label);
// The rows that refer to a row, each once, in each referring table's row order;
// none when no key reference of the model can answer.
std::optional<std::vector<RelationalNodeId>> relational_reverse_resolve(RelationalModel& model, RelationalNodeId node,
                                                                        std::optional<std::string_view> name,
                                                                        std::optional<std::string_view> label);

}  // namespace nilvo
