#pragma once

// The compiled pattern of a regex name test. RE2 compiles it, so matching is
// linear in the name; what RE2 lacks (backreferences, lookaround, the "x"
// flag) does not compile and the engine's own message says why.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace nilvo {

// The compiled form, shared by every copy of the name test; or RE2's error text.
std::expected<std::shared_ptr<const CompiledRegex>, std::string> compile_name_regex(std::string_view pattern);

// Whether the pattern matches somewhere in the name (anchors in the pattern
// pin it to the ends).
bool name_regex_matches(const CompiledRegex& regex, std::string_view name);

}  // namespace nilvo
