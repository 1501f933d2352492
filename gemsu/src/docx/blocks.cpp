/*
 * Turns the XML events of a docx document into paragraph items and table blocks. read_docx_blocks
 * walks a container and hands paragraphs and tables to their readers; a table goes on to rows and
 * cells, and a cell calls read_docx_blocks again for its content. The element readers take the
 * index after an opening tag and return the one after its closing tag, which is how the walk moves
 * on. A paragraph's role is settled from its properties and the style and numbering tables in the
 * import state. A table is built only once its rows are all read, since row spans depend on the
 * rows below.
 */
#include "gemsu/src/docx/docx.hpp"

#include "gemsu/src/dialektos/dialektos.hpp"

#include <algorithm>

namespace nilvo::gemsu {

// The style itself comes first, then the styles it is based on, nearest first, so that a search
// along the chain lets a style override its base.
std::vector<std::string> style_chain(const std::unordered_map<std::string, std::string>& based_on,
                                     std::string_view style) {
  std::vector<std::string> chain{std::string(style)};
  // Ends at 17 entries, the style and 16 bases. A style already in the chain ends it too: A based
  // on B based on A gives A, B.
  while (chain.size() <= 16) {
    const auto found = based_on.find(chain.back());
    if (found == based_on.end() || std::find(chain.begin(), chain.end(), found->second) != chain.end()) break;
    chain.push_back(found->second);
  }
  return chain;
}

// Nothing when the slug breaks the sim name rule; read_docx_blocks then leaves the bookmark out.
std::optional<std::string> sim_name_slug(std::string_view text) {
  std::string slug = citation_key_slug(text);
  if (!is_valid_sim_name(slug)) return std::nullopt;
  return slug;
}

namespace {

// What a paragraph says itself, before styles are consulted. A numbering of "0" differs from none:
// it switches off the numbering its style would give. list_level_given tells a stated level 0 from
// the default.
struct DocxParagraphProperties {
  std::optional<std::string> style;
  std::optional<std::string> numbering;
  std::uint8_t list_level = 0;
  bool list_level_given = false;
  std::optional<std::uint8_t> outline_level;
};

std::size_t docx_skip_blank_texts(const XmlEventList& items, std::size_t i) {
  while (i < items.size() && items[i].is_text() && blank(unescape_xml_entities(items[i].text))) ++i;
  return i;
}

// Reads a "w:pPr" at `i` when there is one; the index after it.
Result<std::size_t> docx_paragraph_properties(const XmlEventList& items, std::size_t i,
                                              DocxParagraphProperties& properties) {
  // Returning i unchanged tells the caller that no properties were read.
  if (i >= items.size() || !items[i].opens("w:pPr") || items[i].self_closing) return i;
  auto end = skip_docx_element(items, i + 1, "w:pPr");
  if (!end) return end;
  bool numbering = false;
  // *end is the index after the closing tag, so k + 1 < *end leaves that tag out.
  for (std::size_t k = i + 1; k + 1 < *end; ++k) {
    // A level or numbering id counts only inside "w:numPr"; the flag follows its opening and
    // closing tags.
    const XmlEvent item = items[k];
    if (item.closes("w:numPr")) numbering = false;
    if (!item.is_open()) continue;
    const auto value = docx_attr(item.attrs, "w:val");
    if (item.name == "w:pStyle") {
      properties.style = value ? std::optional<std::string>(*value) : std::nullopt;
    } else if (item.name == "w:numPr") {
      numbering = !item.self_closing;
    } else if (item.name == "w:ilvl" && numbering) {
      // A level that cannot be parsed becomes 0 and still counts as given.
      properties.list_level = parse_level_number(value.value_or("")).value_or(0);
      properties.list_level_given = true;
    } else if (item.name == "w:numId" && numbering) {
      properties.numbering = std::string(value.value_or(""));
    } else if (item.name == "w:outlineLvl") {
      properties.outline_level = parse_level_number(value.value_or(""));
    } else if (item.name == "w:rPr" && !item.self_closing) {
      // Run properties are passed over whole. The loop adds one to k, hence the - 1.
      auto skipped = skip_docx_element(items, k + 1, "w:rPr");
      if (!skipped) return skipped;
      k = *skipped - 1;
    }
  }
  return end;
}

// Style ids are matched exactly, case included; one that is not in the table gives no role.
std::optional<ParagraphRole> docx_style_role(std::string_view style) {
  static const std::unordered_map<std::string_view, ParagraphRole> roles{
      {"Title", ParagraphRole::Title},           {"Subtitle", ParagraphRole::Subtitle},
      {"Author", ParagraphRole::Author},         {"Abstract", ParagraphRole::Abstract},
      {"Quote", ParagraphRole::Quote},           {"Quotations", ParagraphRole::Quote},
      {"BlockText", ParagraphRole::Quote},       {"IntenseQuote", ParagraphRole::Quote},
      {"SourceCode", ParagraphRole::SourceCode}, {"Caption", ParagraphRole::Caption},
      {"ImageCaption", ParagraphRole::Caption},  {"TableCaption", ParagraphRole::Caption},
  };
  const auto found = roles.find(style);
  if (found == roles.end()) return std::nullopt;
  return found->second;
}

// The format is found in three steps: numbering id to instance, instance to its formats, level to
// format. A gap at any step leaves the item unordered, as do "bullet" and "none"; a format such as
// "decimal" makes it ordered.
void docx_list_item(const DocxImport& state, const std::string& numbering, std::uint8_t level,
                    DocxParagraphItem& paragraph) {
  paragraph.level = level;
  paragraph.role = ParagraphRole::UnorderedItem;
  if (const auto instance = state.numbering_instances.find(numbering); instance != state.numbering_instances.end())
    if (const auto formats = state.numbering_formats.find(instance->second); formats != state.numbering_formats.end())
      if (const auto format = formats->second.find(level);
          format != formats->second.end() && format->second != "bullet" && format->second != "none")
        paragraph.role = ParagraphRole::OrderedItem;
}

bool docx_numbered(const std::string& numbering) { return !numbering.empty() && numbering != "0"; }

// A numbering or level that is not known counts as having a marker.
bool docx_markerless(const DocxImport& state, const std::string& numbering, std::uint8_t level) {
  const auto instance = state.numbering_instances.find(numbering);
  if (instance == state.numbering_instances.end()) return false;
  const auto levels = state.markerless_levels.find(instance->second);
  return levels != state.markerless_levels.end() && levels->second.contains(level);
}

// The first source that answers decides: the paragraph's own numbering, its outline level, an
// outline level along the style chain, the numbering of a style, and last the role of a known
// style id. When none does, the role stays as it was.
void docx_assign_role(const DocxImport& state, const DocxParagraphProperties& properties, DocxParagraphItem& paragraph) {
  if (properties.numbering && docx_numbered(*properties.numbering) &&
      docx_markerless(state, *properties.numbering, properties.list_level)) {
    // Its style's role (a quote, code), inside the item it continues.
    DocxParagraphProperties unnumbered = properties;
    // "0" rather than no value: it fails docx_numbered, so the nested call cannot come back here,
    // and it also keeps the style's own numbering from making this a new item.
    unnumbered.numbering = "0";
    docx_assign_role(state, unnumbered, paragraph);
    // Set after the nested call, which may have written a level of its own.
    paragraph.continues_item = true;
    paragraph.level = properties.list_level;
    return;
  }
  if (properties.numbering && docx_numbered(*properties.numbering)) {
    docx_list_item(state, *properties.numbering, properties.list_level, paragraph);
    return;
  }
  if (properties.outline_level) {
    paragraph.role = ParagraphRole::Heading;
    paragraph.level = *properties.outline_level;
    return;
  }
  if (!properties.style) return;
  const std::vector<std::string> chain = style_chain(state.based_on, *properties.style);
  for (const std::string& style : chain)
    if (const auto found = state.outline_levels.find(style); found != state.outline_levels.end()) {
      // The nearest style with a level wins, so a style's own outline level overrides that of its
      // base.
      paragraph.role = ParagraphRole::Heading;
      paragraph.level = found->second;
      return;
    }
  // A list style's own numbering, unless the paragraph's numbering id ("0")
  // takes it away; after headings, whose styles may number them too.
  if (!properties.numbering)
    for (const std::string& style : chain)
      if (const auto found = state.style_numbering.find(style); found != state.style_numbering.end()) {
        // The nearest style with an entry settles the matter: when it says "0", the search ends
        // instead of going on to its base, and the role is left to the style ids below.
        if (!docx_numbered(found->second.first)) break;
        // The paragraph may state a level without a numbering id; that level then replaces the
        // style's.
        docx_list_item(state, found->second.first,
                       properties.list_level_given ? properties.list_level : found->second.second, paragraph);
        return;
      }
  for (const std::string& style : chain)
    if (const auto role = docx_style_role(style)) {
      paragraph.role = *role;
      return;
    }
}

Result<std::size_t> docx_paragraph(DocxImport& state, const XmlEventList& items, std::size_t start,
                                   std::vector<DocxBlockItem>& out) {
  DocxParagraphProperties properties;
  const std::size_t first = docx_skip_blank_texts(items, start);
  auto after = docx_paragraph_properties(items, first, properties);
  if (!after) return after;
  // Without properties the inlines are read from start, so the blank texts skipped in the search
  // for them are not lost.
  const std::size_t content = *after == first ? start : *after;
  DocxParagraphItem paragraph;
  auto next = read_docx_inlines(state, items, content, "w:p", paragraph.inlines, paragraph.trailing_blocks);
  if (!next) return next;
  // A field still open at the paragraph's end (a table of contents runs over
  // many) gives what it has shown so far to this paragraph, so that its
  // paragraphs stay apart.
  for (DocxField& field : state.fields)
    if (field.separated) append_inlines(paragraph.inlines, std::exchange(field.result, {}));
  // Done after the field results are added, so that the trim covers them too.
  trim_inline_run(paragraph.inlines);
  docx_assign_role(state, properties, paragraph);
  out.push_back(DocxBlockItem{std::move(paragraph)});
  return next;
}

// Vertical merging: Restart opens a merged cell, and a Continue cell in the same column of a
// following row is covered by it.
enum class DocxMerge : std::uint8_t { None, Restart, Continue };

// span counts grid columns and is at least 1. column is the grid column the cell starts at; it
// stays 0 until docx_table_block fills it in.
struct DocxCell {
  BlockList blocks;
  std::uint64_t span = 1;
  DocxMerge merge = DocxMerge::None;
  std::uint64_t column = 0;
};

struct DocxRow {
  std::vector<DocxCell> cells;
  bool header = false;
};

// Falls back to 1 for empty text, a character that is not a digit, zero and overflow, so a cell
// covers at least one column. "+3" gives 3.
std::uint64_t docx_grid_span(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return 1;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 1;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, which could wrap. With 1844674407370955161 read so far, a
    // final 5 still fits and gives UINT64_MAX, while a 6 returns 1.
    if (value > (UINT64_MAX - digit) / 10) return 1;
    value = value * 10 + digit;
  }
  return value == 0 ? 1 : value;
}

Result<std::size_t> docx_cell(DocxImport& state, const XmlEventList& items, std::size_t start, DocxRow& row) {
  DocxCell cell;
  std::size_t i = docx_skip_blank_texts(items, start);
  std::size_t content = start;
  if (i < items.size() && items[i].opens("w:tcPr") && !items[i].self_closing) {
    auto end = skip_docx_element(items, i + 1, "w:tcPr");
    if (!end) return end;
    for (std::size_t k = i + 1; k < *end; ++k) {
      const XmlEvent item = items[k];
      if (item.opens("w:gridSpan")) {
        cell.span = docx_grid_span(docx_attr(item.attrs, "w:val").value_or(""));
      } else if (item.opens("w:vMerge")) {
        // Without a value, or with one other than "restart", the element continues the cell above;
        // a cell without the element stays None.
        cell.merge = docx_attr(item.attrs, "w:val") == "restart" ? DocxMerge::Restart : DocxMerge::Continue;
      }
    }
    content = *end;
  }
  // A table inside the cell is read by this call too, and its depth is bounded by the guard there.
  auto read = read_docx_blocks(state, items, content, "w:tc");
  if (!read) return std::unexpected(std::move(read.error()));
  // The cell's items are structured by themselves, apart from those around the table.
  cell.blocks = structure_docx_blocks(std::move(read->items));
  row.cells.push_back(std::move(cell));
  return read->next;
}

Result<std::size_t> docx_row(DocxImport& state, const XmlEventList& items, std::size_t start,
                             std::vector<DocxRow>& rows) {
  DocxRow row;
  for (std::size_t i = start; i < items.size();) {
    const XmlEvent item = items[i];
    if (item.closes("w:tr")) {
      rows.push_back(std::move(row));
      return i + 1;
    }
    if (!item.is_open() || item.self_closing) {
      ++i;
      continue;
    }
    // By default the walk steps into an element instead of over it, so cells inside a wrapper such
    // as "w:sdt" are still found. Only the elements named below are skipped with their content.
    Result<std::size_t> next = i + 1;
    if (item.name == "w:tc") {
      next = docx_cell(state, items, i + 1, row);
    } else if (item.name == "w:trPr") {
      next = skip_docx_element(items, i + 1, "w:trPr");
      if (next)
        for (std::size_t k = i + 1; k < *next; ++k)
          if (items[k].opens("w:tblHeader")) {
            const auto value = docx_attr(items[k].attrs, "w:val");
            // The element alone marks a header row; the values "false" and "0" take the mark away.
            row.header = !value || (*value != "false" && *value != "0");
            break;
          }
    } else if (one_of(item.name, {"w:del", "w:sdtPr", "w:tblPrEx"})) {
      next = skip_docx_element(items, i + 1, item.name);
    }
    if (!next) return next;
    i = *next;
  }
  return std::unexpected(docx_error("unterminated <w:tbl>"));
}

// Works in two passes, since a row span can be counted only when the columns of the rows below are
// known. The result is a "+" simmere holding a "+=" or "+-" for each row, with a "+:" for each
// cell that is kept.
GemsuBlock docx_table_block(std::vector<DocxRow> rows) {
  for (DocxRow& row : rows) {
    std::uint64_t column = 0;
    for (DocxCell& cell : row.cells) {
      // Spans of 1, 3 and 1 put the cells at columns 0, 1 and 4. The sum stops at UINT64_MAX
      // instead of wrapping, because a wrapped column would break the order the binary search
      // needs.
      cell.column = column;
      column = cell.span > UINT64_MAX - column ? UINT64_MAX : column + cell.span;
    }
  }
  // The cell of a row that starts at a column, by binary search: columns grow.
  const auto cell_at = [](DocxRow& row, std::uint64_t column) -> DocxCell* {
    // lower_bound gives the first cell at or after the column, so the equality test is needed: in
    // a row with cells at 0 and 3, a search for 1 lands on 3 and must give null.
    const auto found = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                                        [](const DocxCell& cell, std::uint64_t c) { return cell.column < c; });
    return found != row.cells.end() && found->column == column ? &*found : nullptr;
  };
  BlockList row_blocks;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    BlockList cells;
    for (DocxCell& cell : rows[r].cells) {
      // A covered cell is left out of the row together with its blocks.
      if (cell.merge == DocxMerge::Continue) continue;
      std::uint64_t row_span = 1;
      // Counts the unbroken run of Continue cells starting at the same column. A Restart in row 0
      // with Continue in rows 1 and 2 and none in row 3 spans 3 rows.
      if (cell.merge == DocxMerge::Restart)
        for (std::size_t below = r + 1; below < rows.size(); ++below) {
          const DocxCell* covered = cell_at(rows[below], cell.column);
          if (covered == nullptr || covered->merge != DocxMerge::Continue) break;
          ++row_span;
        }
      InlineList marks;
      // A span is written as a monosim at the start of the cell, and only when it is above 1.
      if (cell.span > 1) marks.push_back(make_mono_inline("+>", std::to_string(cell.span)));
      if (row_span > 1) marks.push_back(make_mono_inline("+_", std::to_string(row_span)));
      if (!marks.empty()) {
        // The marks join the first paragraph, followed by a space. When the cell is empty or
        // starts with another block, they get a paragraph of their own in front.
        auto* first = cell.blocks.empty() ? nullptr : std::get_if<GemsuBlock::Paragraph>(&cell.blocks.front().node);
        if (first == nullptr) {
          cell.blocks.insert(cell.blocks.begin(), GemsuBlock{GemsuBlock::Paragraph{std::move(marks)}});
        } else {
          marks.push_back(text_inline(" "));
          append_inlines(marks, std::move(first->inlines));
          first->inlines = std::move(marks);
        }
      }
      GemsuBlock::Simmere sim;
      sim.symbol = "+:";
      sim.grammata = std::move(cell.blocks);
      cells.push_back(GemsuBlock{std::move(sim)});
    }
    GemsuBlock::Simmere row_sim;
    row_sim.symbol = rows[r].header ? "+=" : "+-";
    row_sim.grammata = std::move(cells);
    row_blocks.push_back(GemsuBlock{std::move(row_sim)});
  }
  GemsuBlock::Simmere table;
  table.symbol = "+";
  table.grammata = std::move(row_blocks);
  return GemsuBlock{std::move(table)};
}

Result<std::size_t> docx_table(DocxImport& state, const XmlEventList& items, std::size_t start,
                               std::vector<DocxBlockItem>& out) {
  std::vector<DocxRow> rows;
  for (std::size_t i = start; i < items.size();) {
    const XmlEvent item = items[i];
    if (item.closes("w:tbl")) {
      out.push_back(DocxBlockItem{docx_table_block(std::move(rows))});
      return i + 1;
    }
    if (!item.is_open() || item.self_closing) {
      ++i;
      continue;
    }
    // As in a row, unnamed elements are entered, so wrapped rows are found, while property
    // elements are skipped whole.
    Result<std::size_t> next = i + 1;
    if (item.name == "w:tr") next = docx_row(state, items, i + 1, rows);
    else if (one_of(item.name, {"w:tblPr", "w:sdtPr", "w:tblGrid"})) next = skip_docx_element(items, i + 1, item.name);
    if (!next) return next;
    i = *next;
  }
  return std::unexpected(docx_error("unterminated <w:tbl>"));
}

}  // namespace

// Reads up to the closing tag named by end, which belongs to the container the caller has already
// entered.
Result<DocxBlocksRead> read_docx_blocks(DocxImport& state, const XmlEventList& items, std::size_t start,
                                        std::string_view end) {
  // Nested tables come back here through docx_cell, so the depth is limited to max_docx_nesting
  // and going over it is an error instead of an exhausted call stack.
  auto guard = enter_import_depth("docx", ImportErrorKind::Resource, max_docx_nesting);
  if (!guard) return std::unexpected(std::move(guard.error()));
  DocxBlocksRead read;
  std::size_t i = start;
  while (i < items.size()) {
    const XmlEvent item = items[i];
    if (item.closes(end)) {
      read.next = i + 1;
      return read;
    }
    if (!item.is_open()) {
      ++i;
      continue;
    }
    const std::string_view name = item.name;
    // An element not named below is entered, which brings up the paragraphs inside wrappers such
    // as "w:sdtContent".
    Result<std::size_t> next = i + 1;
    if (name == "w:bookmarkStart" && item.self_closing) {
      // "_GoBack" is the bookmark Word keeps for the last editing position. Another bookmark
      // between blocks becomes a paragraph holding only its anchor, provided its name gives a
      // valid slug.
      if (const auto bookmark = docx_attr(item.attrs, "w:name"); bookmark && *bookmark != "_GoBack")
        if (auto onym = sim_name_slug(*bookmark)) {
          DocxParagraphItem anchor;
          anchor.inlines.push_back(GemsuInline{GemsuInline::Anchor{std::move(*onym)}});
          read.items.push_back(DocxBlockItem{std::move(anchor)});
        }
    } else if (item.self_closing) {
      // passed over
    } else if (name == "w:p") {
      next = docx_paragraph(state, items, i + 1, read.items);
    } else if (name == "w:tbl") {
      next = docx_table(state, items, i + 1, read.items);
    } else if (one_of(name, {"w:del", "w:trPr", "w:tcPr", "w:sdtPr", "w:tblPr", "w:sectPr", "w:tblGrid",
                             "w:sdtEndPr", "w:moveFrom", "mc:AlternateContent", "w:bookmarkStart"})) {
      next = skip_docx_element(items, i + 1, name);
    }
    if (!next) return std::unexpected(std::move(next.error()));
    i = *next;
  }
  // Running out of events is no error here. In a cell it still becomes one: docx_cell returns
  // items.size(), the loop in docx_row ends and the table is reported as unterminated.
  read.next = items.size();
  return read;
}

}  // namespace nilvo::gemsu
