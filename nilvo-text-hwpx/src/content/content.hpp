#pragma once

// The content records both HWP readers describe a document with (paragraphs
// with their text, inline items and style heading, notes, metadata pairs, the
// styles and numbering starts) and the one conversion that turns them into the
// text model's reader events: headings, paragraphs, nested lists, tables, note
// call-outs, links, anchors and the note bodies after the body.
// Invariants: a table travels as a table paragraph, its cells encoded with
// U+0001 to U+0003 as separators (characters a cell text never keeps); the
// converter's list stack holds one small entry per open list level, and every
// list or item it opens is closed by `close_all_lists`; conversion never fails.

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// The heading kinds of a paragraph style.
inline constexpr std::uint8_t hwp_heading_none = 0;
inline constexpr std::uint8_t hwp_heading_outline = 1;
inline constexpr std::uint8_t hwp_heading_number = 2;
inline constexpr std::uint8_t hwp_heading_bullet = 3;
inline constexpr std::uint8_t hwp_heading_unknown = 255;  // no style found

struct ParaHeading {
  std::uint32_t list_id = 0;  // the key of `numbering_starts`
  std::uint8_t level = 0;     // 0 for the top level
  std::uint8_t kind = hwp_heading_none;
  bool operator==(const ParaHeading&) const = default;
};

inline constexpr ParaHeading hwp_unknown_heading{0, 0, hwp_heading_unknown};

namespace hwp_inline {
struct Link {
  std::string target;
  std::string text;  // the covered paragraph text, trimmed, maybe empty
  bool internal = false;
};
struct NoteAnchor {
  std::string label;
  std::uint32_t offset = 0;  // bytes of the paragraph text before it, trailing white space dropped
  NoteKind kind = NoteKind::footnote;
};
struct Bookmark {
  std::string name;
};
}  // namespace hwp_inline

using HwpInline = std::variant<hwp_inline::Link, hwp_inline::NoteAnchor, hwp_inline::Bookmark>;

struct HwpParagraph {
  std::string text;  // as read, untrimmed
  std::vector<HwpInline> inlines;
  ParaHeading heading = hwp_unknown_heading;
};

struct HwpNote {
  std::string label;  // "n1", "n2", … across the document
  NoteKind kind = NoteKind::footnote;
  std::vector<HwpParagraph> paragraphs;
};

using HwpMetadataPairs = std::vector<std::pair<std::string, std::string>>;
using HwpParagraphStyles = std::unordered_map<std::string, ParaHeading, KeyedTextHash, std::equal_to<>>;
using HwpNumberingStarts = std::unordered_map<std::uint32_t, std::uint64_t>;

struct HwpContent {
  std::vector<HwpParagraph> paragraphs;  // table paragraphs included
  std::vector<HwpNote> notes;            // in the order their bodies were read
  HwpMetadataPairs metadata;
  HwpParagraphStyles paragraph_styles;
  HwpNumberingStarts numbering_starts;
};

// The target of a table paragraph's one link: U+0001 and "table".
inline constexpr std::string_view hwp_table_marker = "\x01table";

// "H" and the header cells, or "N"; then each row after U+0003, its cells
// joined by U+0002. The three separators are dropped from the cell texts.
std::string encode_table_text(const std::optional<std::vector<std::string>>& header,
                              const std::vector<std::vector<std::string>>& rows);
// The table paragraph that carries a table.
HwpParagraph hwp_table_paragraph(const std::optional<std::vector<std::string>>& header,
                                 const std::vector<std::vector<std::string>>& rows);

struct HwpListLevel {
  std::uint32_t list_id = 0;
  std::uint8_t kind = hwp_heading_bullet;  // number or bullet
  bool item_open = false;
};

// The conversion state of one document.
struct DraftConverter {
  explicit DraftConverter(const HwpNumberingStarts& starts) : numbering_starts(starts) {}
  ReaderDocument blocks;
  std::vector<HwpListLevel> levels;  // outermost first
  const HwpNumberingStarts& numbering_starts;
};

void convert_paragraph(DraftConverter& converter, HwpParagraph paragraph);
void convert_inlines(DraftConverter& converter, std::vector<HwpInline> inlines);
// Closes the innermost open list (its open item first); nothing when none is.
void close_list_level(DraftConverter& converter);
void close_all_lists(DraftConverter& converter);
// The note containers, each with its non-blank paragraphs trimmed.
void emit_notes(DraftConverter& converter, std::vector<HwpNote> notes);

}  // namespace nilvo
