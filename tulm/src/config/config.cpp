#include "tulm/src/config/config.hpp"

#include "tulm/src/compiler/compiler.hpp"
#include "tulm/src/denorm/denorm.hpp"
#include "tulm/src/table/table.hpp"

#include <filesystem>

namespace nilvo {


std::expected<TulmConfig, TulmError> load_tulm_config(std::string_view text,
                                                      const std::optional<std::string>& base_dir) {
  Resolver context = new_import_context();
  auto stream = compile_tulm(text, context);
  if (!stream) return std::unexpected(std::move(stream.error()));
  auto dulm = denormalize(*stream);
  if (!dulm) return std::unexpected(std::move(dulm.error()));
  TulmConfig config;
  config.base_dir = base_dir;
  std::string_view rest = *dulm;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t apostrophe = line.find('\'');
    const std::size_t equals = apostrophe == std::string_view::npos ? apostrophe : line.find('=', apostrophe);
    if (equals == std::string_view::npos) continue;
    const std::string_view namepath = line.substr(apostrophe + 1, equals - apostrophe - 1);
    const std::string_view value = line.substr(equals + 1);
    if (namepath.starts_with("/registries::")) {
      config.registries.insert_or_assign(unquote_text(namepath.substr(13)), std::string(value));
    } else if (namepath == "/cache::dir" && !value.empty()) {
      if (value.starts_with('/') || !base_dir)
        config.cache_dir = std::string(value);
      else
        config.cache_dir = (std::filesystem::path(*base_dir) / std::string(value)).string();
    }
  }
  return config;
}

std::optional<std::string> registry_url_for(const TulmConfig& config, std::string_view name) {
  if (auto found = config.registries.find(name); found != config.registries.end()) return found->second;
  if (auto fallback = config.registries.find("default"); fallback != config.registries.end()) return fallback->second;
  return std::nullopt;
}

}  // namespace nilvo
