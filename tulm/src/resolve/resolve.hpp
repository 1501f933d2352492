#pragma once

// Library resolution: a library name from a document ("std/time",
// "acme/units") turned into a loaded type or unit library. Standard type
// names are answered from the embedded libraries (src/stdlib); every other
// name is a local file "<base>/<name>.<kind>" whose base comes from the
// registry entries the text declares, then the configuration's table (its own
// prefix, else "default"), then the kind's default registry. Remote bases
// ("http://", "https://") are refused: nothing is downloaded, so the default
// registries, which are remote, only decide which names fail. What a name
// leads to is read only when the opened file is a regular one (a named pipe,
// a device or a directory fails as a missing file does), and no more of it
// than the loaders' bound and one byte.
//
// Names are checked before they reach the file system: segments of ASCII
// letters, digits, "-" and "_", the first beginning with a letter and later
// ones with a letter or digit, none empty. So ".", "..", "\", NUL and a
// leading "/" never pass, and a resolved file lies below its base.
//
// A Resolver loads each library at most once and never evicts it; a failure
// leaves every cache as it was. It is used by one thread at a time.

#include "tulm/src/config/config.hpp"
#include "tulm/src/error/error.hpp"
#include "tulm/src/library/library.hpp"
#include "tulm/src/unit/unit.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// A registry entry a text declares: a name prefix and its base.
struct RegistryEntry {
  std::string prefix;
  std::string base;
};
using RegistryEntries = std::vector<RegistryEntry>;

enum class BaseOrigin : std::uint8_t { Declared = 1, Configured = 2, Default = 3 };

// One library text found.
struct ResolutionRecord {
  std::string name;
  std::string kind;
  BaseOrigin origin = BaseOrigin::Default;
  std::string base;
  std::string path;
};

// The kinds' default registries (remote, so refused when reached).
inline constexpr std::string_view default_type_registry = "https://registry.tulm.invalid/types";
inline constexpr std::string_view default_unit_registry = "https://registry.tulm.invalid/units";
inline constexpr std::string_view default_schema_registry = "https://registry.tulm.invalid/schemas";

struct Resolver {
  Resolver() = default;
  explicit Resolver(TulmConfig config) : config(std::move(config)) {}

  TulmConfig config;  // base_dir is the project directory
  std::map<std::string, TypeLibrary, std::less<>> type_libraries;
  std::map<std::string, UnitLibrary, std::less<>> unit_libraries;
  std::vector<ResolutionRecord> log;
  std::set<std::pair<std::string, std::string>> unresolved;  // (name, kind)
};

// The import context of the compiler, the schema checks and the source is a
// Resolver under its other name.
using TulmLibraryContext = Resolver;
inline Resolver tulm_context_from_config(TulmConfig config) { return Resolver(std::move(config)); }
inline Resolver new_import_context() { return Resolver(); }

// Whether `name` is a well-formed library name.
bool is_library_name(std::string_view name);

// The text of library `name` of `kind` ("sulm", "fulm", "wulm", "bulm", "cwulm").
std::expected<std::string, TulmError> resolve_library_source(Resolver& resolver, std::string_view name,
                                                             const RegistryEntries& declared, std::string_view kind);

// Makes the type library available: standard, cached, or read and cached.
std::expected<void, TulmError> import_type_library(Resolver& resolver, std::string_view name,
                                                   const RegistryEntries& declared);
// The library after its import (standard or cached); valid while the resolver lives.
std::expected<const TypeLibrary*, TulmError> imported_type_library(Resolver& resolver, std::string_view name,
                                                                   const RegistryEntries& declared);
std::expected<bool, TulmError> library_defines_type(Resolver& resolver, std::string_view library,
                                                    std::string_view type, const RegistryEntries& declared);
// A copy of the definition; SchemaResolution when the library lacks it.
std::expected<TypeDefinition, TulmError> type_definition(Resolver& resolver, std::string_view library,
                                                         std::string_view type, const RegistryEntries& declared);
inline std::expected<TypeDefinition, TulmError> lookup_library_type(Resolver& resolver, std::string_view library,
                                                                    std::string_view type) {
  return type_definition(resolver, library, type, {});
}

// The built-in core names unchanged; else "<library>/<type>" of the one
// imported library defining it (two: ambiguous; none: SchemaResolution).
std::expected<std::string, TulmError> resolve_named_type(std::string_view type, const std::vector<std::string>& imports,
                                                         Resolver& resolver, const RegistryEntries& declared);

// The unit names of the library, sorted.
std::expected<std::set<std::string, std::less<>>, TulmError> import_unit_library(Resolver& resolver,
                                                                                 std::string_view name,
                                                                                 const RegistryEntries& declared);
// A copy of the library's table.
std::expected<UnitTable, TulmError> unit_library_table(Resolver& resolver, std::string_view name,
                                                       const RegistryEntries& declared);
inline std::expected<UnitTable, TulmError> resolve_unit_library(Resolver& resolver, std::string_view name,
                                                                const RegistryEntries& declared) {
  return unit_library_table(resolver, name, declared);
}
inline auto load_import_unit_names(Resolver& resolver, std::string_view name, const RegistryEntries& declared) {
  return import_unit_library(resolver, name, declared);
}
inline auto load_import_unit_definitions(Resolver& resolver, std::string_view name, const RegistryEntries& declared) {
  return unit_library_table(resolver, name, declared);
}

using UnitAliasMap = std::map<std::string, std::string, std::less<>>;

// Every unit of `table` that names an alias, mapped to where its chain ends:
// at a target that is missing from the table or names no alias, or at the
// ninth target (the first alias and eight more links) of a longer chain or a
// cycle.
UnitAliasMap unit_alias_map(const UnitTable& table);
// The same over the resolver's unit library `name`, imported first.
std::expected<UnitAliasMap, TulmError> unit_alias_map(Resolver& resolver, std::string_view name,
                                                      const RegistryEntries& declared);

}  // namespace nilvo
