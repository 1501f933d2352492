#pragma once

// One iterative writer behind the display, literal and JSON texts, so that a
// deeply nested value cannot overflow the stack.

#include "nilvo-base/src/value/value.hpp"

#include <string>

namespace nilvo {

// QueryLiteral is Literal with every Float kept a Float when read back as query
// text ("2.0", not "2").
enum class WriteMode : std::uint8_t { Display, Literal, QueryLiteral, Json };

void write_value(const Value& v, WriteMode mode, std::string& out);
void write_table_literal(const TableData& table, std::string& out);

}  // namespace nilvo
