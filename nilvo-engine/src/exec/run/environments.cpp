#include "nilvo-engine/src/exec/run/environments.hpp"

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/run/environment_reference.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

namespace {

bool shell_permitted(const RunSettings& settings) {
  return settings.allow_shell ||
         std::any_of(settings.environments.begin(), settings.environments.end(),
                     [](const EnvironmentEntry& entry) { return entry.shell; });
}

const Library* find_library(const RunSettings& settings, std::string_view name) {
  for (const RunLibraryHandle& library : settings.libraries) {
    if (library && library->name() == name) return library.get();
  }
  return nullptr;
}

bool environment_mounted(const RunSettings& settings, std::string_view name) {
  return std::any_of(settings.environments.begin(), settings.environments.end(),
                     [name](const EnvironmentEntry& entry) { return entry.name == name; });
}

}  // namespace

std::expected<void, QueryError> resolve_environments(const Query& query, const RunSettings& settings) {
  if (uses_shell(query) && !shell_permitted(settings)) {
    return std::unexpected(unsupported_error("the sh(...) command runs external commands; pass --allow-shell"));
  }
  std::vector<std::string_view> checked;  // libraries already asked, by name
  for (const EnvironmentCommandRef& stage : environment_commands(query)) {
    const std::string_view text = stage.name;
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const std::string_view rest = text.substr(colon + 1);

    const Library* library = find_library(settings, name);
    if (library == nullptr) {
      if (environment_mounted(settings, name)) continue;
      return std::unexpected(unsupported_error(environment_not_mounted_message(name)));
    }
    if (std::find(checked.begin(), checked.end(), name) == checked.end()) {
      if (std::optional<std::string> reason = library->check_usable()) {
        return std::unexpected(unsupported_error("library '" + std::string(name) + "' is not usable here: " + *reason));
      }
      checked.push_back(name);
    }
    if (std::optional<std::string> refusal = check_command_call(
            *library, rest, stage.arguments, stage.aggregation ? CallPipe::aggregation : CallPipe::plain)) {
      return std::unexpected(unsupported_error(std::move(*refusal)));
    }
  }
  return {};
}

}  // namespace nilvo
