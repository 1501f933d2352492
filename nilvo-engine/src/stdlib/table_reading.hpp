#pragma once

// Reading lists and records as tables, laying a flat list out into rows, and
// the per-capsa answer to the table-reading names ("#" and its neighbours).

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-engine/src/stdlib/call_builtin.hpp"
#include "nilvo-engine/src/stdlib/row_readings.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// A list of records as a frame, a list of lists as an array, a list of plain
// values as a sample, a record of lists by its rows; a table is itself. Every
// other value, and any nested cell, is refused with a message.
ReadingResult read_table(const Value& value);

// "#": without operands `read_table`; with a column count or a header list
// it cuts a flat list into rows.
ReadingResult lay_out_table(const std::vector<CommandArg>& arguments, const Value& value);

// "{name}: {shape} is a table; '| @' reads its rows, '| %' its columns".
std::string table_refusal_message(const Value& table, std::string_view name);

// The bodies of "#" and of the readings still to come, all of any topic.
std::span<const BuiltinBinding> table_reading_bindings() noexcept;

// Claims the table-reading rows of a per-capsa stage and none other. A
// refusal is recorded as "{name}: {message}" and gives Null.
BuiltinResult table_reading_builtin(const BuiltinCall& call);

}  // namespace nilvo
