#pragma once

// The compiler: a tulm source (namespaces, sections, metadata lines,
// collection operators, variables) into its ".!rulm" canonical stream, one
// fully qualified assignment per line: "!int'/srv::port=8080". The stream
// text is the only contract with denormalisation, the formatter and the
// source; there is no document model in between.
//
// One pass over the lines as they are lexed, with a CompileState (a fault of
// the lexer anywhere still comes first). Metadata lines wait for
// the next line that writes values; variables and row templates live at
// compile time only and never reach the stream. Union annotations choose
// their member per value through src/schema; units are checked against the
// built-in system and the ".!units" imports, which load through the import
// context on first need.
//
// Variables let a small source grow without bound, so the output is bounded
// (src/denorm's expansion_limit, one value 16 MiB), as are scope nesting (256
// frames) and element counters (64 bits, checked).

#include "tulm/src/anno/anno.hpp"
#include "tulm/src/error/error.hpp"
#include "tulm/src/lexer/lexer.hpp"
#include "tulm/src/resolve/resolve.hpp"
#include "tulm/src/schema/schema.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace nilvo {

inline constexpr std::size_t max_scope_depth = 256;

struct ScopeFrame {
  struct Namespace {};
  struct Section {
    std::string base_path;  // the path without the element index
  };
  std::variant<Namespace, Section> frame;
  std::string path;  // "/a/b", a section's element index last; never empty
};

struct RowCell {
  std::string name;
  std::string value;  // expanded
};
using Row = std::vector<RowCell>;

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
template <typename T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

// The element counters by path text ("/a/@items"): one probe table and one
// arena of key bytes, since a document may open a list in every namespace and
// each new path should cost no allocation of its own. A counter's reference
// lasts until the next new path.
class TulmCounterTable {
 public:
  std::uint64_t& operator[](std::string_view key);
  void reserve(std::size_t keys);
  std::size_t size() const noexcept { return used_; }

 private:
  static constexpr std::size_t empty = static_cast<std::size_t>(-1);
  struct Slot {
    std::size_t hash = 0;
    std::size_t offset = empty;  // of the key in `keys_`
    std::size_t length = 0;
    std::uint64_t count = 0;
  };
  void grow(std::size_t slots);

  std::vector<Slot> slots_;  // a power of two long, at most half used
  std::string keys_;
  std::size_t used_ = 0;
};

struct CompileState {
  explicit CompileState(TulmLibraryContext& context) : context(context), unions(context) {}

  TulmLibraryContext& context;
  std::vector<std::string> type_imports;
  std::vector<std::string> unit_imports;
  RegistryEntries registry;
  std::string output;  // the stream so far: ".!rulm" and every line written
  std::size_t leading_end = 0;  // past the declaration lines that open it, where schema bindings go
  bool leading_open = true;     // no other line written yet
  std::vector<std::string> schema_bindings;
  std::vector<ScopeFrame> scopes;
  std::optional<Annotation> pending_annotation;
  std::optional<std::string> pending_provenance;
  TextMap<std::string> scalar_variables;
  TextMap<std::vector<std::string>> list_variables;
  TextMap<Row> row_templates;
  TulmCounterTable counters;
  std::size_t line = 0;
  bool verbatim = false;
  bool content_started = false;
  std::optional<UnitTable> unit_definitions;  // of every unit import, loaded on first need
  std::optional<UnitAliasMap> unit_aliases;
  UnionChecker unions;
  std::size_t output_bytes = 0;
  std::size_t output_limit = 0;
};

// The source into its ".!rulm" stream.
std::expected<std::string, TulmError> compile_tulm(std::string_view source, TulmLibraryContext& context);

std::expected<void, TulmError> compile_line(CompileState& state, const TokenAt& line);

// Pieces of a path position: leading "/" dropped, "::" refused, split on "/"
// outside quotes, empty pieces dropped, names canonical.
std::expected<std::vector<std::string>, TulmError> parse_scope_path(std::string_view text);

// "@" and "." prefixes kept; a quoted identifier loses its quotes.
std::string canonical_name(std::string_view name);
// An identifier or a well-quoted name as they are, anything else quoted.
std::string quote_name(std::string_view name);

struct Namepath {
  std::vector<std::string> path;
  std::string field;
};
Namepath split_namepath(std::string_view text);

// One assignment line through the pending annotation and provenance; `path`
// is the namespace written out ("/a/b", empty at the top).
std::expected<void, TulmError> emit_assignment(CompileState& state, std::string_view path, std::string_view field,
                                               std::string_view value);
// A value with its variables expanded and references made absolute.
std::expected<std::string, TulmError> expand_value(CompileState& state, std::string_view value);

std::expected<Row, TulmError> parse_row(CompileState& state, std::string_view value);
std::expected<void, TulmError> emit_row(CompileState& state, std::string_view path, const Row& row);
std::expected<void, TulmError> emit_cell(CompileState& state, std::string_view path, std::string_view name,
                                         std::string_view value);

}  // namespace nilvo
