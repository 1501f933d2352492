#pragma once

// Assembles a tulm data document one typed assignment at a time. Each
// assignment is checked before its line is kept, so the finished text holds
// only lines the reader accepts; a refusal leaves the builder as it was.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct TulmError {
  std::string message;
};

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

// Exactly 20 bytes "YYYY-MM-DDTHH:MM:SSZ" or 16 bytes "YYYYMMDDTHHMMSSZ";
// the digits are not range-tested.
bool is_provenance_instant(std::string_view text);
// The 20-byte form of an instant that passes is_provenance_instant.
std::string normalize_provenance_instant(std::string_view text);

}  // namespace nilvo
