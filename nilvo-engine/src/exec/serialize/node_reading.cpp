/*
 * Reads single values of a node through the adapter and filters them by type, so that a writer can
 * treat a missing value and one of the wrong type alike.
 */
#include "nilvo-engine/src/exec/serialize/node_reading.hpp"

#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

std::string node_text(const Adapter& source, NodeId node) {
  std::optional<Value> value = source.default_value(node);
  if (!value) return {};
  // The value is a local, so its text can be moved out instead of copied.
  if (value->tag() == ValueTag::Text) return std::move(value->as_text());
  return display_text(*value);
}

std::optional<std::string> text_property(const Adapter& source, NodeId node, std::string_view name) {
  std::optional<Value> value = source.property(node, name);
  // An empty text counts as absent here, which lets a caller's value_or fallback apply to it too.
  if (!value || value->tag() != ValueTag::Text || value->as_text().empty()) return std::nullopt;
  return std::move(value->as_text());
}

std::optional<std::string> text_metadata(const Adapter& source, NodeId node, std::string_view name) {
  std::optional<Value> value = source.metadata(node, name);
  if (!value || value->tag() != ValueTag::Text) return std::nullopt;
  return std::move(value->as_text());
}

std::optional<std::int64_t> integer_metadata(const Adapter& source, NodeId node, std::string_view name) {
  std::optional<Value> value = source.metadata(node, name);
  if (!value || value->tag() != ValueTag::Integer) return std::nullopt;
  return value->as_int();
}

}  // namespace nilvo
