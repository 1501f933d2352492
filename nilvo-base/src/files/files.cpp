#include "nilvo-base/src/files/files.hpp"

#include <cstdlib>
#include <memory>

namespace nilvo {

std::optional<std::string> contained_walk_root(std::string_view directory) {
  const std::string given(directory);
  if (given.find('\0') != std::string::npos) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(given.c_str(), nullptr), &std::free);
  if (!canonical) return std::nullopt;
  return std::string(canonical.get());
}

WalkEntry classify_walk_entry(std::string_view root, const std::string& path, struct stat& info) {
  if (::lstat(path.c_str(), &info) != 0) return WalkEntry::missing;
  if (S_ISLNK(info.st_mode)) {
    const auto target = contained_walk_root(path);
    if (!target) return WalkEntry::missing;
    const bool inside = *target == root || (target->starts_with(root) &&
                                            (root.ends_with('/') || (*target)[root.size()] == '/'));
    if (!inside) return WalkEntry::outside;
    if (::stat(target->c_str(), &info) != 0) return WalkEntry::missing;
  }
  if (S_ISDIR(info.st_mode)) return WalkEntry::directory;
  if (S_ISREG(info.st_mode)) return WalkEntry::file;
  return WalkEntry::other;
}

}  // namespace nilvo
