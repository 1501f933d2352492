#pragma once

// The tailoring registry: which of three things the library offers a locale
// tag (an embedded tailoring file, the root order, or nothing because the
// locale is marked unsupported), found by exact tag, then by ASCII case, then
// by cutting the tag back to its parent at each "-". The registry is built
// in and sorted by key bytes; the key that matched is not returned, callers
// keep the tag they asked for. A file answer carries the embedded file's
// name, format and text; every target names exactly one embedded file.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nilvo::farnesk {

enum class TailoringFormat : std::uint8_t { Text, Json };

struct TailoringSource {
  enum class Kind : std::uint8_t { File, Root, Unsupported };
  Kind kind = Kind::Root;
  // For a file: its name ("sr.txt", "sh.json"), format and text.
  std::string_view file;
  TailoringFormat format = TailoringFormat::Text;
  std::string_view text;

  friend bool operator==(const TailoringSource&, const TailoringSource&) = default;
};

// One registry entry: the locale tag and its target, a file name, "" for the
// root order or "!" for unsupported.
struct RegistryEntry {
  std::string_view key;
  std::string_view target;
};

// The 136 entries in key order.
std::span<const RegistryEntry> tailoring_registry() noexcept;

struct EmbeddedTailoring {
  std::string_view text;
  TailoringFormat format = TailoringFormat::Text;
};

// The embedded tailoring file of that exact name ("sr.txt", "sh.json"); none
// for any other name, the tables "base.bin" and "fold.bin" included.
std::optional<EmbeddedTailoring> embedded_tailoring(std::string_view name);

// None when neither the tag nor any parent has an entry (an empty tag, a lone
// "-", "pt_BR"). One binary search for an exact tag; the case-insensitive scan
// runs only on a miss, and only keys of the cut tag's length are compared.
std::optional<TailoringSource> lookup_tailoring(std::string_view tag);

}  // namespace nilvo::farnesk
