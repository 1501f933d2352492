#pragma once

// Regular-expression substitution on a text.

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The text with the first match (every match under "g") replaced; "i" matches
// without case. The replacement expands $0…$n and ${n} or ${name} to the groups
// and $$ to a dollar sign. None when the pattern does not compile.
std::optional<std::string> substitute_text(std::string_view text, std::string_view pattern,
                                           std::string_view replacement, std::string_view modifiers);

}  // namespace nilvo
