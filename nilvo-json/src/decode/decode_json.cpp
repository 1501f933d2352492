// JSON text into engine values, over the shared JSON reader of the base.

#include "nilvo-json/src/decode/structured.hpp"

namespace nilvo {

std::optional<Value> parse_json_value(std::string_view text) {
  std::optional<Document> doc = read_json_document(text);
  if (!doc) return std::nullopt;
  return document_to_value(*doc, false);
}

}  // namespace nilvo
