#pragma once

// A command name of the form prefix, colon, rest: an environment's command.

#include <optional>
#include <string_view>
#include <utility>

namespace nilvo {

struct PrefixedName {
  std::string_view prefix;  // before the first ":"
  std::string_view rest;    // after it; may hold further colons
};

// Splits at the first ":" only. No split when there is none, or when it is the
// first or the last character: a later colon is never tried instead.
std::optional<PrefixedName> split_prefixed_name(std::string_view name) noexcept;

}  // namespace nilvo
