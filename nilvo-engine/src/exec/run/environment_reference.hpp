#pragma once

// Command names of the form "prefix:rest", which run a command inside an
// environment mounted for the run, and the cleaning of such a command's output.

#include "nilvo-engine/src/exec/run/settings.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {

// The refusal for a prefix that names no mounted environment; the run check
// and the reference below say it the same way.
std::string environment_not_mounted_message(std::string_view name);

// None when the name has no ":" or starts or ends with it; else the
// environment named before the first ":" (exactly) with the text after it.
// A prefix that names no environment of the current run frame is recorded as
// the run's source error and yields none.
std::optional<std::pair<EnvironmentEntry, std::string>> resolve_environment_reference(std::string_view name);

// The text without one trailing "\n" or "\r\n". Takes and gives an owned
// text, so a command's output is trimmed in place.
std::string trim_line_ending(std::string text);

}  // namespace nilvo
