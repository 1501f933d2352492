/*
 * Splits references at their "#" and finds entry fields by a linear scan, returning copies that do
 * not depend on the input's lifetime.
 */
#include "nilvo-base/src/value/lookups.hpp"

namespace nilvo {

ExternalReference split_at_hash(std::string_view text) {
  const std::size_t hash = text.find('#');
  if (hash == std::string_view::npos) return {std::string(text), std::nullopt};
  ExternalReference reference{std::string(text.substr(0, hash)), std::nullopt};
  // Later "#" signs stay in the fragment: "x#a#b" gives "x" and "a#b", while "x#" gives none.
  if (hash + 1 < text.size()) reference.fragment = std::string(text.substr(hash + 1));
  return reference;
}

std::optional<std::string> find_named_entry(std::span<const std::pair<std::string, std::string>> fields,
                                            std::string_view name) {
  for (const auto& [field, value] : fields) {
    if (field == name) return value;
  }
  return std::nullopt;
}

}  // namespace nilvo
