#pragma once

// Reading an API document by JSON Pointer; a member of another type is absent.

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string_view>

namespace nilvo::kube {

inline std::optional<std::string_view> text_at(const Document& json, std::string_view pointer) {
  const Document* found = document_at_pointer(json, pointer);
  if (found == nullptr || !found->is(DocumentKind::String)) return std::nullopt;
  return found->as_string();
}

inline DocumentItems items_at(const Document& json, std::string_view pointer) {
  const Document* found = document_at_pointer(json, pointer);
  if (found == nullptr || !found->is(DocumentKind::Array)) return {};
  return found->as_array();
}

}  // namespace nilvo::kube
