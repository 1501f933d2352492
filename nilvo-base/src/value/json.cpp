/*
 * Quotes text as a JSON string and passes whole values to the shared writer in JSON mode; the
 * append forms extend the caller's buffer, and the others wrap them.
 */
#include "nilvo-base/src/value/json.hpp"

#include "nilvo-base/src/value/writer.hpp"

namespace nilvo {

void append_json_quote(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the control test below and
    // index kHex out of range.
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

}  // namespace nilvo
