#include "gemsu/src/dialektos/dialektos.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace nilvo::gemsu {

namespace {

// A resource name stays inside the resolver's directory: no separators, no
// parent or current directory, no NUL.
bool is_plain_resource_name(std::string_view name) noexcept {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

FsResolver::FsResolver(std::string base_directory)
    : base_(base_directory.empty() ? std::string(".") : std::move(base_directory)) {}

Result<std::optional<std::string>> FsResolver::read(std::string_view name) const {
  if (!is_plain_resource_name(name)) return std::nullopt;
  // Only a regular file of the folder: a link out of it, a FIFO or a device is absent.
  // One byte past the bound, so the compiler sees a text that is too long.
  auto bytes = read_regular_file_within(base_, name, max_definition_bytes);
  if (!bytes) {
    const IoError& failure = bytes.error();
    if (failure.code() == 0 || failure.code() == ENOENT || failure.code() == ENOTDIR || failure.code() == EISDIR ||
        failure.code() == ELOOP)
      return std::nullopt;
    std::string path = base_;
    if (!path.ends_with('/')) path += '/';
    path += name;
    return std::unexpected(GemsuError(GemsuErrorKind::resource(path + ": " + failure.message())));
  }
  if (utf8_valid_up_to(*bytes) != bytes->size()) return std::unexpected(GemsuError(GemsuErrorKind::invalid_utf8()));
  return std::optional<std::string>(std::move(*bytes));
}

std::vector<std::string> FsResolver::list() const {
  std::vector<std::string> names;
  const auto root = contained_walk_root(base_);
  if (!root) return names;
  auto entries = read_directory_entries(*root);
  if (!entries) return names;
  std::string prefix = *root;
  if (!prefix.ends_with('/')) prefix += '/';
  for (DirectoryEntry& entry : *entries) {
    if (utf8_valid_up_to(entry.name) != entry.name.size()) continue;
    struct stat info {};
    if (classify_walk_entry(*root, prefix + entry.name, info) != WalkEntry::file) continue;
    names.push_back(std::move(entry.name));
  }
  return names;  // already in byte order
}

Result<std::optional<std::string>> MemoryResolver::read(std::string_view name) const {
  const auto found = texts_.find(name);
  if (found == texts_.end()) return std::nullopt;
  return std::optional<std::string>(found->second);
}

std::vector<std::string> MemoryResolver::list() const {
  std::vector<std::string> names;
  names.reserve(texts_.size());
  for (const auto& [name, text] : texts_) names.push_back(name);
  return names;
}

Result<std::optional<std::string>> read_resource(const SourceResolver& resolver, std::string_view name) {
  auto text = resolver.read(name);
  if (!text || !*text) return text;
  return std::optional<std::string>(nfc_normalize(**text));
}

}  // namespace nilvo::gemsu
