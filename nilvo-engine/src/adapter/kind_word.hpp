#pragma once

// Kind words: the short lower-case word a source type is shown by ("xml", "sqlite",
// "tree-sitter"), derived from the type's qualified name, and the catalogue of the
// source types that are held behind a shared handle.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

// The package whose name stands last in the qualified name decides, so a wrapper type
// is named after the source it wraps: "nilvo_compose::ComposeAdapter<nilvo_fs::FsAdapter>"
// gives "fs". A few packages share a word ("nilvo_cbor" gives "json").
std::string source_kind_word(std::string_view qualified_name);

// Every source type states its qualified name as `T::qualified_type_name`, e.g.
// "nilvo_fs::FsAdapter" (the package with "_" for "-", the module path, the type, a type
// argument in angle brackets).
template <class T>
std::string source_kind_word_of() {
  return source_kind_word(T::qualified_type_name);
}

// A source type's answer to one of the three capability questions: a constant, or
// computed by the type itself.
enum class CatalogueAnswer : std::uint8_t { no, yes, own };

struct CatalogueRow {
  std::string_view type;            // "ComposeAdapter<FsAdapter>"
  std::string_view package;         // "nilvo-compose"
  std::string_view qualified_name;  // "nilvo_compose::ComposeAdapter<nilvo_fs::FsAdapter>"
  std::string_view kind_word;       // "fs"
  CatalogueAnswer walks_for_references;
  CatalogueAnswer defines_references;
  CatalogueAnswer needs_reference_label;
};

// The source types held behind a shared handle, one row each.
std::span<const CatalogueRow> source_catalogue();

}  // namespace nilvo
