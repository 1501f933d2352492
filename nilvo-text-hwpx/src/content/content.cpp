/*
 * Turns HWP paragraphs, tables and notes into the flat sequence of reader blocks held by a
 * DraftConverter. Nesting exists only as OpenContainer and CloseContainer pairs, so
 * `converter.levels` records which lists and items are still open, and list code must change it in
 * step with `converter.blocks`. A table travels as an ordinary paragraph whose first inline is a
 * marked link with the encoded cells as its text; convert_paragraph recognises and decodes it.
 * Lists stay open from one paragraph to the next until a table, heading or plain paragraph closes
 * them, so whoever feeds paragraphs must call close_all_lists after the last one.
 */
#include "nilvo-text-hwpx/src/content/content.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <limits>

namespace nilvo {

namespace {

constexpr char kCellSeparator = '\x02';
constexpr char kRowSeparator = '\x03';

bool is_table_separator(char c) { return c == '\x01' || c == kCellSeparator || c == kRowSeparator; }

void append_cells(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out.push_back(kCellSeparator);
    // A separator inside a cell would split it; they carry no text.
    for (const char c : cells[i])
      if (!is_table_separator(c)) out.push_back(c);
  }
}

// Returns at least one piece, so callers may use `front()` unchecked: empty text gives one empty
// piece, and "a" followed by a separator gives "a" and "". The pieces are views into `text` and
// must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t cut = text.find(separator);
    pieces.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return pieces;
    text.remove_prefix(cut + 1);
  }
}

ReaderContainer container_of(ContainerKind kind) {
  ReaderContainer container;
  container.kind = kind;
  return container;
}

// Needs a level on the stack, since `back()` is marked as having an open item.
void open_item(DraftConverter& converter) {
  converter.blocks.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::list_item)});
  converter.levels.back().item_open = true;
}

bool is_table_paragraph(const HwpParagraph& paragraph) {
  if (paragraph.inlines.empty()) return false;
  const auto* link = std::get_if<hwp_inline::Link>(&paragraph.inlines.front());
  return link != nullptr && link->target == hwp_table_marker;
}

// `encoded` may point into the paragraph being converted, so that paragraph must stay alive and
// unmoved throughout the call.
void convert_table(DraftConverter& converter, std::string_view encoded) {
  close_all_lists(converter);
  const std::vector<std::string_view> pieces = split(encoded, kRowSeparator);
  reader::Table table;
  if (!pieces.front().empty() && pieces.front().front() == 'H') {
    table.header.emplace();
    for (const std::string_view cell : split(pieces.front().substr(1), kCellSeparator))
      table.header->emplace_back(cell);
  }
  // Piece 0 is the 'H' or 'N' part, never a row, so data rows start at 1.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    std::vector<TextCell> row;
    for (const std::string_view cell : split(pieces[i], kCellSeparator)) row.push_back(new_table_cell(cell));
    table.rows.push_back(std::move(row));
  }
  converter.blocks.emplace_back(std::move(table));
}

// Moves the open lists to the paragraph's level, then starts its item. Levels count from 0: level
// 2 after an open level 0 item needs depth 3, so a list opens in that item, gets an item of its
// own, and the third list opens inside that.
void list_steps(DraftConverter& converter, const ParaHeading& heading) {
  const std::size_t depth = static_cast<std::size_t>(heading.level) + 1;
  while (converter.levels.size() > depth) close_list_level(converter);
  // Only the innermost list is compared. Closing it leaves the parent's item open, and the loop
  // below opens the replacement there.
  if (converter.levels.size() == depth) {
    const HwpListLevel& innermost = converter.levels.back();
    if (innermost.kind != heading.kind || innermost.list_id != heading.list_id) close_list_level(converter);
  }
  while (converter.levels.size() < depth) {
    // A nested list always sits inside an item of the one above.
    if (!converter.levels.empty() && !converter.levels.back().item_open) open_item(converter);
    ReaderContainer list = container_of(ContainerKind::unordered_list);
    if (heading.kind == hwp_heading_number) {
      list.kind = ContainerKind::ordered_list;
      const auto start = converter.numbering_starts.find(heading.list_id);
      const std::uint64_t first = start == converter.numbering_starts.end() ? 1 : start->second;
      // Clamped before the signed conversion: a start of 9223372036854775808 becomes
      // 9223372036854775807 instead of a negative number.
      list.first_number = static_cast<std::int64_t>(
          std::min<std::uint64_t>(first, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    }
    converter.blocks.emplace_back(reader::OpenContainer{std::nullopt, std::move(list)});
    converter.levels.push_back(HwpListLevel{heading.list_id, heading.kind, false});
  }
  if (converter.levels.back().item_open) converter.blocks.emplace_back(reader::CloseContainer{});
  open_item(converter);
}

}  // namespace

// Header {a, b} with one row {1, 2} becomes 'H', a, \x02, b, \x03, 1, \x02, 2. The leading letter
// is always written, so a first header cell that itself begins with H stays unambiguous.
std::string encode_table_text(const std::optional<std::vector<std::string>>& header,
                              const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  if (header) {
    out.push_back('H');
    append_cells(out, *header);
  } else {
    out.push_back('N');
  }
  for (const std::vector<std::string>& row : rows) {
    out.push_back(kRowSeparator);
    append_cells(out, row);
  }
  return out;
}

HwpParagraph hwp_table_paragraph(const std::optional<std::vector<std::string>>& header,
                                 const std::vector<std::vector<std::string>>& rows) {
  HwpParagraph paragraph;
  paragraph.inlines.emplace_back(
      hwp_inline::Link{std::string(hwp_table_marker), encode_table_text(header, rows), false});
  return paragraph;
}

void convert_paragraph(DraftConverter& converter, HwpParagraph paragraph) {
  if (is_table_paragraph(paragraph)) {
    convert_table(converter, std::get<hwp_inline::Link>(paragraph.inlines.front()).text);
    return;
  }
  std::string text(trim_white_space(paragraph.text));
  const ParaHeading& heading = paragraph.heading;
  if (heading.kind == hwp_heading_outline) {
    close_all_lists(converter);
    // Outline level 0 becomes heading 1; 255 is kept, as adding one would wrap to 0.
    const std::uint8_t level = heading.level == 255 ? 255 : static_cast<std::uint8_t>(heading.level + 1);
    if (!text.empty()) converter.blocks.emplace_back(reader::Heading{level, std::move(text)});
  } else if (heading.kind == hwp_heading_number || heading.kind == hwp_heading_bullet) {
    list_steps(converter, heading);
    // An empty list paragraph still gets its item from list_steps; only the text block is left
    // out.
    if (!text.empty()) converter.blocks.emplace_back(reader::Text{std::move(text)});
  } else {
    close_all_lists(converter);
    if (!text.empty()) converter.blocks.emplace_back(reader::Paragraph{std::move(text)});
  }
  // Comes last so that callouts, anchors and links follow their text, and inside a list land in
  // the item just opened.
  convert_inlines(converter, std::move(paragraph.inlines));
}

void convert_inlines(DraftConverter& converter, std::vector<HwpInline> inlines) {
  for (HwpInline& item : inlines) {
    if (auto* anchor = std::get_if<hwp_inline::NoteAnchor>(&item)) {
      converter.blocks.emplace_back(reader::Callout{anchor->kind, false, anchor->offset, std::move(anchor->label)});
    } else if (auto* bookmark = std::get_if<hwp_inline::Bookmark>(&item)) {
      converter.blocks.emplace_back(reader::Anchor{std::move(bookmark->name)});
    } else {
      auto& link = std::get<hwp_inline::Link>(item);
      std::optional<std::string> text;
      // An empty link text is passed on as no text at all, not as an empty string.
      if (!link.text.empty()) text = std::move(link.text);
      converter.blocks.emplace_back(reader::Ref{link.internal, std::move(link.target), std::move(text)});
    }
  }
}

// Closes the item before its list, the reverse of the opening order, and does nothing when no list
// is open.
void close_list_level(DraftConverter& converter) {
  if (converter.levels.empty()) return;
  if (converter.levels.back().item_open) converter.blocks.emplace_back(reader::CloseContainer{});
  converter.blocks.emplace_back(reader::CloseContainer{});
  converter.levels.pop_back();
}

void close_all_lists(DraftConverter& converter) {
  while (!converter.levels.empty()) close_list_level(converter);
}

// Writes only the trimmed text of a note's paragraphs. A note without any text still yields its
// open and close pair, so its label is kept.
void emit_notes(DraftConverter& converter, std::vector<HwpNote> notes) {
  for (HwpNote& note : notes) {
    ReaderContainer container = container_of(ContainerKind::note);
    container.label = std::move(note.label);
    container.note_kind = note.kind;
    converter.blocks.emplace_back(reader::OpenContainer{std::nullopt, std::move(container)});
    for (const HwpParagraph& paragraph : note.paragraphs) {
      const std::string_view text = trim_white_space(paragraph.text);
      if (!text.empty()) converter.blocks.emplace_back(reader::Paragraph{std::string(text)});
    }
    converter.blocks.emplace_back(reader::CloseContainer{});
  }
}

}  // namespace nilvo
