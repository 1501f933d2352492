#include "nilvo-python/src/module/mount_name.hpp"

#include "nilvo-python/src/document/input_format.hpp"

#include <optional>

namespace nilvo::py {

std::string mount_name_for(std::string_view path) {
  std::string_view rest = path;
  if (rest.starts_with("git:")) rest.remove_prefix(4);
  const auto component = last_path_component(rest);
  if (!component || *component == "..") return std::string(path);
  const std::size_t dot = component->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(*component);
  return std::string(component->substr(0, dot));
}

}  // namespace nilvo::py
