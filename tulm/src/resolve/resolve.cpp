/*
 * Finds a library's text on the local file system, loads it and answers questions about its types
 * or units. resolve_library_source chooses a base directory and reads the file; the imported_*
 * functions load that text and keep the result in the Resolver under its name, and the remaining
 * lookups go through them. The Resolver is thus shared state: it holds the loaded libraries, the
 * log of sources read and the set of names that found no source.
 */
#include "tulm/src/resolve/resolve.hpp"

#include "tulm/src/stdlib/stdlib.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <iterator>

namespace nilvo {

namespace {

// Carries no library name; resolve_library_source records that in `resolver.unresolved`.
std::unexpected<TulmError> unresolved_error() {
  return std::unexpected(TulmError::app({ErrorCode::SchemaResolution, 0, {}}));
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "std/net" gives "std"; a name without a slash is its own prefix, since find then answers npos.
std::string_view prefix_of(std::string_view name) { return name.substr(0, name.find('/')); }

// An unknown kind gives an empty view, which resolve_library_source takes as having no registry to
// fall back on.
std::string_view default_registry(std::string_view kind) {
  if (kind == "sulm") return default_type_registry;
  if (kind == "fulm") return default_unit_registry;
  if (kind == "wulm" || kind == "bulm" || kind == "cwulm") return default_schema_registry;
  return {};
}

// Opened once and asked what it is through the open descriptor, so nothing can
// be swapped in between the two (without O_NONBLOCK, opening a named pipe waits
// for a writer). At most the loaders' bound and one byte more is read, so a huge
// file is not read whole.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on every way out, including an exception thrown while the text grows.
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // Directories, pipes and devices are refused, leaving regular files to read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The extra byte lets the loader notice an oversized file: the text comes back longer than
  // max_library_bytes and is refused, where a cut at the bound would pass as a complete library.
  constexpr std::size_t most = max_library_bytes + 1;
  std::string text;
  // The reported size just sets the reservation; the loop reads to the real end, even if the file
  // changes length meanwhile.
  text.reserve(std::min<std::size_t>(most, static_cast<std::size_t>(info.st_size)));
  std::array<char, 65536> buffer;
  while (text.size() < most) {
    const ssize_t got = ::read(fd, buffer.data(), std::min(buffer.size(), most - text.size()));
    // A read interrupted by a signal is tried again; any other error drops what was read, so a
    // partial text is not returned.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

// Slash-separated segments of ASCII letters, digits, "-" and "_". Since dots and empty segments
// are refused, "..", "a//b" and a leading "/" cannot reach the path that resolve_library_source
// builds from the name.
bool is_library_name(std::string_view name) {
  if (name.empty()) return false;
  bool first = true;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view segment = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (segment.empty()) return false;
    // The first segment must begin with a letter, later ones with a letter or a digit: "std/3d"
    // passes, "3d/std" does not. No segment may begin with "-" or "_".
    if (!is_letter(segment.front()) && (first || !is_digit(segment.front()))) return false;
    for (char c : segment)
      if (!is_letter(c) && !is_digit(c) && c != '-' && c != '_') return false;
    if (slash == std::string_view::npos) return true;
    first = false;
    // After a trailing slash this equals the name's length, so the next segment is empty and
    // "std/" is refused.
    start = slash + 1;
  }
}

std::expected<std::string, TulmError> resolve_library_source(Resolver& resolver, std::string_view name,
                                                             const RegistryEntries& declared, std::string_view kind) {
  // Notes the name and kind before answering the error, so the caller can tell which libraries
  // were missing.
  const auto fail = [&] {
    resolver.unresolved.emplace(std::string(name), std::string(kind));
    return unresolved_error();
  };
  if (!is_library_name(name)) return fail();
  const std::string_view prefix = prefix_of(name);
  std::string base;
  BaseOrigin origin = BaseOrigin::Default;
  // A declared registry wins over a configured one, and that over the kind's default. Among
  // declared entries with the same prefix the first is taken.
  if (auto entry = std::ranges::find(declared, prefix, &RegistryEntry::prefix); entry != declared.end()) {
    base = entry->base;
    origin = BaseOrigin::Declared;
  } else if (auto configured = registry_url_for(resolver.config, prefix)) {
    base = std::move(*configured);
    origin = BaseOrigin::Configured;
  } else {
    const std::string_view fallback = default_registry(kind);
    if (fallback.empty()) return fail();
    base = std::string(fallback);
  }
  // Web addresses are not fetched here; such a library counts as unresolved.
  if (base.starts_with("http://") || base.starts_with("https://")) return fail();

  std::filesystem::path path(base);
  // Without a configured base_dir, a relative base is taken from the process's working directory.
  if (path.is_relative() && resolver.config.base_dir) path = std::filesystem::path(*resolver.config.base_dir) / path;
  // Base "libs", name "my/net" and kind "sulm" give "libs/my/net.sulm". The name must not start
  // with "/", as appending an absolute path would replace the base; is_library_name has ruled that
  // out.
  path /= std::string(name) + "." + std::string(kind);
  auto text = read_file(path);
  if (!text) return fail();
  // Logged after a successful read, so the log lists sources actually used. `base` can be moved
  // because `path` was built from its own copy.
  resolver.log.push_back({std::string(name), std::string(kind), origin, std::move(base), path.string()});
  return std::move(*text);
}

std::expected<const TypeLibrary*, TulmError> imported_type_library(Resolver& resolver, std::string_view name,
                                                                   const RegistryEntries& declared) {
  // Standard libraries come first, so no registry entry can put another text under one of their
  // names.
  if (const TypeLibrary* standard = find_std_type_library(name)) return standard;
  if (auto cached = resolver.type_libraries.find(name); cached != resolver.type_libraries.end()) return &cached->second;
  auto text = resolve_library_source(resolver, name, declared, "sulm");
  if (!text) return std::unexpected(std::move(text.error()));
  auto library = load_type_library(*text);
  if (!library) return std::unexpected(std::move(library.error()));
  // The header inside the file must give the name asked for. A file in the right place that names
  // itself otherwise is refused and not cached.
  if (library->name != name) return unresolved_error();
  // The pointer leads into the resolver's cache, so it must not be used after the resolver is
  // gone. Failed loads leave no entry and are tried afresh on the next call.
  return &resolver.type_libraries.emplace(std::string(name), std::move(*library)).first->second;
}

// Loads the library for its effect on the cache and passes on just the fault, if there is one.
std::expected<void, TulmError> import_type_library(Resolver& resolver, std::string_view name,
                                                   const RegistryEntries& declared) {
  auto library = imported_type_library(resolver, name, declared);
  if (!library) return std::unexpected(std::move(library.error()));
  return {};
}

// False means the library loaded but lacks the type; a library that cannot be loaded is an error
// instead.
std::expected<bool, TulmError> library_defines_type(Resolver& resolver, std::string_view library,
                                                    std::string_view type, const RegistryEntries& declared) {
  auto loaded = imported_type_library(resolver, library, declared);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return (*loaded)->definitions.contains(type);
}

std::expected<TypeDefinition, TulmError> type_definition(Resolver& resolver, std::string_view library,
                                                         std::string_view type, const RegistryEntries& declared) {
  auto loaded = imported_type_library(resolver, library, declared);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const auto found = (*loaded)->definitions.find(type);
  if (found == (*loaded)->definitions.end()) return unresolved_error();
  // Returned as a copy, so the caller's definition does not depend on the cache.
  return found->second;
}

std::expected<std::string, TulmError> resolve_named_type(std::string_view type, const std::vector<std::string>& imports,
                                                         Resolver& resolver, const RegistryEntries& declared) {
  static constexpr std::array<std::string_view, 8> core = {"int", "float", "bool", "null", "text", "b64", "str", "map"};
  // Core names come back bare and are settled before the imports, so a library's own "int" cannot
  // take their place.
  if (std::ranges::find(core, type) != core.end()) return std::string(type);
  const std::string* found = nullptr;
  // The loop goes on after a match to detect a second one. An import that cannot be loaded
  // therefore fails the call even when an earlier import defines the type.
  for (const std::string& library : imports) {
    auto defines = library_defines_type(resolver, library, type, declared);
    if (!defines) return std::unexpected(std::move(defines.error()));
    if (!*defines) continue;
    if (found)
      return std::unexpected(TulmError::other("ambiguous named type &" + std::string(type) + ": defined in " + *found +
                                              " and " + library));
    found = &library;
  }
  if (!found) return unresolved_error();
  // Type "port" found in import "my/net" becomes "my/net/port".
  return *found + "/" + std::string(type);
}

namespace {

// The unit counterpart of imported_type_library, with no standard libraries to consult before the
// cache.
std::expected<const UnitLibrary*, TulmError> imported_unit_library(Resolver& resolver, std::string_view name,
                                                                   const RegistryEntries& declared) {
  if (auto cached = resolver.unit_libraries.find(name); cached != resolver.unit_libraries.end()) return &cached->second;
  auto text = resolve_library_source(resolver, name, declared, "fulm");
  if (!text) return std::unexpected(std::move(text.error()));
  auto library = load_unit_library(*text);
  if (!library) return std::unexpected(std::move(library.error()));
  if (library->name != name) return unresolved_error();
  return &resolver.unit_libraries.emplace(std::string(name), std::move(*library)).first->second;
}

}  // namespace

std::expected<std::set<std::string, std::less<>>, TulmError> import_unit_library(Resolver& resolver,
                                                                                 std::string_view name,
                                                                                 const RegistryEntries& declared) {
  auto library = imported_unit_library(resolver, name, declared);
  if (!library) return std::unexpected(std::move(library.error()));
  std::set<std::string, std::less<>> names;
  // The table runs in name order, so each name belongs at the end of the set and the hint spares a
  // search.
  for (const auto& entry : (*library)->units) names.insert(names.end(), entry.first);
  return names;
}

std::expected<UnitTable, TulmError> unit_library_table(Resolver& resolver, std::string_view name,
                                                       const RegistryEntries& declared) {
  auto library = imported_unit_library(resolver, name, declared);
  if (!library) return std::unexpected(std::move(library.error()));
  // A copy of the whole table, which the caller may change without touching the cached library.
  return (*library)->units;
}

// Maps each alias to the end of its chain, not to its direct target. With "metre" an alias of "m"
// and "meter" an alias of "metre", both map to "m"; units that are no alias are left out.
UnitAliasMap unit_alias_map(const UnitTable& table) {
  UnitAliasMap aliases;
  for (const auto& [name, definition] : table) {
    if (!definition.alias_of) continue;
    const std::string* target = &*definition.alias_of;
    // The direct target counts as the first, and up to eight more steps follow, so the walk ends
    // at the ninth target at the latest, even for a table whose aliases form a loop.
    for (int targets = 1; targets < 9; ++targets) {
      const auto next = table.find(*target);
      // The chain ends at a target that is not in the table or is no alias itself.
      if (next == table.end() || !next->second.alias_of) break;
      target = &*next->second.alias_of;
    }
    aliases.emplace(name, *target);
  }
  return aliases;
}

std::expected<UnitAliasMap, TulmError> unit_alias_map(Resolver& resolver, std::string_view name,
                                                      const RegistryEntries& declared) {
  auto library = imported_unit_library(resolver, name, declared);
  if (!library) return std::unexpected(std::move(library.error()));
  return unit_alias_map((*library)->units);
}

}  // namespace nilvo
