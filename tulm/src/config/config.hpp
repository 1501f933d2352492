#pragma once

// The package configuration: a "tulm.tulm" data file beside a document names
// registries (name to base location) and a cache directory. Library
// resolution (src/resolve) takes its directory and registry table.

#include "tulm/src/error/error.hpp"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct TulmConfig {
  std::optional<std::string> base_dir;  // the configuration's directory
  std::optional<std::string> cache_dir;
  std::map<std::string, std::string, std::less<>> registries;  // by byte order of the names
};

// The text compiled and denormalised on its own (no libraries, no
// registries); then "/registries::<name>=<location>" lines (a quoted name
// unquoted, doubled quotes made one) and "/cache::dir=<dir>" (joined with
// `base_dir` unless absolute or there is none; an empty one leaves it unset).
// A later line replaces an earlier one.
std::expected<TulmConfig, TulmError> load_tulm_config(std::string_view text,
                                                      const std::optional<std::string>& base_dir);

// The location under `name`, else under "default", else none.
std::optional<std::string> registry_url_for(const TulmConfig& config, std::string_view name);

}  // namespace nilvo
