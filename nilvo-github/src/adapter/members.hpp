#pragma once

// Reading a GitHub record's members in place, and naming a repository in a
// request path; shared by the tree, the values and the links.

#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo::github {

inline const Document* member(const Document* json, std::string_view name) {
  if (json == nullptr || !json->is(DocumentKind::Object)) return nullptr;
  for (const DocumentMember& m : json->as_object())
    if (m.name == name) return &m.value;
  return nullptr;
}

inline std::optional<std::string_view> string_member(const Document* json, std::string_view name) {
  const Document* value = member(json, name);
  if (value == nullptr || !value->is(DocumentKind::String)) return std::nullopt;
  return value->as_string();
}

// A JSON integer within the signed 64-bit range.
inline std::optional<std::int64_t> integer_member(const Document* json, std::string_view name) {
  const Document* value = member(json, name);
  if (value == nullptr) return std::nullopt;
  if (value->is(DocumentKind::Integer)) return value->as_int();
  if (value->is(DocumentKind::Unsigned) && value->as_uint() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(value->as_uint());
  return std::nullopt;
}

// "/repos/OWNER/NAME": owner and name escaped apart.
inline std::string repo_path(std::string_view full) {
  const std::size_t slash = full.find('/');
  if (slash == std::string_view::npos) return "/repos/" + percent_encode_segment(full);
  return "/repos/" + percent_encode_segment(full.substr(0, slash)) + "/" + percent_encode_segment(full.substr(slash + 1));
}

}  // namespace nilvo::github
