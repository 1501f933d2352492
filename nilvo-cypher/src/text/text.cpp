#include "nilvo-cypher/src/text/text.hpp"

#include <charconv>
#include <cmath>

namespace nilvo {

std::string replace_byte_with_pair(std::string_view text, char byte, std::string_view pair) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == byte) {
      out += pair;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string quote_cypher_identifier(std::string_view name) {
  return "`" + replace_byte_with_pair(name, '`', "``") + "`";
}

std::string cypher_literal(const Value& value) {
  switch (value.tag()) {
    case ValueTag::Boolean: return value.as_bool() ? "true" : "false";
    case ValueTag::Integer: return std::to_string(value.as_int());
    case ValueTag::Float: {
      const double x = value.as_float();
      if (std::isnan(x)) return "NaN";
      if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
      char buffer[400];
      const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
      return std::string(buffer, written.ptr);
    }
    default: break;
  }
  std::string shown;
  display_value(value, shown);
  return "'" + replace_byte_with_pair(replace_byte_with_pair(shown, '\\', "\\\\"), '\'', "\\'") + "'";
}

std::string edge_query_text(std::string_view condition, bool incoming) {
  std::string out = "MATCH (n)";
  out += incoming ? "<-[r]-" : "-[r]->";
  out += "(m) WHERE ";
  out += condition;
  out += " RETURN r, m ORDER BY type(r), id(m)";
  return out;
}

std::vector<std::string> split_key_names(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t comma = text.find(',');
    out.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

std::string key_order_text(const std::vector<std::string>& keys) {
  if (keys.empty()) return "id(m)";
  std::string out;
  for (const std::string& key : keys) {
    if (!out.empty()) out += ", ";
    out += "m." + quote_cypher_identifier(key);
  }
  return out;
}

std::string resolve_statement_text(std::string_view label, const std::vector<std::string>& keys, const Value& value) {
  const std::string compared = keys.empty() ? "id(m)" : "m." + quote_cypher_identifier(keys.front());
  return "MATCH (m:" + quote_cypher_identifier(label) + ") WHERE " + compared + " = " + cypher_literal(value) +
         " RETURN m LIMIT 1";
}

}  // namespace nilvo
