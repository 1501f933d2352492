/*
 * Cuts a command name in two at its first colon, as views into the caller's text, which must
 * outlive them.
 */
#include "nilvo-syntax/src/parser/prefixed_name.hpp"

namespace nilvo {

std::optional<PrefixedName> split_prefixed_name(std::string_view name) noexcept {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) return std::nullopt;
  return PrefixedName{name.substr(0, colon), name.substr(colon + 1)};
}

}  // namespace nilvo
