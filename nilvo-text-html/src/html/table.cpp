// Tables read into one table entry, their header and caption guessed from
// the shape of the first rows, and definition lists into groups of terms and
// descriptions for the walk.

#include "nilvo-text-html/src/html/html.hpp"

#include <algorithm>
#include <utility>

namespace nilvo {

namespace {

struct TableRow {
  NodeId element = 0;
  // Set for rows directly in a thead; while the table has no header or rows yet, read_table can
  // make such a row the header even when its cells are td.
  bool in_head = false;
};

TextCell span_of(std::string text, std::optional<std::string> column = std::nullopt) {
  return TextCell{std::move(text), std::move(column), {}};
}

// Empties the cells it is given. Each text becomes a span unchanged, so the note offsets measured
// in it still hold.
std::vector<TextCell> body_row(std::vector<TableCell>& cells) {
  std::vector<TextCell> row;
  row.reserve(cells.size());
  for (TableCell& cell : cells) {
    row.push_back(span_of(std::move(cell.text)));
    row.back().notes = std::move(cell.notes);
  }
  return row;
}

// A header cell and then data cells: the first two cells make one span, the
// header text naming the data text's column when both are there.
std::vector<TextCell> key_value_row(std::vector<TableCell>& cells) {
  // Needs at least two cells, which read_table checks first; with none the size below would wrap
  // round. A th "Weight" with the tds "3 kg" and "net" gives two spans: "3 kg" under the column
  // "Weight", then "net".
  std::vector<TextCell> row;
  row.reserve(cells.size() - 1);
  std::string& key = cells[0].text;
  std::string& value = cells[1].text;
  // When both texts are empty an empty span is still pushed, because the notes below are added to
  // row.back().
  if (!key.empty() && !value.empty())
    row.push_back(span_of(std::move(value), std::move(key)));
  else if (!key.empty())
    row.push_back(span_of(std::move(key)));
  else
    row.push_back(span_of(std::move(value)));
  // The header's calls stand at the span's start, the value's at its end.
  for (TextCellNote& note : cells[0].notes) row.back().notes.push_back({std::move(note.label), 0, note.kind, false});
  for (TextCellNote& note : cells[1].notes) row.back().notes.push_back(std::move(note));
  for (std::size_t at = 2; at < cells.size(); ++at) {
    row.push_back(span_of(std::move(cells[at].text)));
    row.back().notes = std::move(cells[at].notes);
  }
  return row;
}

// A group headed by the pending terms, which it empties.
DefinitionGroup group_of(std::vector<std::string>& terms, std::vector<NodeId>& elements) {
  // The terms "A" and "B" give the heading "A, B"; no terms give an empty one. Both lists are left
  // empty, so the next group starts afresh.
  DefinitionGroup group;
  for (std::size_t at = 0; at < terms.size(); ++at) {
    if (at != 0) group.term += ", ";
    group.term += terms[at];
  }
  terms.clear();
  group.term_elements = std::exchange(elements, {});
  return group;
}

// Where the raw offsets, in ascending order, fall in the text
// normalize_text_run makes of `raw`: one pass over the raw text in all.
std::vector<std::uint32_t> normalized_offsets(std::string_view raw, const std::vector<std::size_t>& offsets) {
  // For " one  two" and the offsets 4, 6 and 8 the result is 3, 3 and 6: the gap adds nothing
  // until "tw" begins, and then counts as one space.
  std::vector<std::uint32_t> out;
  out.reserve(offsets.size());
  std::size_t length = 0;  // of the normalised text so far
  bool in_word = false;    // the text so far ends inside a word
  std::size_t from = 0;
  for (std::size_t offset : offsets) {
    // An offset below the one before it is raised to it, and one past the end is cut to the end,
    // so the substr below stays in range.
    offset = std::clamp(offset, from, raw.size());
    const std::string_view piece = raw.substr(from, offset - from);
    const std::vector<std::string_view> words = white_space_words(piece);
    for (std::size_t k = 0; k < words.size(); ++k) {
      // An offset can cut a word in two. The second half adds no space only if the last piece
      // ended inside a word and this one starts with a letter of it, which is told by comparing
      // the views' addresses.
      const bool joins = k == 0 && in_word && words[k].data() == piece.data();
      if (!joins && length > 0) ++length;
      length += words[k].size();
    }
    // Two notes at the same place make an empty piece, which must not change whether a word is
    // still open.
    if (!piece.empty())
      in_word = !words.empty() && words.back().data() + words.back().size() == piece.data() + piece.size();
    from = offset;
    out.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(length, UINT32_MAX)));
  }
  return out;
}

}  // namespace

std::optional<TableCell> table_cell(const HtmlElements& html, NodeId child, HtmlWalk& walk) {
  const std::string_view name = html.name(child);
  if (name != "th" && name != "td") return std::nullopt;
  InlineText content = collect_inline_text(html, child);
  TableCell cell{name == "th", normalize_text_run(content.text), {}, {}};
  std::vector<std::size_t> note_offsets;
  // These offsets ascend, as normalized_offsets needs, since collect_inline_text adds outermost
  // notes in the order they close. There is one for each note, so the loop below can pair them by
  // counting.
  for (const InlineItem& item : content.items)
    if (const auto* note = std::get_if<inline_item::InlineNote>(&item)) note_offsets.push_back(note->at);
  const std::vector<std::uint32_t> places = normalized_offsets(content.text, note_offsets);
  std::size_t written = 0;
  for (InlineItem& item : content.items) {
    if (auto* reference = std::get_if<inline_item::NoteReference>(&item)) {
      // A reference carries no position of its own, so its call goes at the end of the cell's
      // text.
      cell.notes.push_back(TextCellNote{std::move(reference->target), static_cast<std::uint32_t>(cell.text.size()),
                                        NoteKind::unspecified, false});
    } else if (auto* note = std::get_if<inline_item::InlineNote>(&item)) {
      // Its label links the call to the body that follows the table.
      if (note->label.empty()) note->label = next_aside_label(walk);
      // The label is copied here because the whole note, label included, is moved into the bodies
      // next.
      cell.notes.push_back(TextCellNote{note->label, places[written++], note->kind, true});
      cell.bodies.push_back(std::move(*note));
    }
  }
  return cell;
}

namespace {

reader::Table read_table(const HtmlElements& html, NodeId table, HtmlWalk& walk,
                         std::vector<inline_item::InlineNote>& bodies) {
  reader::Table out;
  if (table >= html.tree().nodes.size()) return out;
  std::vector<TableRow> rows;
  // Rows keep their source order. A caption is found before any row is judged, so it wins over a
  // guessed one wherever it stands.
  for (NodeId child : html.node(table).elements) {
    const std::string_view name = html.name(child);
    if (name == "tr") {
      rows.push_back({child, false});
    } else if (name == "thead" || name == "tbody" || name == "tfoot") {
      for (NodeId row : html.node(child).elements)
        if (html.name(row) == "tr") rows.push_back({row, name == "thead"});
    } else if (name == "caption") {
      out.caption = collect_normalized_text(html, child);
    }
  }
  bool first = true;
  for (const TableRow& row : rows) {
    std::vector<TableCell> cells;
    for (NodeId child : html.node(row.element).elements)
      if (auto cell = table_cell(html, child, walk)) cells.push_back(std::move(*cell));
    // Bodies are taken out first, since the row builders below carry over only texts and notes.
    for (TableCell& cell : cells)
      for (inline_item::InlineNote& body : cell.bodies) bodies.push_back(std::move(body));
    if (cells.empty()) continue;
    std::size_t headers = 0;
    for (const TableCell& cell : cells) headers += cell.is_header ? 1 : 0;
    const bool all_headers = headers == cells.size();
    // Rows without cells were passed above, so this marks the first row that has any.
    const bool was_first = std::exchange(first, false);
    const bool header_free = !out.header && out.rows.empty();
    // A lone th in the first row becomes the caption and leaves the header open: "Sales", then
    // "Year" and "Total", gives a caption and a header.
    if (all_headers && was_first && cells.size() == 1) {
      if (!out.caption) {
        out.caption = std::move(cells[0].text);
        continue;
      }
      out.rows.push_back(body_row(cells));
    } else if ((all_headers && cells.size() >= 2 && header_free) || (row.in_head && header_free)) {
      set_table_header(out, body_row(cells));
    } else if (cells.size() >= 2 && cells[0].is_header && headers == 1) {
      // Exactly one th, at the start, marks a key and its values; a later row of th cells only
      // falls through to a plain row.
      out.rows.push_back(key_value_row(cells));
    } else {
      out.rows.push_back(body_row(cells));
    }
  }
  return out;
}

}  // namespace

void html_table(const HtmlElements& html, NodeId table, HtmlWalk& walk) {
  std::vector<inline_item::InlineNote> bodies;
  // The table is read in full before its entry is added, which fills the bodies; their containers
  // then follow the table in reading order.
  walk.blocks.emplace_back(read_table(html, table, walk, bodies));
  for (inline_item::InlineNote& body : bodies) emit_note_body(walk, body);
}

// Terms wait until a detail arrives: dt A, dt B, dd x, dd y, dt C gives "A, B" with two details,
// then "C" with none.
std::vector<DefinitionGroup> definition_groups(const HtmlElements& html, NodeId list) {
  std::vector<DefinitionGroup> groups;
  if (list >= html.tree().nodes.size()) return groups;
  std::vector<std::string> terms;
  std::vector<NodeId> term_elements;
  // A detail before any term (an indented passage: <dl><dd>) is a group without one.
  const auto detail = [&](DefinitionDetail part) {
    if (!terms.empty() || groups.empty()) groups.push_back(group_of(terms, term_elements));
    groups.back().details.push_back(part);
  };
  const auto take = [&](NodeId child) {
    const std::string_view name = html.name(child);
    if (name == "dt") {
      terms.push_back(collect_normalized_text(html, child));
      term_elements.push_back(child);
    } else {
      // Anything but a dd is marked loose, so the walk visits the element itself and not just its
      // children.
      detail(DefinitionDetail{child, name != "dd", {}});
    }
  };
  const HtmlNode& node = html.node(list);
  for (const HtmlChild& entry : node.content) {
    if (const auto* run = std::get_if<HtmlTextRun>(&entry)) {
      // White space between tags is passed, or it would close the pending terms into a group. The
      // element 0 is never visited, as the walk looks at the text first.
      if (!trim_white_space(run->text).empty()) detail(DefinitionDetail{0, true, run->text});
      continue;
    }
    const std::uint64_t slot = std::get<HtmlElementSlot>(entry).index;
    if (slot >= node.elements.size()) continue;
    const NodeId child = node.elements[static_cast<std::size_t>(slot)];
    // Pre-order ids only grow downwards.
    if (child >= html.tree().nodes.size() || child <= list) continue;
    // A div only wraps terms and details, so pending terms carry on across its end.
    if (html.name(child) == "div") {
      for (NodeId wrapped : html.node(child).elements)
        if (wrapped > child && wrapped < html.tree().nodes.size()) take(wrapped);
    } else {
      take(child);
    }
  }
  // Terms with no detail after them still make a group.
  if (!terms.empty()) groups.push_back(group_of(terms, term_elements));
  return groups;
}

}  // namespace nilvo
