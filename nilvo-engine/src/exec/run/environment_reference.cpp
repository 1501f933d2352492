#include "nilvo-engine/src/exec/run/environment_reference.hpp"

#include "nilvo-engine/src/exec/run/context.hpp"

#include <utility>

namespace nilvo {

std::string environment_not_mounted_message(std::string_view name) {
  std::string out = "environment '";
  out += name;
  out += "' is not mounted; mount it from the command line ('";
  out += name;
  out += "=exec:DIR', '";
  out += name;
  out += "=shell:')";
  return out;
}

std::optional<std::pair<EnvironmentEntry, std::string>> resolve_environment_reference(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) return std::nullopt;
  const std::string_view prefix = name.substr(0, colon);
  std::optional<EnvironmentEntry> entry = find_environment(prefix);
  if (!entry) {
    record_source_error(environment_not_mounted_message(prefix));
    return std::nullopt;
  }
  return std::pair{std::move(*entry), std::string(name.substr(colon + 1))};
}

std::string trim_line_ending(std::string text) {
  if (!text.ends_with('\n')) return text;
  text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  return text;
}

}  // namespace nilvo
