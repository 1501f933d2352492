/*
 * Opens a docx package from its bytes and builds the finished document. read_docx_entries checks
 * the archive against its size bounds and holds the needed parts in memory, and parse_docx_part
 * takes them out one at a time as event lists. read_docx_package fills a DocxImport with styles,
 * numbering and relationships before it reads the body, because links and pictures in the body are
 * looked up there. The result is put together in a fixed order: title, author, date, body, notes,
 * bibliography.
 */
#include "gemsu/src/docx/docx.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-zip/src/zip/zip.hpp"

#include <algorithm>

namespace nilvo::gemsu {

GemsuError docx_error(std::string_view message) {
  return import_error("docx", ImportErrorKind::Resource, message);
}

namespace {

// The parts the import reads; every other entry is only checked.
bool docx_kept_part(std::string_view name) {
  if (one_of(name, {"word/document.xml", "word/styles.xml", "word/numbering.xml", "word/_rels/document.xml.rels",
                    "docProps/core.xml", "docProps/custom.xml", "word/footnotes.xml", "word/endnotes.xml", "word/comments.xml"}))
    return true;
  // "customXml/item1.xml" is kept, "customXml/itemProps1.xml" is not: it describes an item and
  // does not hold its data.
  return name.starts_with("customXml/") && name.ends_with(".xml") && name.find("itemProps") == std::string_view::npos;
}

}  // namespace

// Goes over the listing twice: first to add up the declared sizes and refuse a package that is too
// big before its entries are inflated, then to read the kept parts and check the rest. The names
// of both go into entries.names, so docx_picture can tell that an image exists though its bytes
// are not held.
Result<DocxEntries> read_docx_entries(std::string_view bytes) {
  auto zip = ZipArchive::open_bytes(bytes);
  if (!zip) return std::unexpected(docx_error("not a zip: " + zip.error()));
  const ZipArchive& archive = **zip;
  const auto& listed = archive.entries();
  const auto directory = [](std::string_view name) { return name.ends_with('/') || name.ends_with('\\'); };
  // The kept parts are judged by their declared sizes before any is read;
  // the zip reader refuses a stream longer than it declares.
  std::uint64_t kept = 0;
  // all and kept stay within their bounds, so subtracting them from the bound cannot wrap, whereas
  // adding a huge declared size to them could. With a bound of 100 and all at 70, an entry of 40
  // is refused because 40 is more than 30.
  std::uint64_t all = 0;
  for (const ZipEntry& entry : listed) {
    if (directory(entry.name)) continue;
    // Every entry is inflated once to check it: the package's whole bounds that work.
    if (entry.uncompressed > docx_package_bound - all)
      return std::unexpected(
          docx_error(entry.name + ": the package passes " + std::to_string(docx_package_bound) + " bytes"));
    all += entry.uncompressed;
    if (!docx_kept_part(entry.name)) continue;
    if (entry.uncompressed > docx_part_bound)
      return std::unexpected(docx_error(entry.name + ": larger than " + std::to_string(docx_part_bound) + " bytes"));
    if (entry.uncompressed > docx_parts_bound - kept)
      return std::unexpected(docx_error(entry.name + ": larger than " + std::to_string(docx_parts_bound) + " bytes"));
    kept += entry.uncompressed;
  }
  // The kept parts are held whole while the import reads them.
  if (const auto bound = memory_budget_passed(kept))
    return std::unexpected(docx_error(document_memory_message(*bound)));
  DocxEntries entries;
  for (std::uint64_t index = 0; index < listed.size(); ++index) {
    const std::string& name = listed[static_cast<std::size_t>(index)].name;
    if (directory(name)) continue;
    if (!archive.readable(index)) {
      // Called for its error, which tells why the entry cannot be read.
      auto refused = archive.read_member(index, 0);
      return std::unexpected(docx_error("zip entry " + std::to_string(index) + ": " + refused.error()));
    }
    if (!docx_kept_part(name)) {
      if (auto checked = archive.check_member(index, docx_package_bound); !checked)
        return std::unexpected(docx_error(name + ": " + checked.error()));
      entries.names.insert(name);
      continue;
    }
    auto read = archive.read_member(index, docx_part_bound, true);
    if (!read) return std::unexpected(docx_error(name + ": " + read.error()));
    entries.names.insert(name);
    // If the archive lists a name twice, the later entry's bytes stay.
    entries.parts.insert_or_assign(name, std::move(*read));
  }
  if (!entries.names.contains("word/document.xml"))
    return std::unexpected(docx_error("word/document.xml is missing: not a Word document"));
  return entries;
}

// Gives a decoded copy and leaves the part in place. It has to run before parse_docx_part on the
// same part, which takes the bytes away.
std::optional<std::string> docx_entry_text(const DocxEntries& entries, std::string_view name) {
  const auto found = entries.parts.find(std::string(name));
  if (found == entries.parts.end()) return std::nullopt;
  return decode_utf8_replacing(found->second);
}

// Takes the part's bytes out of entries, so a part can be parsed once; the notes_read flags keep
// docx_read_notes_part to that. A part the package lacks gives an empty list and no error, so
// callers need no check for the optional ones.
Result<XmlEventList> parse_docx_part(DocxEntries& entries, std::string_view name) {
  const auto found = entries.parts.find(std::string(name));
  if (found == entries.parts.end()) return XmlEventList{};
  // Valid UTF-8 (as a part nearly always is) is handed to the list as it is;
  // else its text is decoded into a copy the list takes over.
  std::string& part = found->second;
  if (utf8_valid_up_to(part) == part.size()) return parse_xml_tree_owned(std::move(part));
  // The raw part and its decoded copy are held side by side for a while, so twice the part's size
  // is put to the budget first.
  if (const auto bound = memory_budget_passed(2 * part.size()))
    return std::unexpected(docx_error(document_memory_message(*bound)));
  auto items = parse_xml_tree_owned(decode_utf8_replacing(part));
  // The list has the decoded copy, so the raw bytes can go now instead of staying as long as
  // entries does.
  part = std::string();
  return items;
}

// The view points into attrs and must not outlive them. An attribute that is there but empty gives
// an empty view, not nullopt; docx_read_numbering relies on the difference for w:lvlText. Where a
// name occurs twice, the first wins.
std::optional<std::string_view> docx_attr(std::span<const XmlAttribute> attrs, std::string_view name) {
  // The reader gives names lower-cased; the asked name is lowered as it is compared.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const XmlAttribute& attr : attrs) {
    if (attr.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = attr.name[i] == lower(name[i]);
    if (same) return std::string_view(attr.value);
  }
  return std::nullopt;
}

// Joins the text found up to the first close of that name, nested elements included. It counts no
// depth, so it suits elements that do not hold their own kind. Without a close it gives the text
// up to the end and items.size() as next, and leaves it to the caller to notice.
DocxText docx_element_text(const XmlEventList& items, std::size_t start, std::string_view element) {
  DocxText out;
  std::size_t i = start;
  for (; i < items.size(); ++i) {
    const XmlEvent item = items[i];
    if (item.closes(element)) {
      out.next = i + 1;
      return out;
    }
    if (item.is_text()) out.text += unescape_xml_entities(item.text);
  }
  out.next = items.size();
  return out;
}

// The first element of that name decides: if it is empty or blank, later ones are not tried and
// the property counts as missing.
std::optional<std::string> docx_core_property(const XmlEventList& items, std::string_view element) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const XmlEvent item = items[i];
    if (!item.opens(element)) continue;
    if (item.self_closing) return std::nullopt;
    const std::string text(trim_white_space(docx_element_text(items, i + 1, element).text));
    if (text.empty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

namespace {

// A custom property's text by its name (pandoc keeps the document's date as "date").
std::optional<std::string> docx_custom_property(const XmlEventList& items, std::string_view wanted) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const XmlEvent item = items[i];
    // A property without a name compares unequal to wanted, so it is passed over too. The value
    // sits in a typed child element, and docx_element_text picks its text up from there.
    if (!item.opens("property") || item.self_closing || docx_attr(item.attrs, "name") != wanted) continue;
    const std::string text(trim_white_space(docx_element_text(items, i + 1, "property").text));
    // An empty value does not end the search, unlike in docx_core_property; a later property of
    // the same name may still give one.
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

// Counts a paragraph made of one Simmere with this symbol and nothing beside it, at the top level
// of blocks. read_docx_package asks this before it adds a title, author or date from the
// properties, so the one in the body wins.
bool docx_has_sim_paragraph(const BlockList& blocks, std::string_view symbol) {
  for (const GemsuBlock& block : blocks) {
    const auto* paragraph = std::get_if<GemsuBlock::Paragraph>(&block.node);
    if (paragraph == nullptr || paragraph->inlines.size() != 1) continue;
    const auto* sim = std::get_if<GemsuInline::Simmere>(&paragraph->inlines.front().node);
    if (sim != nullptr && sim->symbol == symbol) return true;
  }
  return false;
}

}  // namespace

bool has_title_paragraph(const BlockList& blocks) { return docx_has_sim_paragraph(blocks, "="); }
bool has_author_paragraph(const BlockList& blocks) { return docx_has_sim_paragraph(blocks, "=:"); }


namespace {

// current is the style whose element is open, and numbering is true inside that style's w:numPr.
// Elements outside a style, such as the document defaults, find current unset and change nothing.
void docx_read_styles(DocxImport& state, const XmlEventList& items) {
  std::optional<std::string> current;
  bool numbering = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const XmlEvent item = items[i];
    if (item.closes("w:style")) {
      current.reset();
      continue;
    }
    if (item.closes("w:numPr")) numbering = false;
    if (!item.is_open()) continue;
    if (item.name == "w:numPr") {
      numbering = current && !item.self_closing;
    } else if (numbering && (item.name == "w:numId" || item.name == "w:ilvl")) {
      // The pair of numbering id and level is made by whichever element comes first, so their
      // order does not matter. A level that does not parse counts as 0.
      auto& entry = state.style_numbering[*current];
      const std::string_view value = docx_attr(item.attrs, "w:val").value_or("");
      if (item.name == "w:numId") entry.first = std::string(value);
      else entry.second = parse_level_number(value).value_or(0);
    } else if (item.name == "w:style") {
      current = std::string(docx_attr(item.attrs, "w:styleId").value_or(""));
    } else if (item.name == "w:basedOn" && current) {
      if (const auto value = docx_attr(item.attrs, "w:val")) state.based_on.insert_or_assign(*current, std::string(*value));
    } else if (item.name == "w:outlineLvl" && current) {
      if (const auto level = parse_level_number(docx_attr(item.attrs, "w:val").value_or("")))
        state.outline_levels.insert_or_assign(*current, *level);
    }
  }
}

// A list's format is found in two steps: an instance names an abstract definition, and that has a
// format for each level. If instance 3 names definition 1, whose level 0 is "bullet", then
// numbering_instances maps "3" to "1" and numbering_formats maps "1" and 0 to "bullet".
void docx_read_numbering(DocxImport& state, const XmlEventList& items) {
  std::optional<std::string> abstract;
  std::optional<std::uint8_t> level;
  std::optional<std::string> number;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const XmlEvent item = items[i];
    if (item.is_close()) {
      // The resets keep the scopes apart: a w:lvl inside a w:num, which overrides a level for that
      // instance, finds no definition open and so does not change one.
      if (item.name == "w:lvl") level.reset();
      else if (item.name == "w:num") number.reset();
      else if (item.name == "w:abstractNum") abstract.reset();
      continue;
    }
    if (!item.is_open()) continue;
    if (item.name == "w:abstractNum") {
      const auto id = docx_attr(item.attrs, "w:abstractNumId");
      abstract = id ? std::optional<std::string>(*id) : std::nullopt;
    } else if (item.name == "w:lvl") {
      level = parse_level_number(docx_attr(item.attrs, "w:ilvl").value_or(""));
    } else if (item.name == "w:lvlText" && abstract && level) {
      // A missing value is read as "x", so a level counts as markerless when its text is given and
      // blank, not when it is left out.
      if (trim_white_space(docx_attr(item.attrs, "w:val").value_or("x")).empty())
        state.markerless_levels[*abstract].insert(*level);
    } else if (item.name == "w:numFmt" && abstract && level) {
      if (const auto value = docx_attr(item.attrs, "w:val"))
        state.numbering_formats[*abstract].insert_or_assign(*level, std::string(*value));
    } else if (item.name == "w:num") {
      const auto id = docx_attr(item.attrs, "w:numId");
      number = id ? std::optional<std::string>(*id) : std::nullopt;
    } else if (item.name == "w:abstractNumId" && number) {
      if (const auto value = docx_attr(item.attrs, "w:val"))
        state.numbering_instances.insert_or_assign(*number, std::string(*value));
    }
  }
}

// A relationship without an id or a target cannot be looked up or followed, so it is dropped.
// Without TargetMode the target lies inside the package: docx_picture uses such targets,
// docx_hyperlink the external ones.
void docx_read_relationships(DocxImport& state, const XmlEventList& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const XmlEvent item = items[i];
    if (!item.opens("Relationship")) continue;
    const auto id = docx_attr(item.attrs, "Id");
    const auto target = docx_attr(item.attrs, "Target");
    if (!id || !target) continue;
    state.relationships.insert_or_assign(
        std::string(*id), DocxRelationship{std::string(*target), docx_attr(item.attrs, "TargetMode") == "External"});
  }
}

}  // namespace

Result<GemsuDocument> read_docx_package(std::string_view bytes) {
  auto entries = read_docx_entries(bytes);
  if (!entries) return std::unexpected(std::move(entries.error()));
  DocxImport state(*entries);
  {
    auto styles = parse_docx_part(*entries, "word/styles.xml");
    if (!styles) return std::unexpected(std::move(styles.error()));
    docx_read_styles(state, *styles);
  }
  {
    auto numbering = parse_docx_part(*entries, "word/numbering.xml");
    if (!numbering) return std::unexpected(std::move(numbering.error()));
    docx_read_numbering(state, *numbering);
  }
  {
    auto relationships = parse_docx_part(*entries, "word/_rels/document.xml.rels");
    if (!relationships) return std::unexpected(std::move(relationships.error()));
    docx_read_relationships(state, *relationships);
  }
  BlockList body;
  {
    // The body's events go once its items are read: the blocks are made
    // without them beside.
    std::vector<DocxBlockItem> items;
    {
      auto document = parse_docx_part(*entries, "word/document.xml");
      if (!document) return std::unexpected(std::move(document.error()));
      std::size_t start = 0;
      while (start < document->size() && !(*document)[start].opens("w:body")) ++start;
      if (start == document->size()) return std::unexpected(docx_error("word/document.xml has no w:body"));
      // A self-closed body has no close to read up to, so the reading is skipped and the body
      // stays empty, which is no error.
      const bool empty_body = (*document)[start].self_closing;
      if (!empty_body) {
        auto read = read_docx_blocks(state, *document, start + 1, "w:body");
        if (!read) return std::unexpected(std::move(read.error()));
        items = std::move(read->items);
      }
    }
    if (!items.empty()) body = structure_docx_blocks(std::move(items));
  }
  BlockList blocks;
  {
    auto core = parse_docx_part(*entries, "docProps/core.xml");
    if (!core) return std::unexpected(std::move(core.error()));
    if (!has_title_paragraph(body))
      if (auto title = docx_core_property(*core, "dc:title"))
        blocks.push_back(docx_sim_paragraph("=", {text_inline(std::move(*title))}));
    if (!has_author_paragraph(body))
      if (auto author = docx_core_property(*core, "dc:creator"))
        blocks.push_back(docx_sim_paragraph("=:", {text_inline(std::move(*author))}));
    auto custom = parse_docx_part(*entries, "docProps/custom.xml");
    if (!custom) return std::unexpected(std::move(custom.error()));
    if (!docx_has_sim_paragraph(body, "=-"))
      if (auto date = docx_custom_property(*custom, "date"))
        blocks.push_back(docx_sim_paragraph("=-", {text_inline(std::move(*date))}));
  }
  append_blocks(blocks, std::move(body));
  // Notes are complete at this point, since references in the body and inside other notes both add
  // to them. They stand in the order their onyms were given, and each carries the onym its
  // callouts use, which ties the two together.
  for (DocxNote& note : state.notes) {
    GemsuBlock::Simmere sim;
    sim.symbol = std::move(note.symbol);
    sim.grammata = std::move(note.blocks);
    sim.episim.onym = std::move(note.onym);
    blocks.push_back(GemsuBlock{std::move(sim)});
  }
  auto sources = import_word_sources(*entries);
  if (!sources) return std::unexpected(std::move(sources.error()));
  BlockList bibliography = std::move(*sources);
  // Holds the trimmed lemma of the entries that come from the Word sources. If those have the key
  // "a1", a cited entry "a1" is left out below, while a cited "b2" is added.
  std::unordered_set<std::string> keys;
  for (const GemsuBlock& entry : bibliography)
    if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&entry.node))
      keys.insert(std::string(trim_white_space(docx_plain_text(sim->lemma))));
  // insert also records the key it accepts, so a key is added once among the cited entries too.
  // The entries are moved out, so cited_entries is used up here.
  for (auto& [key, entry] : state.cited_entries)
    if (keys.insert(key).second) bibliography.push_back(std::move(entry));
  // Without entries the block is left out altogether, so a document that cites nothing gets no
  // empty bibliography.
  if (!bibliography.empty())
    blocks.push_back(GemsuBlock{GemsuBlock::Englossis{"fendoquestil", std::move(bibliography), {}}});
  return GemsuDocument{"vendasorik", std::move(blocks), std::nullopt};
}

Result<GemsuDocument> import_docx(std::string_view bytes) {
  ImportRun run;
  return read_docx_package(bytes);
}

}  // namespace nilvo::gemsu
