#pragma once

// RTF paragraph assembly: what the interpreter collects for a paragraph (text
// and inline records) becomes reader events when a paragraph, cell or row
// ends: a heading by outline level, a list item in nested lists, quoted text,
// a plain paragraph, or a table cell kept until the table is emitted whole;
// the paragraph's inline events follow its block. RTF has no element tree, so
// the nesting of lists and quotes is rebuilt here from paragraph properties.
// Invariants: every open container is closed by a later plain paragraph,
// heading, table or the document's end; a paragraph's properties are reset
// when it ends; spans never reach past the text without trailing white space.

#include "nilvo-text-rtf/src/header/header.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nilvo {

struct NoteRefRecord {
  std::string label;
  bool endnote = false;
  std::uint32_t position = 0;
};
struct IndexTermRecord {
  std::string term;
};
struct LinkRecord {
  std::string target;
  std::optional<std::string> text;
  bool local = false;
};
struct BookmarkRecord {
  std::string name;
};
struct StyleRun {
  std::string_view name;  // "code" or "emphasis"
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};
using InlineRecord = std::variant<NoteRefRecord, IndexTermRecord, LinkRecord, BookmarkRecord, StyleRun>;

enum class PnKind : std::uint8_t { none, bullet, numbered };

struct ParagraphState {
  std::string text;  // never starts with a space, never holds two in a row
  std::vector<InlineRecord> records;
  std::optional<std::string> bookmark_id;
  std::optional<std::int32_t> style;
  bool in_list = false;
  std::int32_t override_number = 0;
  std::uint8_t list_level = 0;
  std::optional<std::uint8_t> outline_level;
  bool in_table = false;
  PnKind pn_kind = PnKind::none;
  ReaderDocument boxes;  // the blocks of the text boxes anchored in it, which follow it
};

struct ListLevel {
  std::int32_t override_number = 0;  // -1 for a level of "pn" paragraphs
  bool item_open = false;
};

struct RtfTableRow {
  bool header = false;
  std::vector<TextCell> cells;
};

struct PendingNote {
  std::string label;
  bool endnote = false;
  ReaderDocument blocks;
};

// The events so far and the structure state of lists, quotes and tables; a
// note's body has its own while it is read.
struct RtfStructure {
  ReaderDocument blocks;
  std::vector<ListLevel> list_stack;
  bool quote_open = false;
  std::vector<RtfTableRow> table_rows;
  std::vector<TextCell> current_cells;
  std::string cell_text;
  std::vector<TextCellNote> cell_notes;  // the notes the open cell calls
  bool header_row = false;
  // A note's own row is open (its "\trowd" read, its "\row" not yet): only then are the note's "\intbl"
  // paragraphs cells, as pandoc marks every paragraph of a note called from a cell so.
  bool note_row = false;
  bool in_box = false;  // a text box's blocks: its headings head no section of the document
};

// One per document: the tokens, the header tables and the structure state.
struct RtfReader : RtfStructure {
  RtfStream stream;
  RtfTables tables;
  std::vector<PendingNote> notes;
  std::uint32_t note_counter = 0;
  std::uint32_t note_depth = 0;
  std::optional<std::string> pending_instruction;
  std::optional<char32_t> high_surrogate;  // a "\u" high half waiting for its low half
};

// The paragraph's events appended and the state reset.
void finish_paragraph(RtfReader& reader, ParagraphState& paragraph);
// The paragraph's text as a cell of the current row.
void end_cell(RtfReader& reader, ParagraphState& paragraph);
// The current row appended to the table.
void end_row(RtfReader& reader);
// List levels closed until the depth is at most `depth`.
void close_lists(RtfReader& reader, std::size_t depth);
// The collected rows as one table event.
void flush_table(RtfReader& reader);
// The paragraph's inline events (bookmark id, notes, index marks, links,
// anchors, spans) appended to `blocks`.
void emit_inline_records(ReaderDocument& blocks, const ParagraphState& paragraph);

// The byte length of the text without trailing white space.
std::uint32_t trimmed_end(std::string_view text);

}  // namespace nilvo
