#pragma once

// A value's JSON text and its truth.

#include "nilvo-base/src/value/value.hpp"

#include <string>
#include <string_view>

namespace nilvo {

std::string value_to_json(const Value& v);
void append_value_json(const Value& v, std::string& out);
std::string json_quote(std::string_view text);
void append_json_quote(std::string_view text, std::string& out);

}  // namespace nilvo
