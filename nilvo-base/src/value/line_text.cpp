/*
 * Picks the JSON writer for lists and records and the display writer for the other kinds, tables
 * included, always appending to the caller's buffer.
 */
#include "nilvo-base/src/value/line_text.hpp"

#include "nilvo-base/src/value/json.hpp"
#include "nilvo-base/src/value/text.hpp"

namespace nilvo {

void append_value_line_text(const Value& v, std::string& out) {
  if (v.is(ValueTag::List) || v.is(ValueTag::Record)) {
    append_value_json(v, out);
  } else {
    display_value(v, out);
  }
}

std::string value_line_text(const Value& v) {
  std::string out;
  append_value_line_text(v, out);
  return out;
}

}  // namespace nilvo
