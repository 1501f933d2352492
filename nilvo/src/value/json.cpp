/*
 * Turns text and values into JSON and decides whether a value counts as true. The writers append
 * to a string the caller owns, and the forms that return a string run them on a fresh one. The
 * truth test stands apart from the writers and may record a source error on the way.
 */
#include "nilvo/src/value/json.hpp"

#include "nilvo/src/exec/run/context.hpp"
#include "nilvo/src/value/library_refusal.hpp"
#include "nilvo/src/value/writer.hpp"

namespace nilvo {

void append_json_quote(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative, pass the test for control
    // characters and index kHex below zero. As unsigned it is copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_quote(text, out);
  return out;
}

void append_value_json(const Value& v, std::string& out) { write_value(v, WriteMode::Json, out); }

std::string value_to_json(const Value& v) {
  std::string out;
  append_value_json(v, out);
  return out;
}

bool value_truthy(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null:
      return false;
    case ValueTag::Boolean:
      return v.as_bool();
    case ValueTag::Integer:
      return v.as_int() != 0;
    case ValueTag::Float:
      // NaN is unequal to zero and so counts as true; negative zero counts as false.
      return v.as_float() != 0.0;
    case ValueTag::Text:
      return !v.as_text().empty();
    case ValueTag::List:
      return !v.as_list().empty();
    case ValueTag::Record:
      return !v.as_record().empty();
    case ValueTag::Table:
      return !v.as_table().rows.empty();
    case ValueTag::Instant:
    case ValueTag::Period:
      return true;
    case ValueTag::Duration:
      return v.as_duration().seconds != 0 || v.as_duration().nanos != 0;
    case ValueTag::Quantity:
      return v.as_quantity().magnitude != 0.0;
    // The false returned here comes with a recorded error, which tells it from an ordinary false.
    case ValueTag::LibraryValue:
      record_source_error(library_value_refusal("a predicate", v));
      return false;
  }
  return false;
}

}  // namespace nilvo
