// TOML text into the document model and into values, through the reader of
// toml_reader.cpp.

#include "nilvo-json/src/decode/structured.hpp"

#include <utility>

namespace nilvo {

std::optional<Document> read_toml_document(std::string_view text) {
  std::expected<Document, std::string> document = read_toml_document_reporting(text);
  if (!document) return std::nullopt;
  return std::move(*document);
}

std::optional<Value> parse_toml_value(std::string_view text) {
  std::optional<Document> doc = read_toml_document(text);
  if (!doc) return std::nullopt;
  return document_to_value(*doc, true);
}

}  // namespace nilvo
