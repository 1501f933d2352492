#pragma once

// Targets as they may be shown or stored: never with a secret in them.

#include <string>
#include <string_view>

namespace nilvo {

// The password of the authority's user information replaced by "***".
std::string redact_target_password(std::string_view target);

// What a source shows of its target: URL-form targets with the password
// redacted, the `key=` value of a "gsheet://" target as "***", file paths as given.
std::string redact_target(std::string_view target);

}  // namespace nilvo
