#pragma once

// The writer's side of the tulm notation: a data document assembled one typed
// assignment at a time, and the lexical rules every line is held to first (keys
// and paths by profile, the words of a table section header; units are
// src/unit's, annotations and provenance instants src/anno's; the words of a
// table section header src/table's).
//
// Each assignment is checked before its line is kept, so the finished text holds
// only lines the reader accepts; a refusal leaves the builder as it was and says
// why in a TulmError. The lexical checks answer a value or none and leave the
// wording of faults to their callers. Quoting is the same everywhere: a double
// quote opens and closes a run, a doubled quote inside a run stands for one, and
// no separator counts inside a run.

#include "tulm/src/error/error.hpp"
#include "tulm/src/table/table.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

// ---- The document builder ---------------------------------------------------

struct ProvenanceSource {
  std::string id;
  std::string description;
};

struct ProvenanceEntry {
  std::string source;
  std::optional<std::string> instant;  // YYYY-MM-DDTHH:MM:SSZ or the compact form
  std::optional<std::string> point;
};

struct Provenance {
  std::vector<ProvenanceEntry> entries;
  std::uint32_t elided = 0;  // entries left out
};

struct TulmBuilder {
  std::vector<ProvenanceSource> sources;
  std::vector<std::string> type_libraries;
  std::vector<std::string> schemas;
  std::vector<std::string> lines;
};

using TulmResult = std::expected<void, TulmError>;

void declare_source(TulmBuilder& builder, std::string_view id, std::string_view description);
void declare_schema(TulmBuilder& builder, std::string_view name);
TulmResult declare_type_library(TulmBuilder& builder, std::string_view path);

TulmResult builder_assign(TulmBuilder& builder, std::string_view namepath, std::string_view type,
                          std::string_view value, const Provenance* provenance = nullptr);
TulmResult builder_assign_with_unit(TulmBuilder& builder, std::string_view namepath, std::string_view type,
                                    std::string_view unit, std::string_view value,
                                    const Provenance* provenance = nullptr);

// The document: header, schemas, type libraries, sources, then the data lines.
std::string builder_finish(const TulmBuilder& builder);
// The same document as a .dulm stream laid out by `unbuild`.
std::expected<std::string, TulmError> builder_finish_canonical(const TulmBuilder& builder);
inline std::string render_builder_text(const TulmBuilder& builder) { return builder_finish(builder); }

// ---- Keys and paths ---------------------------------------------------------
// Which keys and paths of the notation are well formed, so that writers emit
// only lines the reader accepts.

// The lexer's modes by their numbers: data files and canonical streams 0,
// type libraries 2, unit libraries 3.
enum class LexProfile : std::uint8_t { Data = 0, TypeLibrary = 2, UnitLibrary = 3 };

// Nothing when every line of the whole text lexes in the profile (the lexer
// without its tokens, for callers that only need the verdict).
std::optional<LexErrorAt> check_tulm_text(std::string_view text, LexProfile profile);

// Nothing when the key is valid in the profile.
std::optional<LexError> check_key(std::string_view key, LexProfile profile);

// The pieces between the "/" that stand outside double quotes; at least one.
std::vector<std::string_view> split_path(std::string_view text);

// One step of a path: "@" and "." prefixes, then an identifier, a number
// without a leading zero, or a quoted name.
bool is_valid_segment(std::string_view segment);

}  // namespace nilvo
