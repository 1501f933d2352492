#pragma once

// The text forms of a value: display, literal, number and key texts.

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// What a result line shows: plain, without quotes. Appends to `out`.
void display_value(const Value& v, std::string& out);
std::string display_text(const Value& v);

// How every binary64 is written: "2", "0.0001", "1e+16", "-0", "nan", "-inf".
std::string number_text(double x);
void append_number_text(double x, std::string& out);

// The value in the query language's literal syntax ("@(1; 2)", "%(a = 1)", "#(...)").
std::string record_or_list_to_text(const Value& v);
// Literal text for lists and records, the multi-line table text for tables,
// the display text for the rest.
std::string value_to_text(const Value& v);
std::string table_literal_text(const TableData& table);
std::string table_to_text(const TableData& table);

std::string text_literal(std::string_view text);
std::string field_name_literal(std::string_view name);

// The typed key of the value-match index ("n:2", "s:abc", "b:true", "0:");
// none for lists, records, tables, times, quantities and library values.
std::optional<std::string> value_key_text(const Value& v);

// The text, or Null without one.
Value optional_text(std::optional<std::string> text);

}  // namespace nilvo
