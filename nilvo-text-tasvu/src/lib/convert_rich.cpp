// The readings the conversion hands its special sims to: tables (structured
// and line tables), the literary reading (cast, speeches, dialogue lines,
// unseen annotations, choice spans, block classes) and dictionaries
// (entries, senses, the abbreviations list, typed labels).

#include "nilvo-text-tasvu/src/lib/convert.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <limits>

namespace nilvo::tasvu {

using gemsu::GemsuBlock;
using gemsu::GemsuInline;
using gemsu::InlineList;

namespace {

// Bounds one cell's span in either direction, checked in read_cell once the cell is read. The
// limit itself passes: a span of 1000 is accepted and 1001 ends the conversion with an error.
inline constexpr std::uint64_t max_table_span = 1000;
// Bounds the empty cells that spans add over a whole table, not per row. It is needed beside
// max_table_span because many cells, each within that limit, could still multiply: 1000 rows of
// one cell spanning 1000 columns already add 999,000.
inline constexpr std::uint64_t max_table_cells = 1'000'000;

TasvuError span_too_large(std::uint64_t cells) {
  return TasvuError::bound("table span too large (" + std::to_string(cells) + " cells)");
}

// A span parameter: an optional "+" and decimal digits; anything else, or 0, counts 1.
std::uint64_t span_count(std::string_view param) {
  // "+3" gives 3, " 12 " gives 12, while "2x", "+" and "0" give 1. The result is therefore never
  // 0, which callers rely on: they subtract 1 from it, and a span of no columns would keep the
  // filling loop in convert_table from moving on.
  std::string_view digits = trim_white_space(param);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return 1;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 1;
    // The test runs before the multiplication, leaving room for the largest digit, so the value
    // cannot wrap round to a small, acceptable span. A number too long to hold becomes the
    // maximum, which read_cell then refuses as above max_table_span.
    if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::numeric_limits<std::uint64_t>::max();
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value == 0 ? 1 : value;
}

// The tests for rows, cells and span markers below compare this label, not the symbol as written
// in the source.
std::string resolved(const gemsu::Dialektos& dialektos, std::string_view symbol) { return sim_label(&dialektos.sims, symbol); }

// A cell spanning rows: the columns it covers in the rows below it, and how
// many of those rows are left.
struct RowSpan {
  // Counted from 0 in the finished grid, so columns filled by earlier spans count as well as the
  // cells written in the row.
  std::uint64_t column = 0;
  std::uint64_t columns = 1;
  // The cell's own row is not counted: a cell read with a row span of 3 is stored with 2 here.
  std::uint64_t rows = 0;
};

// The text of one cell and its spans.
struct ReadCell {
  TextCell cell;
  // Both spans are at least 1, the cell itself included, so a value of 1 means that no neighbour
  // is covered.
  std::uint64_t columns = 1;
  std::uint64_t rows = 1;
};

// The call-outs rendered since `marks_before` move to `calls`, counted from
// `at` (a call past the `length` rendered stands at its end); the other marks
// stay, in order.
void take_calls(ConversionState& state, std::size_t marks_before, std::size_t at, std::size_t length,
                std::vector<PendingMark>& calls) {
  // Compacts the list in place: kept is where the next staying mark goes and never runs ahead of
  // m, so no unread mark is overwritten. Marks before marks_before belong to text rendered earlier
  // and are not touched.
  std::size_t kept = marks_before;
  for (std::size_t m = marks_before; m < state.pending_marks.size(); ++m) {
    PendingMark& mark = state.pending_marks[m];
    if (mark.kind != PendingMark::Kind::note_callout) {
      // The guard keeps a mark that is already in its place from being moved onto itself.
      if (kept != m) state.pending_marks[kept] = std::move(mark);
      ++kept;
      continue;
    }
    // A call without a position counts as standing at the end. With at 3 and length 2, a call at 1
    // lands at 4, and one at 9, say in trailing space since trimmed off, lands at 5.
    const std::size_t place = at + std::min<std::size_t>(mark.position.value_or(length), length);
    mark.position = static_cast<std::uint32_t>(std::min<std::size_t>(place, std::numeric_limits<std::uint32_t>::max()));
    calls.push_back(std::move(mark));
  }
  state.pending_marks.resize(kept);
}

// A note whose body the document holds stands at its call, in the cell;
// any other keeps its call-out there.
void place_calls(ConversionState& state, std::vector<PendingMark>& calls, TextCell& cell) {
  for (PendingMark& mark : calls) {
    TextCellNote note{mark.text, mark.position.value_or(0), mark.note_kind, false};
    // A body is claimed by the first call that names it: the entry is erased once queued, so a
    // second call of the same label in this or a later cell does not queue the block again and
    // takes the other branch. The pointer is copied out twice before the erase, which ends the
    // iterator's validity.
    if (const auto it = state.note_blocks.find(mark.text); it != state.note_blocks.end()) {
      note.body_follows = true;
      state.notes_to_place.push_back({it->second, 0, std::nullopt});
      state.placed_notes.insert(it->second);
      state.note_blocks.erase(it);
    } else {
      // An inline note's body follows the table (flush_pending).
      note.body_follows = std::any_of(state.pending_notes.begin(), state.pending_notes.end(),
                                      [&](const PendingNote& pending) { return pending.label == mark.text; });
    }
    cell.notes.push_back(std::move(note));
  }
}

// Flattens a cell's blocks into one line of text, joining the non-empty pieces with single spaces,
// while length tracks where the next piece will start so that call-outs get places in the joined
// text. Calls are gathered over all blocks and placed only at the end, because a note's block may
// come after the paragraph that calls it.
std::expected<ReadCell, TasvuError> read_cell(ConversionState& state, const GemsuBlock::Simmere& cell,
                                              const gemsu::Dialektos& dialektos) {
  ReadCell out;
  std::vector<std::string> pieces;
  // The cell's note call-outs, their places counted in the cell's text.
  std::vector<PendingMark> calls;
  std::size_t length = 0;
  // Sees only the calls gathered so far, so a labelled block is taken as a note when its call
  // stands in an earlier paragraph of the same cell.
  auto called = [&](std::string_view label) {
    return std::any_of(calls.begin(), calls.end(), [&](const PendingMark& mark) { return mark.text == label; });
  };
  // The cell's blocks in order, a list or division in it opened into its
  // own (LibreOffice numbers a cell's paragraphs inside a list item), so the
  // calls of its paragraphs are the cell's.
  std::vector<const GemsuBlock*> todo;
  // The list is a stack with the next block at its back, hence the reverse order of pushing here
  // and for opened blocks below. The pointers go into the cell itself, which is const and outlives
  // the loop.
  for (auto it = cell.grammata.rbegin(); it != cell.grammata.rend(); ++it) todo.push_back(&*it);
  for (std::size_t k = 0; !todo.empty(); ++k) {
    const GemsuBlock& child = *todo.back();
    todo.pop_back();
    const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&child.node);
    if (paragraph == nullptr) {
      // A note the cell calls stands at its call, not among the words of the cell.
      const auto* sim = std::get_if<GemsuBlock::Simmere>(&child.node);
      if (sim != nullptr && sim->episim.onym && called(*sim->episim.onym)) {
        // Registered here so that place_calls, run after the loop, finds the body by its label and
        // puts the note at the call.
        state.note_blocks.emplace(*sim->episim.onym, sim);
        continue;
      }
      // Only a wrapper without title, tail text or label is opened, since nothing but its children
      // would carry words. Any other block goes through block_text whole, so its own texts are not
      // lost.
      if (sim != nullptr && sim->lemma.empty() && sim->hypograph.empty() && !sim->grammata.empty() &&
          !sim->episim.onym) {
        for (auto it = sim->grammata.rbegin(); it != sim->grammata.rend(); ++it) todo.push_back(&*it);
        continue;
      }
      const std::string text = block_text(child);
      if (!trim_white_space(text).empty()) {
        // The normalized size is counted because that is the form stored, plus 1 for the joining
        // space when a piece stands before it. Counting the raw text would shift the place of
        // every later call in the cell.
        length += (pieces.empty() ? 0 : 1) + normalize_text_run(text).size();
        pieces.push_back(normalize_text_run(text));
      }
      continue;
    }
    std::size_t first = 0;
    // Span markers count only at the very start of the cell's first block. A paragraph reached by
    // opening a wrapper comes with k at 1 or more, so markers in it are left to render_inlines.
    if (k == 0) {
      for (; first < paragraph->inlines.size(); ++first) {
        const auto* mono = std::get_if<GemsuInline::Monosim>(&paragraph->inlines[first].node);
        if (mono == nullptr) break;
        const std::string name = resolved(dialektos, mono->symbol);
        if (name == "hspan") {
          // Markers may come in either order, and a repeated one overrides the earlier. The first
          // inline that is neither marker ends the run and stays part of the text.
          out.columns = span_count(mono->param);
        } else if (name == "vspan") {
          out.rows = span_count(mono->param);
        } else {
          break;
        }
      }
    }
    const InlineList rest(paragraph->inlines.begin() + static_cast<std::ptrdiff_t>(first), paragraph->inlines.end());
    std::string buffer;
    // Taken just before rendering, so that take_calls afterwards looks only at marks this
    // paragraph added.
    const std::size_t marks_before = state.pending_marks.size();
    if (auto done = render_inlines(state, rest, dialektos, buffer); !done) return std::unexpected(std::move(done.error()));
    buffer.resize(trim_white_space_end(buffer).size());
    // Where this paragraph will start in the joined text. After a piece "ab", a paragraph "cd"
    // starts at 3, so a call after its last letter lands at 5, the end of "ab cd". A paragraph
    // with calls but no words adds no space, and its calls stand at the end of what precedes them.
    const std::size_t at = length + (pieces.empty() || buffer.empty() ? 0 : 1);
    take_calls(state, marks_before, at, buffer.size(), calls);
    if (!buffer.empty()) {
      length = at + buffer.size();
      pieces.push_back(std::move(buffer));
    }
  }
  // Must follow the loop: by now each note block met after its call has been registered.
  place_calls(state, calls, out.cell);
  for (std::size_t k = 0; k < pieces.size(); ++k) out.cell.text += (k ? " " : "") + pieces[k];
  auto label = inline_text_trimmed(state, cell.lemma, dialektos);
  if (!label) return std::unexpected(std::move(label.error()));
  if (!label->empty()) out.cell.column = std::move(*label);
  // Checked before the caller sees the spans, so convert_table never loops over more than 1000
  // columns for one cell.
  if (out.columns > max_table_span) return std::unexpected(span_too_large(out.columns));
  if (out.rows > max_table_span) return std::unexpected(span_too_large(out.rows));
  return out;
}

// Rendered lemma, else rendered hypograph, else none.
std::expected<std::optional<std::string>, TasvuError> table_caption(ConversionState& state, const InlineList& lemma,
                                                                    const InlineList& hypograph,
                                                                    const gemsu::Dialektos& dialektos) {
  // The second part is rendered only when the first comes out empty, so a table with both takes
  // the lemma as its caption.
  for (const InlineList* part : {&lemma, &hypograph}) {
    auto text = inline_text_trimmed(state, *part, dialektos);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!text->empty()) return std::optional<std::string>(std::move(*text));
  }
  return std::optional<std::string>();
}

TextCell empty_cell() { return TextCell{}; }

// The names of the header cells over `count` columns from `first`, the
// empty ones left out, joined by " / "; none when none is named.
std::optional<std::string> covered_names(const std::vector<TextCell>& header, std::uint64_t first,
                                         std::uint64_t count) {
  std::string joined;
  std::size_t named = 0;
  // Written as c - first < count rather than c < first + count, so the sum cannot overflow.
  // Columns past the header's end name nothing. With a header of "Name", "" and "Price", three
  // columns from 0 give "Name / Price".
  for (std::uint64_t c = first; c < header.size() && c - first < count; ++c) {
    const std::string_view name = trim_white_space(header[c].text);
    if (name.empty()) continue;
    if (named++ > 0) joined += " / ";
    joined += name;
  }
  if (named == 0) return std::nullopt;
  return joined;
}

bool first_inline_sim_named(const GemsuBlock::Paragraph& paragraph, const gemsu::Dialektos& dialektos,
                            std::string_view name) {
  if (paragraph.inlines.size() != 1) return false;
  const auto* sim = std::get_if<GemsuInline::Simmere>(&paragraph.inlines.front().node);
  return sim != nullptr && resolved(dialektos, sim->symbol) == name;
}

}  // namespace

// ---------------------------------------------------------------- tables

ConversionResult convert_table(ConversionState& state, const GemsuBlock::Simmere& table, const gemsu::Dialektos& dialektos) {
  reader::Table event;
  // Row spans still open from earlier rows. The table is laid out row by row on a grid: each row
  // alternates between filling columns held by these spans and taking its next written cell, so a
  // column number means the same column in all rows.
  std::vector<RowSpan> pending;
  std::uint64_t cells = 0;  // the empty cells spans add
  bool header_seen = false;
  std::optional<std::vector<TextCell>> header;
  for (const GemsuBlock& child : table.grammata) {
    const auto* row = std::get_if<GemsuBlock::Simmere>(&child.node);
    if (row == nullptr) continue;
    const std::string row_name = resolved(dialektos, row->symbol);
    if (row_name != "row" && row_name != "header-row") continue;
    std::vector<TextCell> out;
    std::uint64_t column = 0;
    // Adds empty cells while the current column is the start of an open span. If the row above
    // holds A spanning two rows and then B, a row with only C gets an empty cell in column 0 and C
    // in column 1, under B.
    auto fill = [&]() -> ConversionResult {
      for (bool again = true; again;) {
        again = false;
        // Each match moves the column, so the search starts over: a span that starts where this
        // one ends may stand earlier in the list. Spans are at least one column wide, so every
        // round advances and the loop ends.
        for (const RowSpan& span : pending) {
          if (span.column != column) continue;
          for (std::uint64_t k = 0; k < span.columns; ++k) {
            if (++cells > max_table_cells) return std::unexpected(span_too_large(cells));
            out.push_back(empty_cell());
          }
          column += span.columns;
          again = true;
          break;
        }
      }
      return {};
    };
    // Kept apart from pending until the row is done, since the countdown at the row's end must not
    // count a span's own row.
    std::vector<RowSpan> started;  // spans from this row, for the rows below it
    std::size_t next = 0;
    while (true) {
      // Filling comes before the search for a cell, so it also runs once after the last written
      // cell, which adds the columns that spans hold at the row's right edge.
      if (auto done = fill(); !done) return done;
      const GemsuBlock::Simmere* cell = nullptr;
      // The position in the row is kept between rounds, so each child is looked at once. Children
      // that are not cells are passed over and take no column.
      while (next < row->grammata.size() && cell == nullptr) {
        const auto* candidate = std::get_if<GemsuBlock::Simmere>(&row->grammata[next++].node);
        if (candidate != nullptr && resolved(dialektos, candidate->symbol) == "cell") cell = candidate;
      }
      if (cell == nullptr) {
        if (auto done = fill(); !done) return done;
        break;
      }
      auto read = read_cell(state, *cell, dialektos);
      if (!read) return std::unexpected(std::move(read.error()));
      // Recorded at the column where the cell starts, before the column moves past it. A span of 1
      // covers nothing below and is not stored.
      if (read->rows > 1) started.push_back({column, read->columns, read->rows - 1});
      // A body cell spanning columns is named by every header cell it covers:
      // a header over a column no cell starts in keeps its words so.
      if (header && row_name == "row" && read->columns > 1 && !read->cell.column)
        read->cell.column = covered_names(*header, column, read->columns);
      // Only the extra columns count against the table's limit, and the check comes before they
      // are added to the row. The columns are at least 1, so the subtraction cannot wrap.
      cells += read->columns - 1;
      if (cells > max_table_cells) return std::unexpected(span_too_large(cells));
      out.push_back(std::move(read->cell));
      // The text stands in the first covered column and empty cells hold the others, so later
      // cells of the row keep their true columns.
      for (std::uint64_t k = 1; k < read->columns; ++k) out.push_back(empty_cell());
      column += read->columns;
    }
    // A span covers this row whether or not the row's cells reach its columns.
    for (RowSpan& span : pending) --span.rows;
    // A cell over 3 rows starts with 2 left: the next row brings it to 1, the one after to 0, and
    // it is dropped here. Dropping before the new spans join keeps finished ones from filling a
    // further row.
    std::erase_if(pending, [](const RowSpan& span) { return span.rows == 0; });
    pending.insert(pending.end(), started.begin(), started.end());
    // The model holds one header, so a later header row is a row too, as the
    // HTML reader reads a head's second row: its words stay.
    if (row_name == "row" || header_seen) {
      event.rows.push_back(std::move(out));
    } else {
      header_seen = true;
      // Body rows below look up covered names in this copy, so a body row standing above the
      // header row gets none from it.
      header = std::move(out);
    }
  }
  if (header) set_table_header(event, std::move(*header));
  auto caption = table_caption(state, table.lemma, table.hypograph, dialektos);
  if (!caption) return std::unexpected(std::move(caption.error()));
  event.caption = std::move(*caption);
  push_event(state, std::move(event));
  flush_pending(state);
  return {};
}

namespace {

// A line's cells; each call-out (placed in the line) joins the cell it stands in.
std::vector<TextCell> split_table_line(ConversionState& state, std::string_view line, std::vector<PendingMark> calls = {}) {
  // Splits at every bar, so a line with n bars gives n + 1 cells, empty ones included, and a line
  // without a bar gives one.
  std::vector<TextCell> cells;
  // Marks whose call has been moved into a cell. A moved mark must not be looked at again for the
  // cells after it.
  std::vector<bool> taken(calls.size(), false);
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = line.find('|', start);
    const std::string_view raw = line.substr(start, bar - start);
    const std::string_view text = trim_white_space(raw);
    // Where the trimmed text begins in the whole line. In "Ann | Bo" the second cell starts at 5
    // and its text at 6.
    const std::size_t lead = static_cast<std::size_t>(text.data() - raw.data()) + start;
    // The bar's own place counts as the cell before it, while the next cell starts one past the
    // bar, so a call belongs to exactly one cell.
    const std::size_t stop = bar == std::string_view::npos ? line.size() : bar;
    TextCell cell{std::string(text), std::nullopt, {}};
    std::vector<PendingMark> own;
    for (std::size_t m = 0; m < calls.size(); ++m) {
      PendingMark& mark = calls[m];
      const std::size_t place = mark.position.value_or(0);
      // A call just before a bar is its cell's ("Cotton [fn:1] |": the space
      // before the bar goes with the call's text).
      if (taken[m] || place < start || place > stop) continue;
      taken[m] = true;
      // Turns a place in the line into one in the trimmed text. For " Cotton |" the text starts at
      // 1, so a call at 8 gives 7 and is held to 6, the end of the word; a call in the space
      // before the text gives 0.
      mark.position = static_cast<std::uint32_t>(std::min(place > lead ? place - lead : 0, text.size()));
      own.push_back(std::move(mark));
    }
    place_calls(state, own, cell);
    cells.push_back(std::move(cell));
    if (bar == std::string_view::npos) return cells;
    start = bar + 1;
  }
}

}  // namespace

ConversionResult convert_line_table(ConversionState& state, const GemsuBlock::Stichoi& table,
                                    const gemsu::Dialektos& dialektos) {
  // A line's text as written, bars and all; its note calls (an Org "[fn:6]") as call-outs.
  std::vector<std::string> lines;
  // Runs parallel to lines, with one entry per line even when it has no calls, so the same index
  // serves both.
  std::vector<std::vector<PendingMark>> line_calls;
  for (const gemsu::Strophe& strophe : table.strophes)
    for (const gemsu::StichosLine& line : strophe) {
      std::string text;
      // Each line's calls are taken out before the next line is rendered, so their places count
      // from the start of their own line, as split_table_line expects.
      const std::size_t marks_before = state.pending_marks.size();
      if (auto done = render_inlines(state, line, dialektos, text); !done) return std::unexpected(std::move(done.error()));
      std::vector<PendingMark> calls;
      take_calls(state, marks_before, 0, text.size(), calls);
      lines.push_back(std::move(text));
      line_calls.push_back(std::move(calls));
    }
  reader::Table event;
  std::size_t first_row = 0;
  std::optional<std::vector<TextCell>> header;
  // The first rule line settles the layout: the line just above it is the header and the rows
  // start below it. A rule on the first line gives no header, and without any rule every line that
  // is not blank is a row.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (!is_rule_line(lines[k])) continue;
    if (k > 0) header = split_table_line(state, lines[k - 1], std::move(line_calls[k - 1]));
    first_row = k + 1;
    break;
  }
  for (std::size_t k = first_row; k < lines.size(); ++k) {
    // Later rules only separate rows and make none themselves.
    if (is_rule_line(lines[k]) || trim_white_space(lines[k]).empty()) continue;
    event.rows.push_back(split_table_line(state, lines[k], std::move(line_calls[k])));
  }
  if (header) set_table_header(event, std::move(*header));
  auto caption = table_caption(state, table.lemma, table.hypograph, dialektos);
  if (!caption) return std::unexpected(std::move(caption.error()));
  event.caption = std::move(*caption);
  push_event(state, std::move(event));
  flush_pending(state);
  return {};
}

// ---------------------------------------------------------------- literary reading

std::optional<ConversionResult> convert_literary_paragraph(ConversionState& state, const GemsuBlock::Paragraph& paragraph,
                                                           const gemsu::Dialektos& dialektos) {
  // An empty result means the paragraph is not one of these and is still to be converted by the
  // caller; a filled one means it was handled, or failed with the error inside. A paragraph with
  // anything beside its one sim is left alone.
  if (!state.literary || paragraph.inlines.size() != 1) return std::nullopt;
  const auto* sim = std::get_if<GemsuInline::Simmere>(&paragraph.inlines.front().node);
  if (sim == nullptr) return std::nullopt;
  const std::string name = resolved(dialektos, sim->symbol);
  if (name == "dramatis-persona") {
    auto text = inline_text_trimmed(state, sim->grammata, dialektos);
    if (!text) return std::unexpected(std::move(text.error()));
    // This form has no body, so the description stays empty; convert_character fills it for a cast
    // member written as a block.
    push_event(state, reader::Character{sim->episim.onym, std::move(*text), "", sim->episim.genoses});
    flush_pending(state);
    return ConversionResult{};
  }
  if (name == "dialogue-line") {
    auto text = inline_text_trimmed(state, sim->grammata, dialektos);
    if (!text) return std::unexpected(std::move(text.error()));
    // Taken over after the text is rendered, so annotations that record_unseen_annotation leaves
    // pending up to this point go with the line. The exchange empties the list, so they are not
    // attached to a later event as well.
    TextPairs attributes = std::exchange(state.pending_attributes, {});
    std::erase_if(attributes, [](const auto& pair) { return pair.first.empty(); });
    push_event(state, reader::DialogueLine{std::move(*text), sim->episim.genoses, std::move(attributes)});
    flush_pending(state);
    return ConversionResult{};
  }
  return std::nullopt;
}

ConversionResult convert_character(ConversionState& state, const GemsuBlock::Simmere& character,
                                   const gemsu::Dialektos& dialektos) {
  auto name = inline_text_trimmed(state, character.lemma, dialektos);
  if (!name) return std::unexpected(std::move(name.error()));
  std::string description;
  // Kept apart from testing the description for emptiness, so that a first paragraph that renders
  // to nothing still counts and is followed by the blank line.
  bool any = false;
  for (const GemsuBlock& child : character.grammata) {
    const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&child.node);
    if (paragraph == nullptr) continue;
    auto text = inline_text_trimmed(state, paragraph->inlines, dialektos);
    if (!text) return std::unexpected(std::move(text.error()));
    if (any) description += "\n\n";
    description += *text;
    any = true;
  }
  push_event(state, reader::Character{character.episim.onym, std::move(*name), std::move(description),
                                      character.episim.genoses});
  flush_pending(state);
  return {};
}

ConversionResult convert_speech(ConversionState& state, const GemsuBlock::Simmere& speech, const gemsu::Dialektos& dialektos) {
  auto speaker = inline_text_trimmed(state, speech.lemma, dialektos);
  if (!speaker) return std::unexpected(std::move(speaker.error()));
  // Each prose paragraph of the speech is spoken by the speaker, not only
  // the first event (a stage direction may come first, a speech run on).
  const std::size_t start = state.events.size();
  std::size_t first = start;
  bool spoken = false;
  // Run with the index of a block of the speech once its events are made: those from the old value
  // of first onward. The mark moves on even for blocks that carry no speech, otherwise a later
  // paragraph would search the events of an earlier block.
  auto after = [&](std::size_t k) {
    const std::size_t made = first;
    first = state.events.size();
    if (speaker->empty() || !std::holds_alternative<GemsuBlock::Paragraph>(speech.grammata[k].node)) return;
    // The paragraph's event, past a list's close made before it.
    for (std::size_t at = made; at < state.events.size(); ++at) {
      if (std::holds_alternative<reader::CloseContainer>(state.events[at])) continue;
      if (auto* paragraph = std::get_if<reader::Paragraph>(&state.events[at])) {
        // Replaced in place, so no index into the events shifts. The text is moved into the new
        // event before the assignment destroys the paragraph it came from.
        state.events[at] = reader::Speech{state.literary, *speaker, std::move(paragraph->text)};
        spoken = true;
      }
      // Only the first event after any closes is looked at; if it is something other than a
      // paragraph, the block gets no speaker.
      return;
    }
  };
  if (auto done = convert_blocks_each(state, speech.grammata, dialektos, after); !done) return done;
  // A speech of stage directions and lines alone has no paragraph to carry
  // its speaker: the name stands as a paragraph where the speech begins.
  if (!spoken && !speaker->empty())
    state.events.insert(state.events.begin() + static_cast<std::ptrdiff_t>(start), reader::Paragraph{*speaker});
  // Comes out as a plain paragraph after the speech, without the speaker, because it is pushed
  // after the loop that assigns them.
  auto tail = inline_text_trimmed(state, speech.hypograph, dialektos);
  if (!tail) return std::unexpected(std::move(tail.error()));
  if (!tail->empty()) {
    push_event(state, reader::Paragraph{std::move(*tail)});
    flush_pending(state);
  }
  return {};
}

void record_unseen_annotation(ConversionState& state, std::string name, std::string value) {
  // The innermost open span takes the annotation, and outside any span it waits for the next event
  // that collects pending attributes. Open spans are held as indexes into pending_marks, which
  // stay usable when that vector grows and moves its elements.
  if (!state.open_spans.empty()) {
    state.pending_marks[state.open_spans.back()].attributes.emplace_back(std::move(name), std::move(value));
  } else {
    state.pending_attributes.emplace_back(std::move(name), std::move(value));
  }
}

void apply_block_classes(ConversionState& state, const GemsuBlock::Simmere& block, const gemsu::Dialektos& dialektos,
                         std::size_t first_event) {
  if (!state.literary || !dialektos.sims.contains(block.symbol)) return;
  // The label becomes the first class with every trailing "-block" removed, so "verse-block" gives
  // "verse". The block's own classes follow in their order.
  std::string name = resolved(dialektos, block.symbol);
  while (name.ends_with("-block")) name.resize(name.size() - 6);
  std::vector<std::string> classes{std::move(name)};
  classes.insert(classes.end(), block.episim.genoses.begin(), block.episim.genoses.end());
  // The block's events are rebuilt once, as a tail: nothing before them moves.
  ReaderDocument tail;
  // At most one Classes event is added per event, so twice the count is enough and the tail never
  // has to grow. first_event must not lie beyond the end of the events, or the subtraction would
  // wrap.
  tail.reserve((state.events.size() - first_event) * 2);
  for (std::size_t k = first_event; k < state.events.size(); ++k) {
    // Asked before the move, while the event is still whole. Each paragraph is followed directly
    // by its classes: paragraph, table, paragraph becomes paragraph, classes, table, paragraph,
    // classes. Speeches and other events get none.
    const bool paragraph = std::holds_alternative<reader::Paragraph>(state.events[k]);
    tail.push_back(std::move(state.events[k]));
    if (paragraph) tail.emplace_back(reader::Classes{classes});
  }
  // Drops the events already moved from, so the rebuilt tail takes their place.
  state.events.resize(first_event);
  state.events.insert(state.events.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
}

// ---------------------------------------------------------------- dictionaries

namespace {

void open_entry_container(ConversionState& state, ContainerKind kind, std::optional<std::string> label,
                          const gemsu::Taxis& taxis, std::optional<std::string> id) {
  ReaderContainer container;
  container.kind = kind;
  if (taxis.state() == gemsu::Taxis::State::Numbered) {
    const std::uint64_t number = taxis.number();
    // The container's number is signed, so a value above its range is held at the maximum instead
    // of turning negative. A block that is not numbered leaves the number unset.
    container.number = number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                           ? std::numeric_limits<std::int64_t>::max()
                           : static_cast<std::int64_t>(number);
  }
  if (kind == ContainerKind::entry) container.headword = std::move(id);
  push_event(state, reader::OpenContainer{std::move(label), std::move(container)});
}

void push_abbreviations_kind(ConversionState& state) {
  push_event(state, reader::Attributes{{{"kind", "abbreviations"}}});
}

}  // namespace

// An empty result leaves the sim to the caller. An entry or sense becomes an open container, its
// converted blocks and a close, and since the blocks go back through convert_blocks, senses can
// nest within entries.
std::optional<ConversionResult> convert_dictionary_sim(ConversionState& state, const GemsuBlock::Simmere& sim,
                                                       std::string_view name, const gemsu::Dialektos& dialektos) {
  if (!state.dictionary) return std::nullopt;
  if (name == "entry" || name == "sense") {
    // Set before the entry's blocks are converted, so a definition list inside the very first
    // entry is no longer taken for the abbreviations list.
    if (name == "entry") state.entry_seen = true;
    auto label = inline_text_trimmed(state, sim.lemma, dialektos);
    if (!label) return std::unexpected(std::move(label.error()));
    open_entry_container(state, name == "entry" ? ContainerKind::entry : ContainerKind::sense,
                         label->empty() ? std::nullopt : std::optional<std::string>(std::move(*label)), sim.taxis,
                         name == "entry" ? sim.episim.onym : std::nullopt);
    // A homograph the canonical form renumbered keeps the number its source gave.
    if (sim.source_taxis) push_event(state, reader::Attributes{{{"source-number", std::to_string(*sim.source_taxis)}}});
    flush_pending(state);
    if (auto done = convert_blocks(state, sim.grammata, dialektos); !done) return done;
    push_event(state, reader::CloseContainer{std::nullopt});
    return ConversionResult{};
  }
  if (name == "abbreviations") {
    ReaderContainer container;
    container.kind = ContainerKind::unordered_list;
    push_event(state, reader::OpenContainer{std::nullopt, std::move(container)});
    push_abbreviations_kind(state);
    for (const GemsuBlock& child : sim.grammata) {
      const auto* list = std::get_if<GemsuBlock::Simmere>(&child.node);
      // The block already opened a list container, so a definition list in it is passed through
      // item by item; converting it whole would put a second list inside the first.
      if (list != nullptr && resolved(dialektos, list->symbol) == "definition-list") {
        for (const GemsuBlock& item : list->grammata)
          if (auto done = convert_block(state, item, dialektos); !done) return done;
      } else if (auto done = convert_block(state, child, dialektos); !done) {
        return done;
      }
    }
    push_event(state, reader::CloseContainer{std::nullopt});
    return ConversionResult{};
  }
  return std::nullopt;
}

// Depends on document order: in a dictionary, a definition list met before the first entry counts
// as the abbreviations, and any later one does not.
bool definition_list_is_abbreviations(const ConversionState& state) { return state.dictionary && !state.entry_seen; }

void push_definition_list_kind(ConversionState& state) { push_abbreviations_kind(state); }

namespace {

// Pairs a label's kind with a class as written and gives the value to record: "label" with "geo"
// gives "geography", and both "inflected" and "inflection" of a variant give "inflected". No value
// means the caller keeps the class as it is.
std::optional<std::string_view> mapped_kind(std::string_view kind_word, std::string_view genos) {
  struct Row {
    std::string_view kind_word, genos, value;
  };
  static constexpr Row rows[] = {
      {"pronunciation", "respell", "respell"}, {"pronunciation", "ipa", "ipa"},   {"variant", "dialect", "dialect"},
      {"variant", "spelling", "spelling"},     {"variant", "inflected", "inflected"},
      {"variant", "inflection", "inflected"},  {"label", "reg", "register"},     {"label", "dom", "domain"},
      {"label", "geo", "geography"},           {"label", "time", "period"},      {"label", "lang", "language"},
  };
  for (const Row& row : rows)
    if (row.kind_word == kind_word && row.genos == genos) return row.value;
  return std::nullopt;
}

}  // namespace

std::optional<ConversionResult> render_dictionary_sim(ConversionState& state, const GemsuInline::Simmere& sim,
                                                      std::string_view name, const gemsu::Dialektos& dialektos,
                                                      std::string& buffer) {
  if (!state.dictionary) return std::nullopt;
  const auto label = entry_field_label(name);
  if (!label) return std::nullopt;
  // Reported as handled with nothing written to the buffer, so its text does not appear in the
  // output.
  if (label->kind == "languages") return ConversionResult{};
  if (label->kind == "inflection") {
    PendingMark mark;
    mark.kind = PendingMark::Kind::hidden_form;
    mark.text = "inflection";
    // The form is kept in the mark and not added to the buffer, so it does not show in the running
    // text.
    mark.second = inline_text(sim.grammata);
    for (const std::string& genos : sim.episim.genoses)
      if (genos == "sort") {
        // One is enough: stopping here keeps a repeated class from adding the same attribute
        // twice.
        mark.attributes.emplace_back("kind", "sort");
        break;
      }
    state.pending_marks.push_back(std::move(mark));
    return ConversionResult{};
  }
  std::vector<std::string> classes;
  TextPairs attributes;
  for (const std::string& genos : sim.episim.genoses) {
    // The label decides what the sim's classes mean: language codes, kinds to be mapped, or plain
    // classes. A kind without a mapping stays as a class, so it is not lost.
    if (label->genos == "lang") {
      attributes.emplace_back("lang", genos);
    } else if (label->genos == "kind") {
      if (const auto value = mapped_kind(label->kind, genos)) {
        attributes.emplace_back("kind", std::string(*value));
      } else {
        classes.push_back(genos);
      }
    } else {
      classes.push_back(genos);
    }
  }
  return record_span(state, std::string(label->kind), std::move(classes), sim.grammata, dialektos, buffer,
                     std::move(attributes));
}

std::optional<ConversionResult> render_secondary(ConversionState& state, const GemsuInline::Diaphane& diaphane,
                                                 const gemsu::Dialektos& dialektos, std::string& buffer) {
  if (!state.dictionary) return std::nullopt;
  bool secondary = false;
  for (const std::string& genos : diaphane.episim.genoses) secondary = secondary || genos == "secondary";
  if (!secondary) return std::nullopt;
  return record_span(state, "span", {}, diaphane.inlines, dialektos, buffer, {{"kind", "secondary"}});
}

ConversionResult render_choice(ConversionState& state, const GemsuInline::Diaphane& diaphane,
                               const GemsuInline::Monosim& first, const gemsu::Dialektos& dialektos, std::string& buffer) {
  // The first inline is left out because it only names the choice, and its label and parameter
  // become the span's attribute instead. The list must therefore not be empty, and the marker
  // passed in has to be that first inline.
  const InlineList rest(diaphane.inlines.begin() + 1, diaphane.inlines.end());
  return record_span(state, "choice", diaphane.episim.genoses, rest, dialektos, buffer,
                     {{resolved(dialektos, first.symbol), first.param}});
}

}  // namespace nilvo::tasvu
