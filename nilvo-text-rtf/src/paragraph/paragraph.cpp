/*
 * Turns finished paragraphs into reader events, while RtfReader carries the open lists, quote and
 * table from one call to the next. finish_paragraph hands each paragraph to place_paragraph, which
 * tries in order a table cell, a heading, a list item by override, a "pn" list item, a quote and a
 * plain paragraph. Table text gathers in cell_text instead; end_cell and end_row pile it up as
 * cells and rows, and the next paragraph outside the table has flush_table emit them before its
 * own block. Each branch closes the containers it does not continue before it adds its block,
 * which keeps open and close events paired.
 */
#include "nilvo-text-rtf/src/paragraph/paragraph.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo {

namespace {

// Bounds the walk where styles are based on each other in a ring, such as 1 on 2 and 2 on 1. The
// first style and up to 32 ancestors are tried.
constexpr std::size_t kStyleChainSteps = 32;

// Calls `test` on each style of the paragraph's chain until it answers true.
template <typename Test>
bool walk_style_chain(const RtfTables& tables, std::int32_t first, Test&& test) {
  std::int32_t number = first;
  for (std::size_t step = 0; step <= kStyleChainSteps; ++step) {
    const auto found = tables.styles.find(number);
    if (found == tables.styles.end()) return false;
    if (test(found->second)) return true;
    if (!found->second.based_on || *found->second.based_on == number) return false;
    number = *found->second.based_on;
  }
  return false;
}

std::optional<std::uint8_t> heading_level(const RtfReader& reader, const ParagraphState& paragraph) {
  // The paragraph's own level wins even when it is above 8, so it can turn a paragraph with a
  // heading style back into body text.
  if (paragraph.outline_level) return paragraph.outline_level;
  if (!paragraph.style) return std::nullopt;
  std::optional<std::uint8_t> level;
  walk_style_chain(reader.tables, *paragraph.style, [&](const StyleInfo& style) {
    // Overwritten at each step, so a chain that ends without a level leaves none.
    level = style.outline_level;
    return level.has_value();
  });
  return level;
}

bool quoted(const RtfReader& reader, const ParagraphState& paragraph) {
  return paragraph.style &&
         walk_style_chain(reader.tables, *paragraph.style, [](const StyleInfo& style) { return style.quote; });
}

void close_quote(RtfReader& reader) {
  if (!reader.quote_open) return;
  reader.blocks.emplace_back(reader::CloseContainer{});
  reader.quote_open = false;
}

void open_container(ReaderDocument& blocks, ContainerKind kind) {
  ReaderContainer container;
  container.kind = kind;
  blocks.emplace_back(reader::OpenContainer{std::nullopt, std::move(container)});
}

void list_item(RtfReader& reader, const ParagraphState& paragraph, const std::string& text, ListKind kind,
               std::int32_t override_number, std::size_t level) {
  close_quote(reader);
  const std::size_t depth = level + 1;
  // Drops the lists deeper than this item. With three levels open and an item at level 1, the
  // third closes and the second is compared with the item's override.
  close_lists(reader, std::min(reader.list_stack.size(), depth));
  const bool continues = reader.list_stack.size() == depth && reader.list_stack.back().override_number == override_number;
  if (!continues) {
    close_lists(reader, level);
    // An item at level 2 with nothing open opens three lists. The outer two have no open item,
    // which item_open records so that close_lists sends no close event for one.
    while (reader.list_stack.size() < depth) {
      open_container(reader.blocks, kind == ListKind::bullet ? ContainerKind::unordered_list : ContainerKind::ordered_list);
      reader.list_stack.push_back(ListLevel{override_number, false});
    }
  }
  ListLevel& top = reader.list_stack.back();
  // The previous item stays open until here, so that lists of deeper levels nest inside it.
  if (top.item_open) reader.blocks.emplace_back(reader::CloseContainer{});
  open_container(reader.blocks, ContainerKind::list_item);
  top.item_open = true;
  if (!text.empty()) reader.blocks.emplace_back(reader::Text{text});
  emit_inline_records(reader.blocks, paragraph);
}

}  // namespace

std::uint32_t trimmed_end(std::string_view text) {
  return static_cast<std::uint32_t>(trim_white_space_end(text).size());
}

void close_lists(RtfReader& reader, std::size_t depth) {
  while (reader.list_stack.size() > depth) {
    // The item lies inside its list and so has to close first.
    if (reader.list_stack.back().item_open) reader.blocks.emplace_back(reader::CloseContainer{});
    reader.blocks.emplace_back(reader::CloseContainer{});
    reader.list_stack.pop_back();
  }
}

// The notes a cell's paragraph calls: their call-outs stand in the cell,
// after the text read so far.
void take_cell_notes(RtfReader& reader, const ParagraphState& paragraph) {
  // The position is measured on normalized text because end_cell stores the cell's text in that
  // form.
  for (const InlineRecord& record : paragraph.records)
    if (const auto* note = std::get_if<NoteRefRecord>(&record))
      reader.cell_notes.push_back(TextCellNote{note->label,
                                               static_cast<std::uint32_t>(normalize_text_run(reader.cell_text).size()),
                                               note->endnote ? NoteKind::endnote : NoteKind::footnote, false});
}

namespace {

// A text box's words, for the cell whose paragraph anchors it.
void append_box_words(std::string& cell, const ReaderDocument& boxes) {
  for (const ReaderEvent& event : boxes)
    for_each_block_text(event, [&](std::string_view text) {
      if (!cell.empty()) cell += ' ';
      cell += trim_white_space(text);
    });
}

void place_paragraph(RtfReader& reader, ParagraphState paragraph);

}  // namespace

void finish_paragraph(RtfReader& reader, ParagraphState& state) {
  ParagraphState paragraph = std::move(state);
  // A moved-from state has unspecified contents, so a fresh one is assigned for the next
  // paragraph.
  state = ParagraphState{};
  ReaderDocument boxes = std::move(paragraph.boxes);
  // Worked out before the paragraph is moved away. It has to match the test at the top of
  // place_paragraph, or the words of a box would land in a cell its paragraph is not part of.
  const bool cell = paragraph.in_table && (reader.note_depth == 0 || reader.note_row);
  place_paragraph(reader, std::move(paragraph));
  if (cell) append_box_words(reader.cell_text, boxes);
  else std::move(boxes.begin(), boxes.end(), std::back_inserter(reader.blocks));
}

namespace {

void place_paragraph(RtfReader& reader, ParagraphState paragraph) {
  if (paragraph.in_table && (reader.note_depth == 0 || reader.note_row)) {
    const std::string_view text = trim_white_space(paragraph.text);
    if (!reader.cell_text.empty()) reader.cell_text += ' ';
    reader.cell_text += text;
    take_cell_notes(reader, paragraph);
    return;
  }
  // Comes before the paragraph's own block, so that the finished table keeps its place in the
  // document.
  flush_table(reader);
  const std::string text(trim_white_space(paragraph.text));
  if (const auto level = reader.in_box ? std::nullopt : heading_level(reader, paragraph)) {
    // Levels 0 to 8 become headings 1 to 9; a higher level falls through to the list, quote and
    // plain cases.
    if (*level <= 8) {
      close_lists(reader, 0);
      close_quote(reader);
      // An empty paragraph adds no block, but its records are still emitted, so a bookmark on it
      // is kept.
      if (!text.empty()) reader.blocks.emplace_back(reader::Heading{static_cast<std::uint8_t>(*level + 1), text});
      emit_inline_records(reader.blocks, paragraph);
      return;
    }
  }
  if (paragraph.in_list && paragraph.override_number != 0) {
    const ListKind kind = list_kind(reader.tables, paragraph.override_number, paragraph.list_level);
    list_item(reader, paragraph, text, kind, paragraph.override_number, paragraph.list_level);
    return;
  }
  if (paragraph.pn_kind != PnKind::none) {
    // All "pn" paragraphs share the number -1 at level 0, so neighbouring ones continue one list.
    list_item(reader, paragraph, text, paragraph.pn_kind == PnKind::bullet ? ListKind::bullet : ListKind::numbered, -1, 0);
    return;
  }
  close_lists(reader, 0);
  if (quoted(reader, paragraph)) {
    // Quoted paragraphs in a row share one container.
    if (!reader.quote_open) {
      open_container(reader.blocks, ContainerKind::blockquote);
      reader.quote_open = true;
    }
    if (!text.empty()) reader.blocks.emplace_back(reader::Text{text});
    emit_inline_records(reader.blocks, paragraph);
    return;
  }
  close_quote(reader);
  if (!text.empty()) reader.blocks.emplace_back(reader::Paragraph{text});
  emit_inline_records(reader.blocks, paragraph);
}

}  // namespace

void end_cell(RtfReader& reader, ParagraphState& paragraph) {
  // cell_text already holds the cell's earlier paragraphs, ended by finish_paragraph; the last one
  // ends with the cell and is added here, so "a" and then "b" read as "a b".
  reader.cell_text += ' ';
  reader.cell_text += trim_white_space(paragraph.text);
  // Taken after this paragraph's text and before the box words, so that the call-outs stand
  // between the two.
  take_cell_notes(reader, paragraph);
  append_box_words(reader.cell_text, paragraph.boxes);
  paragraph.boxes.clear();
  reader.current_cells.push_back(new_table_cell(normalize_text_run(reader.cell_text)));
  reader.current_cells.back().notes = std::move(reader.cell_notes);
  reader.cell_notes.clear();
  reader.cell_text.clear();
  // Cleared field by field: style, list and outline properties stay, unlike in finish_paragraph,
  // which resets the whole state.
  paragraph.text.clear();
  paragraph.records.clear();
  paragraph.in_table = false;
}

void end_row(RtfReader& reader) {
  reader.table_rows.push_back(RtfTableRow{reader.header_row, std::move(reader.current_cells)});
  reader.current_cells.clear();
  reader.header_row = false;
}

void flush_table(RtfReader& reader) {
  // place_paragraph calls this for each paragraph outside a table, so without rows it must return
  // before closing anything, or each list item would end its list.
  if (reader.table_rows.empty()) return;
  close_lists(reader, 0);
  close_quote(reader);
  std::vector<RtfTableRow> rows = std::move(reader.table_rows);
  reader.table_rows.clear();
  reader::Table table;
  std::size_t first = 0;
  // The first row alone can become the header; a later row marked as one is added as an ordinary
  // row.
  if (rows.front().header) {
    set_table_header(table, std::move(rows.front().cells));
    first = 1;
  }
  for (std::size_t row = first; row < rows.size(); ++row) table.rows.push_back(std::move(rows[row].cells));
  if (!table.rows.empty() || table.header) reader.blocks.emplace_back(std::move(table));
}

void emit_inline_records(ReaderDocument& blocks, const ParagraphState& paragraph) {
  if (paragraph.bookmark_id) blocks.emplace_back(reader::AnchorName{*paragraph.bookmark_id});
  const std::string_view text = paragraph.text;
  // The text starts with no space, so trimming shortens it at the end only and offsets into it
  // also hold for the emitted block. Positions past this end are pulled back to it.
  const std::uint32_t end_of_text = trimmed_end(text);
  std::vector<StyleRun> runs;
  for (const InlineRecord& record : paragraph.records) {
    if (const auto* note = std::get_if<NoteRefRecord>(&record)) {
      blocks.emplace_back(reader::Callout{note->endnote ? NoteKind::endnote : NoteKind::footnote, false,
                                          std::min(note->position, end_of_text), note->label});
    } else if (const auto* index = std::get_if<IndexTermRecord>(&record)) {
      blocks.emplace_back(reader::IndexMark{index->term});
    } else if (const auto* link = std::get_if<LinkRecord>(&record)) {
      blocks.emplace_back(reader::Ref{link->local, link->target, link->text});
    } else if (const auto* bookmark = std::get_if<BookmarkRecord>(&record)) {
      blocks.emplace_back(reader::Anchor{bookmark->name});
    } else if (const auto* run = std::get_if<StyleRun>(&record)) {
      const std::uint32_t end = std::min(run->end, end_of_text);
      if (run->start >= end) continue;
      // Runs of the same name merge when they touch, overlap or lie one byte apart, as with a
      // plain space between two words: 0 to 4 and 5 to 9 become 0 to 9. They are held back until
      // the loop ends because a later run may still extend the last one.
      if (!runs.empty() && runs.back().name == run->name && run->start <= runs.back().end + 1) {
        runs.back().end = std::max(runs.back().end, end);
      } else {
        runs.push_back(StyleRun{run->name, run->start, end});
      }
    }
  }
  for (const StyleRun& run : runs) {
    const std::uint32_t end = trimmed_end(text.substr(0, run.end));
    // A span over the whole text is left out, since it sets no part off from the rest: in a text
    // of 8 bytes a run from 0 to 8 yields none.
    if (run.start >= end || (run.start == 0 && end == end_of_text)) continue;
    blocks.emplace_back(reader::InlineSpan{run.start, end, std::string(run.name), {}, {}});
  }
}

}  // namespace nilvo
