#pragma once

// YAML and TOML documents as JSON trees: the readers of the value layer fill the
// document model, and the tree is built from it.

#include "nilvo-json/src/tree/json_adapter.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// Consumes the document; never fails. Node ids come out in pre-order in both readings.
JsonAdapter build_json_tree_from_value(Document document, bool json2);

// The error is the reader's message.
std::expected<JsonAdapter, std::string> parse_yaml_document(std::string_view text, bool json2);
std::expected<JsonAdapter, std::string> parse_toml_document(std::string_view text, bool json2);

// Why the YAML reader refused a text: the syntax error with its position, or the rule
// the text breaks (no document, several documents, nesting, aliases).
std::string yaml_failure_text(std::string_view text);

}  // namespace nilvo
