#pragma once

// Lookups that several readers share.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {

// A reference that leaves the source: the document part and what followed its "#".
struct ExternalReference {
  std::string document;
  std::optional<std::string> fragment;

  friend bool operator==(const ExternalReference&, const ExternalReference&) = default;
};

// Splits at the first "#"; nothing after it (or no "#") gives no fragment.
ExternalReference split_at_hash(std::string_view text);

// The value of the first field named exactly `name` (byte for byte) in a
// bibliographic entry's (name, value) list.
std::optional<std::string> find_named_entry(std::span<const std::pair<std::string, std::string>> fields,
                                            std::string_view name);

}  // namespace nilvo
