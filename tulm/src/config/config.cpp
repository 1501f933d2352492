#include "tulm/src/config/config.hpp"

namespace nilvo {

std::optional<std::string> registry_url_for(const TulmConfig& config, std::string_view name) {
  if (auto found = config.registries.find(name); found != config.registries.end()) return found->second;
  if (auto fallback = config.registries.find("default"); fallback != config.registries.end()) return fallback->second;
  return std::nullopt;
}

}  // namespace nilvo
