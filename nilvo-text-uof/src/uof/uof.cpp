/*
 * Turns the bytes of a UOF file, plain XML or zipped, into a text model. The text is loaded and
 * checked for a root marker, then read in three separate passes: lookup sets, metadata, body. The
 * sets come first because the body pass resolves styles, numberings, bookmarks and hyperlinks
 * through them. The body pass keeps its events, open lists and notes in one UofBodyState that the
 * paragraph, note, cell and table readers share. Each of those readers starts just after its
 * element's start tag and consumes through the matching end tag, so its caller must not track that
 * element itself.
 */
#include "nilvo-text-uof/src/uof/uof.hpp"

#include "nilvo-zip/src/zip/zip.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <utility>

namespace nilvo {

namespace {

// Equal to uof_probe_bytes in the probe header. A wider window here would accept single files that
// a probe given only their first 4096 bytes turns down.
constexpr std::size_t kMarkerWindow = 4096;
// Regions open at once in one paragraph; a start past it is passed over, so
// closing one never searches further back than this.
constexpr std::size_t kOpenRegionBound = 1024;

constexpr std::string_view kBody = "主体";
constexpr std::string_view kParagraph = "段落";
constexpr std::string_view kTable = "文字表";
constexpr std::string_view kCell = "单元格";

// The context names the pass or element being read and becomes the prefix of the message, as in
// "cell: " followed by the XML error.
std::unexpected<UofError> xml_error(XmlReadError error, std::string_view context) {
  return std::unexpected(UofError{UofError::Xml{std::move(error), context}});
}

// Finds the root with a namespace prefix, as in "<uof:UOF", or without one, as in "<UOF". It is a
// plain byte search, not a parse, and a marker that runs past the window's end is not found.
// Shorter texts are fine, since substr stops at the end.
bool has_marker(std::string_view text) {
  const std::string_view window = text.substr(0, kMarkerWindow);
  return window.find(":UOF") != std::string_view::npos || window.find("<UOF") != std::string_view::npos;
}

std::string_view local_name(const StrictXmlEvent& event) { return xml_local_name(event.name); }

bool holds(const std::vector<std::string_view>& stack, std::string_view name) {
  return std::find(stack.begin(), stack.end(), name) != stack.end();
}

// True at the end tag that closes the element whose start tag had just been read when depth was
// taken. By then the reader has already left the element, so its depth is one less; end tags of
// children leave it at depth or above.
bool ends_below(const StrictXmlEvent& event, const StrictXmlReader& reader, std::size_t depth) {
  return event.kind == StrictXmlKind::end && reader.depth() < depth;
}

// ---------------------------------------------------------------- document text

bool preferred_member(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return base == "uof.xml" || base == "content.xml" || base == "document.xml";
}

// Returns the first candidate that passes the checks, so the order of candidates decides between
// several UOF members. A member that can't be found or is over the total fails the whole load,
// while one that is unreadable or lacks the marker only gives way to the next.
std::expected<std::string, UofError> load_package_text(std::string_view bytes) {
  auto zip = ZipArchive::open_bytes(bytes);
  if (!zip) return std::unexpected(UofError{UofError::Package{zip.error()}});
  std::vector<std::string_view> candidates;
  for (const ZipEntry& entry : (*zip)->entries())
    if (entry.name.ends_with(".xml") || entry.name.ends_with(".uot")) candidates.push_back(entry.name);
  // Likely names go first and archive order is kept within both groups: a.xml, x/content.xml,
  // b.xml, uof.xml becomes x/content.xml, uof.xml, a.xml, b.xml. The candidates are views of the
  // entry names, so the archive must outlive them.
  std::stable_partition(candidates.begin(), candidates.end(), preferred_member);
  for (const std::string_view name : candidates) {
    const auto index = (*zip)->find(name);
    if (!index) return std::unexpected(UofError{UofError::Package{"member " + std::string(name) + " cannot be opened"}});
    // A member past the document's total is refused before it is read.
    if (auto refused = PackageTextTotal().charge_member(**zip, name))
      return std::unexpected(UofError{UofError::Package{refused->display()}});
    // A member past the bound, damaged or not UTF-8 is passed over; the
    // rejected text is released before the next is read.
    auto text = (*zip)->read_member(*index, zip_member_bound);
    if (!text || !is_valid_utf8(*text) || !has_marker(*text)) continue;
    return std::move(*text);
  }
  return std::unexpected(UofError{UofError::NotUof{"the package holds no UOF document"}});
}

// ---------------------------------------------------------------- metadata keys

struct MetadataKey {
  std::string_view name;
  std::string_view key;
};

constexpr MetadataKey kMetadataKeys[] = {
    {"标题", "title"},       {"主题", "subject"},  {"摘要", "description"}, {"语言", "language"},
    {"创建者", "creator"},   {"关键字", "keyword"}, {"创建日期", "created"},  {"编辑时间", "modified"},
    {"最后作者", "last-author"},
};

// A name without a row is its own key, so unknown fields are still recorded under the name the
// document gives them.
std::string_view metadata_key(std::string_view name) {
  for (const MetadataKey& row : kMetadataKeys)
    if (row.name == name) return row.key;
  return name;
}

// Every value goes into the entries; the known keys also fill a field of their own. When a key
// repeats, the later title, description, creator or date replaces the earlier one, but the first
// subject stays as the category.
void record_metadata(TextMetadata& metadata, std::string_view key, std::string_view value) {
  push_metadata_value(metadata.entries, key, value);
  if (key == "title") {
    metadata.title = std::string(value);
  } else if (key == "description") {
    metadata.description = std::string(value);
  } else if (key == "creator") {
    metadata.author = std::string(value);
  } else if (key == "subject") {
    if (!metadata.category) metadata.category = std::string(value);
  } else if (key == "created") {
    metadata.published = Value::text(std::string(value));
  } else if (key == "modified") {
    metadata.modified = Value::text(std::string(value));
  } else if (key == "keyword") {
    std::size_t at = 0;
    // With "a;b" the first round takes "a" and moves to 2, the second finds no separator, takes
    // "b" and moves to 4, past the size of 3, which ends the loop. Both separators are ASCII, so
    // cutting at bytes can't split a UTF-8 character.
    while (at <= value.size()) {
      const std::size_t cut = value.find_first_of(";,", at);
      const std::size_t end = cut == std::string_view::npos ? value.size() : cut;
      push_metadata_tag_exact(metadata, trim_white_space(value.substr(at, end - at)));
      at = end + 1;
    }
  }
}

// ---------------------------------------------------------------- paragraphs

struct UofRegion {
  std::string type;
  std::string identifier;
  std::optional<std::string> name;
  std::size_t start = 0;
};

// Ends one region and emits what it stands for: a reference for a hyperlink with a known target,
// an anchor for a bookmark with a name. Regions of other types are removed without an item.
void close_region(const UofBodyState& state, const StrictXmlEvent& element, std::vector<UofRegion>& regions,
                  UofParagraph& paragraph) {
  if (regions.empty()) return;
  std::size_t at = regions.size() - 1;
  if (const auto identifier = uof_attribute(element, "标识符")) {
    // Regions may overlap instead of nesting, so the identifier picks the one to close, searching
    // from the newest. Without an identifier, or with one that matches nothing, the newest region
    // is closed.
    for (std::size_t i = regions.size(); i-- > 0;) {
      if (regions[i].identifier == *identifier) {
        at = i;
        break;
      }
    }
  }
  UofRegion region = std::move(regions[at]);
  regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(at));
  // Covers everything from the region's start to the current end of the text: for "see here" with
  // a start of 4 it is "here". A region over nothing but white space leaves the reference without
  // a text.
  const std::string covered(
      trim_white_space(std::string_view(paragraph.text).substr(std::min(region.start, paragraph.text.size()))));
  if (region.type == "hyperlink") {
    const auto target = state.sets.hyperlinks.find(region.identifier);
    if (target == state.sets.hyperlinks.end()) return;
    paragraph.inline_items.emplace_back(reader::Ref{target->second.starts_with('#'), target->second,
                                                    covered.empty() ? std::nullopt : std::optional(covered)});
  } else if (region.type == "bookmark") {
    std::string name;
    // The name on the region itself wins; the bookmark set gathered before the body is the
    // fallback.
    if (region.name) {
      name = *region.name;
    } else if (const auto found = state.sets.bookmarks.find(region.identifier); found != state.sets.bookmarks.end()) {
      name = found->second;
    }
    if (!name.empty()) paragraph.inline_items.emplace_back(reader::Anchor{std::move(name)});
  }
}

// From just after a skipped element's start tag past its end.
std::expected<void, UofError> skip_element(StrictXmlReader& reader) {
  const std::size_t depth = reader.depth();
  for (;;) {
    auto event = reader.next();
    if (!event) return xml_error(std::move(event.error()), "skip");
    if ((*event)->kind == StrictXmlKind::eof || ends_below(**event, reader, depth)) return {};
  }
}

// A footnote or an endnote met in a paragraph; `has_content` is false for an
// empty element.
std::expected<void, UofError> read_note(UofBodyState& state, StrictXmlReader& reader, NoteKind kind,
                                        bool has_content, UofParagraph& paragraph) {
  // The number is taken before the content is read, so a note inside this one gets a later label.
  // The inner note is stored first, though: outer n1 and inner n2 end up in state.notes as n2, n1.
  ++state.note_counter;
  UofNote note{"n" + std::to_string(state.note_counter), {}, kind};
  if (has_content) {
    const std::size_t depth = reader.depth();
    // Counts how many notes are being read inside one another, which read_uof_paragraph checks
    // against its bound. Each way out of the loop, errors included, has to undo it.
    ++state.note_depth;
    for (;;) {
      auto event = reader.next();
      if (!event) {
        --state.note_depth;
        return xml_error(std::move(event.error()), "note");
      }
      const StrictXmlEvent& e = **event;
      if (e.kind == StrictXmlKind::eof || ends_below(e, reader, depth)) break;
      if (e.kind != StrictXmlKind::start || local_name(e) != kParagraph) continue;
      auto nested = read_uof_paragraph(state, reader);
      if (!nested) {
        --state.note_depth;
        return std::unexpected(std::move(nested.error()));
      }
      const std::string_view text = trim_white_space(nested->text);
      if (!text.empty()) note.events.emplace_back(reader::Paragraph{std::string(text)});
    }
    --state.note_depth;
  }
  // The callout sits after the last character that is not trailing white space: "word  " gives 4.
  // The value is clamped because the field holds 32 bits.
  const std::size_t position = trim_white_space_end(paragraph.text).size();
  paragraph.inline_items.emplace_back(
      reader::Callout{kind, false, static_cast<std::uint32_t>(std::min<std::size_t>(position, UINT32_MAX)), note.label});
  state.notes.push_back(std::move(note));
  return {};
}

// ---------------------------------------------------------------- the body

ReaderContainer container_of(ContainerKind kind) {
  ReaderContainer container;
  container.kind = kind;
  return container;
}

void close_all_lists(UofBodyState& state) {
  while (!state.open_lists.empty()) close_uof_list(state);
}

void open_item(UofBodyState& state) {
  state.events.emplace_back(reader::OpenContainer{std::nullopt, container_of(ContainerKind::list_item)});
  state.open_lists.back().item_open = true;
}

// Brings the open lists to level + 1 and starts a new item in the innermost. From no open list,
// level 1 emits list, item, list, item. Going back to level 0 with the same numbering then closes
// the inner item and list, closes the outer item and opens the next one in the outer list.
void list_steps(UofBodyState& state, const std::string& numbering, std::uint8_t level) {
  const std::size_t depth = static_cast<std::size_t>(level) + 1;
  while (state.open_lists.size() > depth) close_uof_list(state);
  // A different numbering at the same depth is a new list, so the old one ends. Outer lists are
  // kept whatever their numbering is.
  if (state.open_lists.size() == depth && state.open_lists.back().numbering != numbering) close_uof_list(state);
  while (state.open_lists.size() < depth) {
    // A nested list must stand inside an item, so skipped levels get an item without text of their
    // own.
    if (!state.open_lists.empty() && !state.open_lists.back().item_open) open_item(state);
    const auto bulleted = state.sets.bullet_numberings.find(numbering);
    const bool unordered = bulleted != state.sets.bullet_numberings.end() && bulleted->second;
    state.events.emplace_back(reader::OpenContainer{
        std::nullopt, container_of(unordered ? ContainerKind::unordered_list : ContainerKind::ordered_list)});
    state.open_lists.push_back(UofOpenList{numbering, false});
  }
  if (state.open_lists.back().item_open) state.events.emplace_back(reader::CloseContainer{});
  open_item(state);
}

// A non-zero outline level makes a heading even when the paragraph is numbered; level 0 counts as
// none. Headings and plain paragraphs end all open lists, while a numbered paragraph leaves its
// item open so that a deeper list can still go into it.
void assemble_paragraph(UofBodyState& state, UofParagraph paragraph) {
  std::string text(trim_white_space(paragraph.text));
  if (paragraph.outline_level && *paragraph.outline_level != 0) {
    close_all_lists(state);
    if (!text.empty()) state.events.emplace_back(reader::Heading{*paragraph.outline_level, std::move(text)});
  } else if (paragraph.numbering_reference) {
    list_steps(state, *paragraph.numbering_reference, paragraph.list_level);
    if (!text.empty()) state.events.emplace_back(reader::Text{std::move(text)});
  } else {
    close_all_lists(state);
    if (!text.empty()) state.events.emplace_back(reader::Paragraph{std::move(text)});
  }
  // Comes after the text event, and for a list paragraph while its item is still open, so the
  // references, anchors and callouts land in that item. They are emitted even if the text is
  // empty.
  emit_uof_inline_items(state, std::move(paragraph.inline_items));
}

// From just after a cell's start tag past its end: its paragraphs' texts,
// those of a table nested in it included, joined by a space.
std::expected<std::string, UofError> read_cell(UofBodyState& state, StrictXmlReader& reader) {
  const std::size_t depth = reader.depth();
  std::string text;
  for (;;) {
    auto event = reader.next();
    if (!event) return xml_error(std::move(event.error()), "cell");
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof || ends_below(e, reader, depth)) return text;
    // Other elements are entered, not skipped, which is how the paragraphs of a nested table are
    // reached. Empty paragraphs add no space: "a", "" and "b" give "a b".
    if (e.kind != StrictXmlKind::start || local_name(e) != kParagraph) continue;
    auto paragraph = read_uof_paragraph(state, reader);
    if (!paragraph) return std::unexpected(std::move(paragraph.error()));
    const std::string_view kept = trim_white_space(paragraph->text);
    if (kept.empty()) continue;
    if (!text.empty()) text.push_back(' ');
    text.append(kept);
  }
}

struct UofTableRow {
  bool header = false;
  std::vector<TextCell> cells;
};

// From just after a table's start tag past its end.
std::expected<void, UofError> read_table(UofBodyState& state, StrictXmlReader& reader) {
  const std::size_t depth = reader.depth();
  std::vector<UofTableRow> rows;
  std::uint64_t nested = 0;  // tables directly in a row, passed over whole
  for (;;) {
    auto event = reader.next();
    if (!event) return xml_error(std::move(event.error()), "table");
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof || ends_below(e, reader, depth)) break;
    if (e.kind == StrictXmlKind::end) {
      // The table's own end tag has already left the loop above, so this one closes a nested
      // table.
      if (nested > 0 && local_name(e) == kTable) --nested;
      continue;
    }
    if (e.kind != StrictXmlKind::start && e.kind != StrictXmlKind::empty) continue;
    const std::string_view name = local_name(e);
    if (e.kind == StrictXmlKind::start && name == kTable) {
      ++nested;
      continue;
    }
    if (nested > 0) continue;
    if (name == "行") {
      rows.emplace_back();
    } else if (name == "表头行") {
      // The header mark is an element inside the row, so it applies to the row added last. A
      // missing attribute compares unequal to "true" and leaves the row as body.
      if (!rows.empty()) rows.back().header = uof_attribute(e, "值") == "true";
    } else if (name == kCell) {
      std::string text;
      if (e.kind == StrictXmlKind::start) {
        auto read = read_cell(state, reader);
        if (!read) return std::unexpected(std::move(read.error()));
        text = std::move(*read);
      }
      // An empty cell element is added with empty text, which keeps the later cells in their
      // columns. A cell met before the first row is dropped.
      if (!rows.empty()) rows.back().cells.push_back(new_table_cell(text));
    }
  }
  std::optional<std::vector<std::string>> header;
  // A header is split off only if a row remains below it; a table of one marked row keeps that row
  // as body.
  if (rows.size() >= 2 && rows.front().header && !rows.front().cells.empty()) {
    header.emplace();
    for (TextCell& cell : rows.front().cells) header->push_back(std::move(cell.text));
    rows.erase(rows.begin());
  }
  // A table without rows emits nothing and doesn't interrupt an open list.
  if (!header && rows.empty()) return {};
  close_all_lists(state);
  reader::Table table{std::nullopt, std::move(header), {}};
  for (UofTableRow& row : rows) table.rows.push_back(std::move(row.cells));
  state.events.emplace_back(std::move(table));
  return {};
}

}  // namespace

std::string UofError::message() const {
  return std::visit(
      [](const auto& error) -> std::string {
        using T = std::decay_t<decltype(error)>;
        if constexpr (std::is_same_v<T, NotUof>) {
          return "not a UOF document: " + std::string(error.text);
        } else if constexpr (std::is_same_v<T, Xml>) {
          return std::string(error.context) + ": " + error.error.message();
        } else {
          return "not a UOF package: " + error.error;
        }
      },
      variant);
}

std::optional<std::string> uof_attribute(const StrictXmlEvent& element, std::string_view name) {
  return xml_local_attribute(element, name);
}

// A reference event carries its text in another field than a text event. Callers handle both
// alike, so a value broken up by references is put together again.
std::string_view uof_text_content(const StrictXmlEvent& event) {
  return event.kind == StrictXmlKind::reference ? event.character : event.text;
}

std::expected<std::string, UofError> load_uof_document_text(std::string_view bytes) {
  if (bytes.starts_with("PK")) return load_package_text(bytes);
  // Bytes that are not valid UTF-8 are decoded instead of refused. That also covers a prefix of a
  // file whose cut falls in the middle of a character. Package members get no such decoding and
  // must be valid as they are.
  std::string text = is_valid_utf8(bytes) ? std::string(bytes)
                                          : decode_with_encoding(bytes, Encoding::Utf8, DetectedBy::Utf8Default).text;
  if (!has_marker(text)) return std::unexpected(UofError{UofError::NotUof{"the root is not uof:UOF"}});
  return text;
}

// Does the full load and drops the text, so for a package it reads members until one fits.
bool is_uof_document(std::string_view bytes) { return load_uof_document_text(bytes).has_value(); }

// Collects the definitions that stand ahead of the body and stops at the body's start tag; what
// follows it is not looked at. Reaching the end of the text without a body is no error.
std::expected<UofSets, UofError> read_uof_sets(std::string_view text) {
  UofSets sets;
  StrictXmlReader reader(text);
  // Names of the open elements, outermost first. Only start tags push, since an empty element has
  // no end to pop it. The views are held across calls of next(), so they rely on event names
  // staying valid as the reader advances.
  std::vector<std::string_view> stack;
  std::optional<std::string> style;
  std::optional<std::string> numbering;
  std::optional<std::string> bookmark;
  bool first_level = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return xml_error(std::move(event.error()), "sets");
    const StrictXmlEvent& e = **event;
    switch (e.kind) {
      case StrictXmlKind::eof:
        return sets;
      case StrictXmlKind::start:
      case StrictXmlKind::empty: {
        const std::string_view name = local_name(e);
        if (name == kBody) return sets;
        if (name == "段落式样") {
          style = uof_attribute(e, "标识符");
        } else if (name == "自动编号") {
          numbering = uof_attribute(e, "标识符");
          first_level = false;
        } else if (name == "级别") {
          // The first level enters the numbering as not bulleted without overwriting an existing
          // entry; a bullet found inside a level then sets it to true.
          if (numbering && !first_level) sets.bullet_numberings.try_emplace(*numbering, false);
          first_level = true;
        } else if (name == "项目符号") {
          if (numbering && std::count(stack.begin(), stack.end(), std::string_view("级别")) == 1)
            sets.bullet_numberings[*numbering] = true;
        } else if (name == "书签") {
          bookmark = uof_attribute(e, "名称");
        } else if (name == "文本位置") {
          // The position element stands inside the bookmark element, so the name is remembered
          // until the bookmark ends. A bookmark "b1" with a position that refers to "r1" is stored
          // as r1 to b1, the direction close_region looks it up in.
          if (auto reference = uof_attribute(e, "区域引用"); bookmark && reference)
            sets.bookmarks[std::move(*reference)] = *bookmark;
        } else if (name == "超级链接") {
          auto source = uof_attribute(e, "链源");
          auto target = uof_attribute(e, "链宿");
          if (source && target) sets.hyperlinks[std::move(*source)] = std::move(*target);
        }
        if (e.kind == StrictXmlKind::start) stack.push_back(name);
        break;
      }
      case StrictXmlKind::end: {
        const std::string_view name = local_name(e);
        if (name == "书签") bookmark.reset();
        if (name == "段落式样") style.reset();
        if (name == "自动编号") numbering.reset();
        if (!stack.empty()) stack.pop_back();
        break;
      }
      case StrictXmlKind::text:
      case StrictXmlKind::reference:
        if (style && !stack.empty() && stack.back() == "大纲级别" && holds(stack, "段落式样"))
          if (const auto level = parse_level_number(trim_white_space(uof_text_content(e))))
            sets.outline_levels[*style] = *level;
        break;
      default:
        break;
    }
  }
}

// Returns at the end of the metadata element, or as soon as the body or the word processing part
// starts without one before it. A text without metadata gives an empty result, not an error.
std::expected<TextMetadata, UofError> read_uof_metadata(std::string_view text) {
  TextMetadata metadata;
  StrictXmlReader reader(text);
  bool inside = false;
  std::optional<std::string_view> current;
  // A text with references in it comes in pieces: one value of them all.
  std::string pending;
  const auto flush = [&] {
    const std::string_view value = trim_white_space(pending);
    if (current && !value.empty()) record_metadata(metadata, metadata_key(*current), value);
    pending.clear();
  };
  for (;;) {
    auto event = reader.next();
    if (!event) return xml_error(std::move(event.error()), "metadata");
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::text || e.kind == StrictXmlKind::reference) {
      if (inside && current) pending.append(uof_text_content(e));
      continue;
    }
    // Has to run before the switch: the gathered text belongs to the field that was current until
    // now, and the cases below replace or reset it.
    if (e.kind != StrictXmlKind::cdata) flush();
    switch (e.kind) {
      case StrictXmlKind::eof:
        return metadata;
      case StrictXmlKind::start: {
        const std::string_view name = local_name(e);
        if (name == "元数据") {
          inside = true;
        } else if (inside) {
          current = name;
        } else if (name == kBody || name == "文字处理") {
          return metadata;
        }
        break;
      }
      case StrictXmlKind::end:
        if (local_name(e) == "元数据") return metadata;
        current.reset();
        break;
      default:
        break;
    }
  }
}

// Reads one paragraph into text, inline items, outline level and numbering without emitting body
// events; notes it meets are added to the state. Cells and notes use it too, but take only the
// text from the result.
std::expected<UofParagraph, UofError> read_uof_paragraph(UofBodyState& state, StrictXmlReader& reader) {
  const std::size_t depth = reader.depth();
  UofParagraph paragraph;
  std::vector<std::string_view> stack{kParagraph};
  std::vector<UofRegion> regions;
  std::uint64_t deletions = 0;
  std::optional<std::string> style;
  std::optional<std::uint8_t> direct;
  for (;;) {
    auto event = reader.next();
    if (!event) return xml_error(std::move(event.error()), "paragraph");
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof || ends_below(e, reader, depth)) break;
    switch (e.kind) {
      case StrictXmlKind::start:
      case StrictXmlKind::empty: {
        const bool start = e.kind == StrictXmlKind::start;
        const std::string_view name = local_name(e);
        const bool note = name == "脚注" || name == "尾注";
        // At the bound a note is no longer read as a note but like any other element, so its text
        // strings run into this paragraph. This limits the recursion between read_note and this
        // function.
        if (note && state.note_depth < uof_note_depth_bound) {
          auto read = read_note(state, reader, name == "脚注" ? NoteKind::footnote : NoteKind::endnote, start, paragraph);
          if (!read) return std::unexpected(std::move(read.error()));
          break;
        }
        if (name == "锚点" || name == "批注" || name == "域代码") {
          // The skipped element's end tag is consumed here, so it must not be pushed on the stack.
          // An empty element has nothing to skip, and skipping would swallow what follows it.
          if (start) {
            auto skipped = skip_element(reader);
            if (!skipped) return std::unexpected(std::move(skipped.error()));
          }
          break;
        }
        if (name == "空格符" || name == "换行符") {
          paragraph.text.push_back(' ');
        } else if (name == "制表符") {
          paragraph.text.push_back('\t');
        } else if (name == "段落属性") {
          style = uof_attribute(e, "式样引用");
        } else if (name == "自动编号信息") {
          if (auto reference = uof_attribute(e, "编号引用")) {
            paragraph.numbering_reference = std::move(*reference);
            paragraph.list_level = parse_level_number(uof_attribute(e, "级别").value_or("")).value_or(0);
          }
        } else if (name == "区域开始") {
          if (regions.size() < kOpenRegionBound)
            regions.push_back(UofRegion{uof_attribute(e, "类型").value_or(""), uof_attribute(e, "标识符").value_or(""),
                                        uof_attribute(e, "名称"), paragraph.text.size()});
        } else if (name == "区域结束") {
          close_region(state, e, regions, paragraph);
        } else if (name == "修订开始") {
          if (uof_attribute(e, "类型") == "delete") ++deletions;
        } else if (name == "修订结束") {
          // The check keeps the unsigned count from wrapping at an end without a start, which
          // would suppress the rest of the paragraph's text.
          if (deletions > 0) --deletions;
        }
        if (start) stack.push_back(name);
        break;
      }
      case StrictXmlKind::end:
        // The paragraph's own name stays at the bottom, so back() is valid for text at any point.
        if (stack.size() > 1) stack.pop_back();
        break;
      case StrictXmlKind::text:
      case StrictXmlKind::reference: {
        const std::string_view innermost = stack.back();
        if (innermost == "文本串") {
          if (deletions == 0) paragraph.text.append(uof_text_content(e));
        } else if (innermost == "大纲级别" && (deletions > 0 || holds(stack, "段落属性"))) {
          if (const auto level = parse_level_number(trim_white_space(uof_text_content(e)))) direct = level;
        }
        break;
      }
      default:
        break;
    }
  }
  // A level given in the paragraph itself wins over the one from its style. With neither, the
  // level stays unset.
  if (!direct && style) {
    if (const auto found = state.sets.outline_levels.find(*style); found != state.sets.outline_levels.end())
      paragraph.outline_level = found->second;
  } else {
    paragraph.outline_level = direct;
  }
  return paragraph;
}

// Emits one close for the open item, if there is one, and one for the list, which keeps opens and
// closes balanced. Does nothing when no list is open.
void close_uof_list(UofBodyState& state) {
  if (state.open_lists.empty()) return;
  if (state.open_lists.back().item_open) state.events.emplace_back(reader::CloseContainer{});
  state.events.emplace_back(reader::CloseContainer{});
  state.open_lists.pop_back();
}

void emit_uof_inline_items(UofBodyState& state, ReaderDocument items) {
  for (ReaderEvent& item : items) state.events.push_back(std::move(item));
}

std::expected<ReaderDocument, UofError> read_uof_body(std::string_view text, const UofSets& sets) {
  UofBodyState state(sets);
  StrictXmlReader reader(text);
  std::optional<std::size_t> body_depth;
  for (;;) {
    auto event = reader.next();
    if (!event) return xml_error(std::move(event.error()), "body");
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof) break;
    if (!body_depth) {
      if (e.kind == StrictXmlKind::start && local_name(e) == kBody) body_depth = reader.depth();
      continue;
    }
    if (ends_below(e, reader, *body_depth)) break;
    // Elements other than paragraphs and tables are entered, so content wrapped in them is still
    // found. Empty paragraph and table elements are ignored and don't end an open list.
    if (e.kind != StrictXmlKind::start) continue;
    const std::string_view name = local_name(e);
    if (name == kParagraph) {
      auto paragraph = read_uof_paragraph(state, reader);
      if (!paragraph) return std::unexpected(std::move(paragraph.error()));
      assemble_paragraph(state, std::move(*paragraph));
    } else if (name == kTable) {
      auto table = read_table(state, reader);
      if (!table) return std::unexpected(std::move(table.error()));
    }
  }
  // Lists still open at the end of the body must be closed before the notes are appended, or the
  // notes would fall inside the last item.
  close_all_lists(state);
  for (UofNote& note : state.notes) {
    ReaderContainer container = container_of(ContainerKind::note);
    container.label = note.label;
    container.note_kind = note.kind;
    state.events.emplace_back(reader::OpenContainer{std::nullopt, std::move(container)});
    for (ReaderEvent& paragraph : note.events) state.events.push_back(std::move(paragraph));
    state.events.emplace_back(reader::CloseContainer{});
  }
  return std::move(state.events);
}

std::expected<std::pair<ReaderDocument, TextMetadata>, UofError> read_uof_document(std::string_view text) {
  auto sets = read_uof_sets(text);
  if (!sets) return std::unexpected(std::move(sets.error()));
  auto metadata = read_uof_metadata(text);
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  auto events = read_uof_body(text, *sets);
  if (!events) return std::unexpected(std::move(events.error()));
  return std::pair(std::move(*events), std::move(*metadata));
}

// The size is charged before parsing and the number of events before the model is built, so an
// oversized document is refused ahead of the costlier step.
std::expected<TextModel, UofError> uof_text(std::string_view bytes) {
  auto text = load_uof_document_text(bytes);
  if (!text) return std::unexpected(std::move(text.error()));
  PackageTextTotal total;
  if (auto refused = total.charge_bytes("document", text->size()))
    return std::unexpected(UofError{UofError::Package{refused->display()}});
  auto document = read_uof_document(*text);
  if (!document) return std::unexpected(std::move(document.error()));
  if (auto refused = total.charge_events("document", document->first.size()))
    return std::unexpected(UofError{UofError::Package{refused->display()}});
  // Frees the source text before the model is built, so both are not held at once. The events and
  // metadata must therefore own their strings and not point into the text.
  text->clear();
  text->shrink_to_fit();
  TextModel model = build_text_model(std::move(document->first));
  replace_text_metadata(model, std::move(document->second));
  return model;
}

}  // namespace nilvo
