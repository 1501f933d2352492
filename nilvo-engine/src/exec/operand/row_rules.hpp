#pragma once

// How table and record literals are laid out: the column names a first row
// gives its table, and a record laid over a header of names.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace nilvo {

// The items' names in item order. A row names all of its items or none: the
// first unnamed item fails the row (`row_number` is 1-based, for the message).
// Repeated names are left to the caller.
std::expected<std::vector<std::string>, std::string> collect_row_column_names(std::uint64_t row_number,
                                                                              std::span<const NamedExpr> items);

// One field per header name, in header order: a copy of the record's first
// field of that name (bytes compared), else Null. Fields the header does not
// name are dropped; a name twice in the header gives two fields.
Fields align_record_to_header(std::span<const std::string> header, const Fields& record);

}  // namespace nilvo
