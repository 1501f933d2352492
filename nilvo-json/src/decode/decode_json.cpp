// JSON text into engine values, over the shared JSON reader of the base.

#include "nilvo-json/src/decode/structured.hpp"

namespace nilvo {

std::optional<Value> parse_json_value(std::string_view text) {
  std::optional<Document> doc = read_json_document(text);
  if (!doc) return std::nullopt;
  // The false here is the same flag parse_yaml_value passes; parse_toml_value passes true.
  return document_to_value(*doc, false);
}

// Null and collections have no scalar text and answer none. A string comes back bare, so the
// string "true" and the boolean true give the same text; numbers take the spelling of the compact
// JSON writer.
std::optional<std::string> document_scalar_text(const Document& value) {
  switch (value.kind()) {
    case DocumentKind::Null:
    case DocumentKind::Array:
    case DocumentKind::Object:
      return std::nullopt;
    case DocumentKind::Boolean:
      return std::string(value.as_bool() ? "true" : "false");
    case DocumentKind::String:
      return std::string(value.as_string());
    case DocumentKind::DateTime:
      return std::string(value.as_date_time());
    case DocumentKind::Integer:
    case DocumentKind::Unsigned:
    case DocumentKind::Float:
      return document_compact_json(value);
  }
  return std::nullopt;
}

}  // namespace nilvo
