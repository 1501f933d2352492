#pragma once

// The tables an RTF document declares near its start and the body refers to by
// number (fonts, styles, lists and their overrides) and its information group
// as document metadata; also the plain text of a group, for information fields
// and bookmark names. Each reader starts just after its group's keyword and
// consumes the group through its closing brace (or to the end of the tokens).
// Invariants: no reader fails; each walks its tokens once and keeps only what
// the body needs later; an entry read again under the same number replaces the
// earlier one (a font's flag excepted, which only turns on).

#include "nilvo-text-rtf/src/tokens/tokens.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nilvo {

// The token list and the one cursor every phase moves forward.
struct RtfStream {
  std::vector<RtfToken> tokens;
  std::size_t cursor = 0;
  Encoding encoding = Encoding::Windows1252;

  bool at_end() const noexcept { return cursor >= tokens.size(); }
  // The next token, its text moved out.
  RtfToken take() { return std::move(tokens[cursor++]); }
};

struct StyleInfo {
  std::optional<std::int32_t> based_on;
  std::optional<std::uint8_t> outline_level;  // "\outlinelevel", else a "Heading N" name's N - 1
  bool quote = false;
  bool italic = false;
  bool bold = false;
};

enum class ListKind : std::uint8_t { bullet, numbered };

struct RtfTables {
  std::unordered_map<std::int32_t, bool> fonts;  // monospace
  std::unordered_map<std::int32_t, Encoding> font_encodings;  // by "\fcharset", where it names a page
  std::int32_t default_font = -1;                             // "\deff"
  std::unordered_map<std::int32_t, StyleInfo> styles;
  std::unordered_map<std::int32_t, std::vector<ListKind>> lists;
  std::unordered_map<std::int32_t, std::int32_t> overrides;  // "ls" number to list id
  TextMetadata metadata;
};

void read_font_table(RtfStream& stream, RtfTables& tables);
void read_stylesheet(RtfStream& stream, RtfTables& tables);
void read_list_table(RtfStream& stream, RtfTables& tables);
void read_list_overrides(RtfStream& stream, RtfTables& tables);
// "subject" becomes the metadata's category.
void read_info(RtfStream& stream, TextMetadata& metadata);
// The \userprops destination, just after its word: a property named "date" (as pandoc's DOCX keeps the
// document's date, and LibreOffice carries it over) is the record's date; the others are passed over.
void read_user_properties(RtfStream& stream, TextMetadata& metadata);
// Bullet when "pnlvlblt" occurs in the rest of the group.
ListKind read_pn_kind(RtfStream& stream);
// The rest of the group as plain text, white space as it stands.
std::string group_text(RtfStream& stream);
// Bullet whenever the override, its list or the level is missing.
ListKind list_kind(const RtfTables& tables, std::int32_t override_number, std::size_t level);

// Moves the cursor past the brace that closes the current group, counting
// nested braces, or to the end.
void skip_group(RtfStream& stream);

}  // namespace nilvo
