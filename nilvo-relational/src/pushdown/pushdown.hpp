#pragma once

// Reads pushed down to the database for reference steps: a scoped reverse
// resolution over one table not read yet becomes one keyed read of that table,
// and a reference step over many rows first fetches the rows it will reach, one
// keyed read per reached table and key column.
// Invariants: both act only through keyed reads of tables that are not loaded,
// of a model that has a filtered reader; otherwise the scoped lookup declines
// (none) and the prefetch does nothing; what they fetch stays in the store.

#include "nilvo-relational/src/model/model.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nilvo {

// '<--(/T/*::y)' from a row: the rows of T whose y reads as the row's key value.
// The label is not used.
std::optional<std::vector<RelationalNodeId>> relational_rows_by_value(RelationalModel& model, std::string_view scope,
                                                                      std::string_view column,
                                                                      std::optional<std::string_view> label,
                                                                      RelationalNodeId node);
// Fetches ahead the rows that the listed rows refer to (outgoing) or that refer to them (incoming).
void relational_prefetch(RelationalModel& model, std::span<const RelationalNodeId> nodes, LinkDirection direction);

}  // namespace nilvo
