#pragma once

// The column names of a sheet whose first row is its header, shared by the
// spreadsheet sources; each source turns its header cells into candidate names
// (its own cell kinds, strings trimmed) and this gives every column its name.
// Invariant: one name per candidate, never empty.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nilvo {

// Column N (1-based) takes its candidate, unless the candidate is missing, empty
// or equal to a name already given to an earlier column; then it is "c{N}". A
// made name is not checked against the others.
std::vector<std::string> relational_column_names(std::span<const std::optional<std::string>> candidates);

}  // namespace nilvo
