/*
 * Turns the bytes of an HWPX zip into a text model in three stages: open the package, convert its
 * header and sections to a draft, then attach the mapped metadata. Inside a section one XML reader
 * is passed by reference through functions that call each other for paragraphs, tables, cells,
 * notes and drawings. They are entered just after a start tag was consumed and read up to its end
 * tag, so the caller goes on with the next sibling. The context object carries what sections
 * share: the styles, which must be filled from the header before a section is read, the notes, the
 * note counter and the nesting depth. Errors are passed straight up and end the read.
 */
#include "nilvo-text-hwpx/src/hwpx/hwpx.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace nilvo {

namespace {

// Used when the container part is missing, names no rootfile, or names one without a path.
constexpr std::string_view kDefaultPackagePath = "Contents/content.hpf";
constexpr std::string_view kPackageMediaType = "application/hwpml-package+xml";

// Elements passed over whole between paragraphs, and inside one.
constexpr std::string_view kSkippedBetween[] = {
    "arc",      "btn",      "ole",      "pic",       "ctrl",     "edit",      "line",        "rect",
    "curve",    "video",    "secPr",    "dutmal",    "footer",   "header",    "compose",     "ellipse",
    "listBox",  "polygon",  "textart",  "checkBtn",  "comboBox", "radioBtn",  "equation",    "scrollBar",
    "container", "connectLine", "linesegarray",
};
// Unlike the list above, this one leaves out "ctrl" and the drawing objects. Drawings have a
// branch of their own, and "ctrl" must stay open to the paragraph loop because an element found in
// no list is simply entered and its children are handled there.
constexpr std::string_view kSkippedInside[] = {
    "btn",      "ole",      "edit",     "line",      "memo",      "video",       "secPr",
    "dutmal",   "footer",   "header",   "compose",  "listBox",   "textart",   "checkBtn",    "comboBox",
    "radioBtn", "equation", "scrollBar", "connectLine", "linesegarray", "hiddenComment",
};

// Drawing objects whose text (a text box's drawText, a caption) is read; groups nest them.
constexpr std::string_view kDrawingObjects[] = {"rect", "ellipse", "polygon", "arc", "curve", "container", "pic"};

// N is deduced from the array, so a list can gain names without a count to update. The match is
// exact and case-sensitive.
template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The error keeps the label as a view, so pass a string literal or other storage that outlives the
// error.
std::unexpected<HwpxError> xml_error(XmlReadError error, std::string_view label) {
  return std::unexpected(HwpxError{HwpxError::Xml{label, std::move(error)}});
}

std::unexpected<HwpxError> section_error(XmlReadError error) { return xml_error(std::move(error), "section"); }

// The result views the event's name and goes stale at the next reader.next(); copy it before
// advancing if it is needed later.
std::string_view local_name(const StrictXmlEvent& event) { return xml_local_name(event.name); }

// An empty element is a single event with no end event after it. Code that goes on to read until
// an end tag must therefore test for start alone, not use this.
bool is_tag(const StrictXmlEvent& event) {
  return event.kind == StrictXmlKind::start || event.kind == StrictXmlKind::empty;
}

// Character data with its references resolved; nothing for other events.
std::string_view character_data(const StrictXmlEvent& event) {
  if (event.kind == StrictXmlKind::text) return event.text;
  if (event.kind == StrictXmlKind::reference) return event.character;
  return {};
}

// A missing attribute, one that does not parse, or one above Number's maximum gives nullopt. The
// range check is made in 64 bits before narrowing: "256" read as a uint8_t is refused instead of
// wrapping to 0.
template <typename Number>
std::optional<Number> parse_attribute(const StrictXmlEvent& event, std::string_view name) {
  const auto text = xml_local_attribute(event, name);
  if (!text) return std::nullopt;
  const auto value = parse_unsigned(*text);
  if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<Number>::max())) return std::nullopt;
  return static_cast<Number>(*value);
}

// ---------------------------------------------------------------- package

std::string package_file_path(const ZipArchive& archive) {
  // The first rootfile with the package media type wins at once. Failing that, the first rootfile
  // of any other type is used, and the default path comes last.
  const auto container = read_package_member(archive, "META-INF/container.xml");
  if (!container) return std::string(kDefaultPackagePath);
  StrictXmlReader reader(*container);
  std::optional<std::string> remembered;
  for (;;) {
    auto event = reader.next();
    // A damaged container leaves what was found before it.
    if (!event || (*event)->kind == StrictXmlKind::eof) break;
    const StrictXmlEvent& e = **event;
    if (!is_tag(e) || local_name(e) != "rootfile") continue;
    auto path = xml_local_attribute(e, "full-path");
    if (!path) return std::string(kDefaultPackagePath);
    if (xml_local_attribute(e, "media-type") == kPackageMediaType) return std::move(*path);
    if (!remembered) remembered = std::move(*path);
  }
  return remembered.value_or(std::string(kDefaultPackagePath));
}

// An item is kept only if it has both attributes. The href stays as written here; resolve_member
// turns it into a member name later.
struct ManifestItem {
  std::string id;
  std::string href;
};

std::expected<std::vector<ManifestItem>, HwpxError> read_package_file(std::string_view text,
                                                                      HwpMetadataPairs& metadata) {
  std::vector<ManifestItem> manifest;
  StrictXmlReader reader(text);
  // The name that incoming text is filed under. While it is empty, text is dropped.
  std::optional<std::string> key;
  // A text with references in it comes in pieces: one value up to the next tag.
  std::string pending;
  // Pending text is cleared even when nothing is stored, so the blanks between tags never leak
  // into the next value. For a title holding "A &amp; B" the pieces "A ", "&" and " B" become the
  // one pair title, "A & B".
  const auto flush = [&] {
    const std::string_view value = trim_white_space(pending);
    if (key && !value.empty()) metadata.emplace_back(*key, std::string(value));
    pending.clear();
  };
  for (;;) {
    auto event = reader.next();
    if (!event) return xml_error(std::move(event.error()), "content.hpf");
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::text || e.kind == StrictXmlKind::reference) {
      if (key) pending.append(character_data(e));
      continue;
    }
    // Passed over before the flush, so text on both sides of a CDATA section still joins into one
    // value.
    if (e.kind == StrictXmlKind::cdata) continue;
    // Must run before the branches below change the key: the text collected so far belongs to the
    // element that was open until this tag.
    flush();
    if (e.kind == StrictXmlKind::eof) return manifest;
    if (e.kind == StrictXmlKind::end) {
      key.reset();
      continue;
    }
    const std::string_view name = local_name(e);
    if (name == "language" || name == "title") {
      key = std::string(name);
    } else if (name == "meta") {
      // A meta element without a name leaves the key empty, so its text is not stored.
      key = xml_local_attribute(e, "name");
    } else if (name == "item") {
      auto id = xml_local_attribute(e, "id");
      auto href = xml_local_attribute(e, "href");
      if (id && href) manifest.push_back(ManifestItem{std::move(*id), std::move(*href)});
    } else {
      key.reset();
    }
  }
}

// An href may be relative to the package root or to the package file's directory. The name as
// given wins if the archive has it; otherwise the directory is put in front. With directory
// "Contents", "section0.xml" becomes "Contents/section0.xml" unless the root holds a member of
// that name. The joined name is not looked up here, so a wrong one shows only when it is read.
std::string resolve_member(const ZipArchive& archive, std::string_view directory, std::string_view href) {
  while (href.starts_with('/')) href.remove_prefix(1);
  if (archive.find(href) || directory.empty()) return std::string(href);
  return std::string(directory) + "/" + std::string(href);
}

// ---------------------------------------------------------------- paragraphs

struct OpenLink {
  std::string target;
  // Byte offset in the paragraph's text where the link's text begins. An offset is kept, not a
  // view, because the text goes on growing and may be reallocated.
  std::size_t start = 0;
};

// The link covers the text added since its field began: with the text "See here" and start 4 it
// covers "here". With no link open this does nothing, which matters because the end of a bookmark
// field comes here too.
void close_link(std::optional<OpenLink>& link, HwpParagraph& paragraph) {
  if (!link) return;
  // Keeps the offset within the text; substr throws when it starts past the end.
  const std::size_t start = std::min(link->start, paragraph.text.size());
  std::string covered(trim_white_space(std::string_view(paragraph.text).substr(start)));
  // Has to be worked out before the target is moved into the inline below.
  const bool internal = link->target.starts_with('#');
  paragraph.inlines.emplace_back(hwp_inline::Link{std::move(link->target), std::move(covered), internal});
  link.reset();
}

std::expected<void, HwpxError> read_field(StrictXmlReader& reader, const StrictXmlEvent& begin,
                                          std::optional<OpenLink>& link, HwpParagraph& paragraph) {
  // Both attributes are taken before the parameters are read, since reading on replaces the event
  // that `begin` refers to.
  const auto type = xml_local_attribute(begin, "type");
  const auto name = xml_local_attribute(begin, "name");
  auto parameters = read_field_parameters(reader);
  if (!parameters) return std::unexpected(std::move(parameters.error()));
  // A hyperlink is only opened here. Its inline is added by close_link when fieldEnd arrives,
  // because the text it covers has not been read yet. A missing command or an empty target opens
  // none.
  if (type == "HYPERLINK") {
    const auto command = parameters->find("Command");
    if (command == parameters->end()) return {};
    std::string target = link_target_from_command(command->second);
    if (!target.empty()) link = OpenLink{std::move(target), paragraph.text.size()};
  } else if (type == "BOOKMARK") {
    // The element's own name attribute takes precedence over the "Name" parameter.
    if (name && !name->empty()) {
      paragraph.inlines.emplace_back(hwp_inline::Bookmark{*name});
    } else if (const auto given = parameters->find("Name"); given != parameters->end()) {
      paragraph.inlines.emplace_back(hwp_inline::Bookmark{given->second});
    }
  }
  return {};
}

std::expected<void, HwpxError> read_note(HwpxContext& context, StrictXmlReader& reader, std::string_view element,
                                         HwpParagraph& paragraph) {
  const NoteKind kind = element == "footNote" ? NoteKind::footnote : NoteKind::endnote;
  // Counted before the body is read, so a note nested in this one gets the higher number. The
  // nested note is still stored first, because notes are appended only once their body is
  // complete: outer "n1" and inner "n2" end up as n2, n1.
  ++context.note_counter;
  std::string label = "n" + std::to_string(context.note_counter);
  ++context.nesting;
  auto body = read_hwpx_paragraphs(context, reader, element);
  // Lowered before the error check, so the count is balanced on both paths.
  --context.nesting;
  if (!body) return std::unexpected(std::move(body.error()));
  // The anchor sits right after the last visible character: for the text "word " the offset is 4,
  // not 5.
  const std::size_t offset = trim_white_space_end(paragraph.text).size();
  // The label is copied here and moved into the note on the next statement, so these two must keep
  // their order. The same label ties anchor and note together.
  paragraph.inlines.emplace_back(hwp_inline::NoteAnchor{
      label, static_cast<std::uint32_t>(std::min<std::size_t>(offset, UINT32_MAX)), kind});
  context.content.notes.push_back(HwpNote{std::move(label), kind, std::move(*body)});
  return {};
}

// A paragraph without a style reference, or with one the header did not define, gets the unknown
// heading. That is distinct from a known style without a heading, which read_hwpx_header registers
// as hwp_heading_none.
ParaHeading paragraph_heading(const HwpxContext& context, const StrictXmlEvent& start) {
  const auto id = xml_local_attribute(start, "paraPrIDRef");
  if (!id) return hwp_unknown_heading;
  const auto found = context.content.paragraph_styles.find(*id);
  return found == context.content.paragraph_styles.end() ? hwp_unknown_heading : found->second;
}

// A missing attribute compares unequal to each of the names and so ends as none, like an unlisted
// type.
std::uint8_t heading_kind(const std::optional<std::string>& type) {
  if (type == "OUTLINE") return hwp_heading_outline;
  if (type == "NUMBER") return hwp_heading_number;
  if (type == "BULLET") return hwp_heading_bullet;
  return hwp_heading_none;
}

// ---------------------------------------------------------------- drawings

// From just after a drawing object's start tag past its end: the paragraphs of
// every drawText and caption inside it, groups and their members included. Its
// other character data (a shape's comment) is no text of the document.
std::expected<std::vector<HwpParagraph>, HwpxError> read_drawing_text(HwpxContext& context, StrictXmlReader& reader,
                                                                      std::string_view local) {
  // Copied because `local` may view the reader's token, while the name is compared against many
  // later events.
  const std::string name(local);
  std::vector<HwpParagraph> paragraphs;
  // Starts at 1 for the tag already consumed. Only elements of the same name move it: for a
  // container within a container it goes 1, 2, 1, 0, while a rect inside is walked through without
  // being counted.
  std::uint64_t depth = 1;
  for (;;) {
    auto event = reader.next();
    if (!event) return section_error(std::move(event.error()));
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof) return paragraphs;
    const std::string_view inner = local_name(e);
    if (inner == name) {
      if (e.kind == StrictXmlKind::start) ++depth;
      else if (e.kind == StrictXmlKind::end && --depth == 0) return paragraphs;
      continue;
    }
    if (e.kind != StrictXmlKind::start || (inner != "drawText" && inner != "caption")) continue;
    // Literals are passed, not `inner`: the callee compares the end name after further events,
    // when a view of this token would be stale.
    auto read = read_hwpx_paragraphs(context, reader, inner == "caption" ? "caption" : "drawText");
    if (!read) return std::unexpected(std::move(read.error()));
    for (HwpParagraph& paragraph : *read) paragraphs.push_back(std::move(paragraph));
  }
}

// ---------------------------------------------------------------- tables

struct TableRow {
  std::vector<std::string> cells;
  // Stays true until a cell without header="1" is added. A row without cells therefore keeps it
  // true, which is why read_hwpx_table also checks that the first row has cells.
  bool all_header = true;
};

// From just after a "tc" start tag to its end: the cell's text and column span.
std::expected<std::pair<std::string, std::uint64_t>, HwpxError> read_cell(HwpxContext& context,
                                                                         StrictXmlReader& reader, bool& at_end) {
  // Collects the trimmed text of the cell's paragraphs, joined by one space: "A" and "B" give "A
  // B", and blank paragraphs add nothing.
  std::string text;
  std::uint64_t span = 1;
  for (;;) {
    auto event = reader.next();
    if (!event) return section_error(std::move(event.error()));
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof) {
      // Tells read_hwpx_table that the input is used up, so that its loop stops as well.
      at_end = true;
      break;
    }
    // Cells of a table nested in this one are consumed by read_hwpx_paragraph below, so a "tc" end
    // tag seen here is this cell's own.
    if (e.kind == StrictXmlKind::end && local_name(e) == "tc") break;
    if (!is_tag(e)) continue;
    const std::string_view name = local_name(e);
    if (name == "cellSpan") {
      const auto parsed = xml_local_attribute(e, "colSpan");
      // A missing or unparseable span counts as 1. Zero and huge values pass through here and are
      // clamped by the caller.
      span = parsed ? parse_unsigned(*parsed).value_or(1) : 1;
    } else if (name == "p" && e.kind == StrictXmlKind::start) {
      auto paragraphs = read_hwpx_paragraph(context, reader, hwp_unknown_heading);
      if (!paragraphs) return std::unexpected(std::move(paragraphs.error()));
      // front() exists on success, since read_hwpx_paragraph returns at least one paragraph. Only
      // that paragraph's own text enters the cell; table and drawing paragraphs listed after it
      // are not added.
      const std::string_view kept = trim_white_space(paragraphs->front().text);
      if (kept.empty()) continue;
      if (!text.empty()) text.push_back(' ');
      text.append(kept);
    }
  }
  return std::pair(std::move(text), span);
}

}  // namespace

std::string HwpxError::message() const {
  // The branches are chosen at compile time. The final else serves Hwp5, and an alternative added
  // without a branch would land there and need a `text` member to compile.
  return std::visit(
      [](const auto& error) -> std::string {
        using T = std::decay_t<decltype(error)>;
        if constexpr (std::is_same_v<T, Xml>) {
          return std::string(error.label) + ": " + error.error.message();
        } else if constexpr (std::is_same_v<T, Zip>) {
          return "not an HWPX package: " + error.error;
        } else if constexpr (std::is_same_v<T, Total>) {
          return error.error.display();
        } else if constexpr (std::is_same_v<T, Message>) {
          return "not an HWPX package: " + error.text;
        } else {
          return error.text;
        }
      },
      variant);
}

// The cause of a failure is dropped, and callers differ in what they make of it: without the
// package file the read fails, without the header styles stay unknown, and a missing section is
// passed over.
std::optional<std::string> read_package_member(const ZipArchive& archive, std::string_view name) {
  auto text = read_xml_member(archive, name, std::nullopt);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<std::uint32_t> section_number(std::string_view href) {
  const std::size_t slash = href.rfind('/');
  std::string_view base = slash == std::string_view::npos ? href : href.substr(slash + 1);
  if (!base.starts_with("section") || !base.ends_with(".xml")) return std::nullopt;
  // Cuts the 7 characters of "section" and the 4 of ".xml": "section12.xml" has 13, leaving 2,
  // "12". The length cannot underflow, because the prefix contains no '.' and so cannot overlap
  // the suffix.
  base = base.substr(7, base.size() - 7 - 4);
  const auto number = parse_unsigned(base);
  if (!number || *number > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

std::expected<HwpxPackage, HwpxError> read_hwpx_package(std::string_view bytes) {
  auto zip = ZipArchive::open_bytes(bytes);
  if (!zip) return std::unexpected(HwpxError{HwpxError::Zip{std::move(zip.error())}});
  const ZipArchive& archive = **zip;
  const std::string path = package_file_path(archive);
  HwpxPackage package;
  std::vector<ManifestItem> manifest;
  {
    // The package text lives only in this block; the manifest and metadata hold their own strings
    // and outlast it.
    const auto text = read_package_member(archive, path);
    if (!text) return std::unexpected(HwpxError{HwpxError::Message{"no " + path + " (the OWPML package file)"}});
    auto read = read_package_file(*text, package.metadata);
    if (!read) return std::unexpected(std::move(read.error()));
    manifest = std::move(*read);
  }
  // "Contents/content.hpf" gives "Contents", and a path without a slash gives an empty directory.
  // The view points into `path`, which must stay unchanged while it is in use.
  const std::size_t slash = path.rfind('/');
  const std::string_view directory =
      slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);

  // The conventional place, kept if no manifest item matches. The first match in manifest order is
  // taken.
  std::string header_path = "Contents/header.xml";
  for (const ManifestItem& item : manifest) {
    if (item.id == "header" || (item.href.size() > 9 && item.href.ends_with("header.xml"))) {
      header_path = resolve_member(archive, directory, item.href);
      break;
    }
  }
  std::vector<std::pair<std::uint32_t, std::string>> sections;
  for (const ManifestItem& item : manifest)
    if (const auto number = section_number(item.href))
      sections.emplace_back(*number, resolve_member(archive, directory, item.href));
  // Only when the manifest names no section at all is the first one assumed at its usual place.
  if (sections.empty()) sections.emplace_back(0, "Contents/section0.xml");
  // Orders by number, not by name, so section 10 follows section 2. Items with equal numbers are
  // ordered by path, as pairs compare.
  std::stable_sort(sections.begin(), sections.end());
  for (auto& [number, member] : sections) package.section_paths.push_back(std::move(member));

  package.header_xml = read_package_member(archive, header_path);
  package.archive = std::move(*zip);
  return package;
}

// Every pair with a value is pushed to the entries, and known keys also fill a field. Since pairs
// are walked in order, a repeated title, creator or date overwrites the earlier one.
TextMetadata map_hwp_metadata(const HwpMetadataPairs& pairs) {
  TextMetadata metadata;
  for (const auto& [key, value] : pairs) {
    if (value.empty()) continue;
    push_metadata_value(metadata.entries, key, value);
    if (key == "title") {
      metadata.title = value;
    } else if (key == "creator") {
      metadata.author = value;
    } else if (key == "subject" || key == "description") {
      // Here the first value wins, whether it came as subject or as description.
      if (!metadata.description) metadata.description = value;
    } else if (key == "keyword" || key == "keywords") {
      std::size_t at = 0;
      // Splits at ';' and ','. "a; b,,c" gives "a", "b", an empty piece that is dropped, and "c";
      // then `at` is 8, past the size of 7, and the loop ends. After a trailing separator `at`
      // equals the size, where substr is still valid and yields an empty piece.
      while (at <= value.size()) {
        const std::size_t cut = value.find_first_of(";,", at);
        const std::size_t end = cut == std::string::npos ? value.size() : cut;
        const std::string_view piece = trim_white_space(std::string_view(value).substr(at, end - at));
        if (!piece.empty()) push_metadata_tag_exact(metadata, piece);
        at = end + 1;
      }
    } else if (key == "CreatedDate") {
      // The date is kept as the text found, without parsing it.
      metadata.published = Value::text(value);
    } else if (key == "ModifiedDate") {
      metadata.modified = Value::text(value);
    }
  }
  return metadata;
}

std::expected<TextModel, HwpxError> hwpx_text(std::string_view bytes) {
  auto package = read_hwpx_package(bytes);
  if (!package) return std::unexpected(std::move(package.error()));
  auto draft = hwpx_to_draft(*package);
  if (!draft) return std::unexpected(std::move(draft.error()));
  TextModel model = build_text_model(std::move(*draft));
  // The draft is built without the package's metadata, so it is put on the finished model here.
  replace_text_metadata(model, map_hwp_metadata(package->metadata));
  return model;
}

// ---------------------------------------------------------------- the XML parts

std::expected<ReaderDocument, HwpxError> hwpx_to_draft(const HwpxPackage& package) {
  HwpxContext context;
  // The header comes first because paragraphs look their styles up while being read. Without one,
  // paragraphs get the unknown heading and the document is still converted.
  if (package.header_xml) {
    auto header = read_hwpx_header(*package.header_xml, context.content);
    if (!header) return std::unexpected(std::move(header.error()));
  }
  // Takes the numbering starts, so it can only be built once the header has been read.
  DraftConverter converter(context.content.numbering_starts);
  // A manifest may name one section under many ids: the document's total is what is bounded.
  PackageTextTotal total;
  for (const std::string& path : package.section_paths) {
    if (!package.archive) break;
    // Charged before the member is read, so a document over its total is refused before this
    // section's text is loaded.
    if (auto refused = total.charge_member(*package.archive, path))
      return std::unexpected(HwpxError{HwpxError::Total{std::move(*refused)}});
    const auto text = read_package_member(*package.archive, path);
    if (!text) continue;
    auto paragraphs = read_hwpx_section(context, *text);
    if (!paragraphs) return std::unexpected(std::move(paragraphs.error()));
    if (auto refused = total.charge_events(path, paragraphs->size()))
      return std::unexpected(HwpxError{HwpxError::Total{std::move(*refused)}});
    // Marks where this section's blocks begin in the shared list, so that the charge below is
    // given only the ones just added.
    const std::size_t first = converter.blocks.size();
    for (HwpParagraph& paragraph : *paragraphs) convert_paragraph(converter, std::move(paragraph));
    paragraphs->clear();
    if (auto refused = total.charge_reading(path, reader_events_bytes(converter.blocks, first)))
      return std::unexpected(HwpxError{HwpxError::Total{std::move(*refused)}});
  }
  // Lists are closed once, after the last section and not after each, and before the notes are
  // emitted behind the body.
  close_all_lists(converter);
  emit_notes(converter, std::move(context.content.notes));
  return std::move(converter.blocks);
}

std::expected<void, HwpxError> read_hwpx_header(std::string_view text, HwpContent& content) {
  if (trim_white_space(text).empty()) return {};
  StrictXmlReader reader(text);
  // The id of the paraPr being read. A heading element met while this is empty belongs to no style
  // and is ignored.
  std::optional<std::string> style;
  for (;;) {
    auto event = reader.next();
    if (!event) return xml_error(std::move(event.error()), "header.xml");
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof) return {};
    if (e.kind == StrictXmlKind::end) {
      if (local_name(e) == "paraPr") style.reset();
      continue;
    }
    if (!is_tag(e)) continue;
    const std::string_view name = local_name(e);
    if (name == "paraPr") {
      if (auto id = xml_local_attribute(e, "id")) {
        // Registered as soon as it is seen, so a style without a heading element is still known,
        // with kind none. A repeated id starts afresh. The id is copied here and moved on the next
        // line.
        content.paragraph_styles.insert_or_assign(*id, ParaHeading{0, 0, hwp_heading_none});
        style = std::move(*id);
      }
    } else if (name == "heading") {
      if (!style) continue;
      const auto found = content.paragraph_styles.find(*style);
      if (found == content.paragraph_styles.end()) continue;
      found->second.kind = heading_kind(xml_local_attribute(e, "type"));
      // Falls back to 0 when missing, unparseable or over 255.
      found->second.level = parse_attribute<std::uint8_t>(e, "level").value_or(0);
      found->second.list_id = parse_attribute<std::uint32_t>(e, "idRef").value_or(0);
    } else if (name == "numbering") {
      const auto id = parse_attribute<std::uint32_t>(e, "id");
      if (!id) continue;
      // Signed in the format: a negative, zero or unparseable start is 1.
      const auto start = parse_attribute<std::int64_t>(e, "start");
      content.numbering_starts.insert_or_assign(*id, start && *start > 1 ? static_cast<std::uint64_t>(*start) : 1);
    }
  }
}

std::expected<std::vector<HwpParagraph>, HwpxError> read_hwpx_section(HwpxContext& context, std::string_view text) {
  // Each section gets its own reader but shares the context, so note labels run on from one
  // section to the next. With no end name, only the end of input stops the walk.
  StrictXmlReader reader(text);
  return read_hwpx_paragraphs(context, reader, std::nullopt);
}

std::expected<std::vector<HwpParagraph>, HwpxError> read_hwpx_paragraphs(HwpxContext& context,
                                                                         StrictXmlReader& reader,
                                                                         std::optional<std::string_view> end_name) {
  // Elements that are neither "p" nor in the skip list are entered, so paragraphs inside wrapper
  // elements are found too. An empty "p" element gives no paragraph, as only start events are
  // looked at.
  std::vector<HwpParagraph> paragraphs;
  for (;;) {
    auto event = reader.next();
    if (!event) return section_error(std::move(event.error()));
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof) return paragraphs;
    if (e.kind == StrictXmlKind::end && end_name && local_name(e) == *end_name) return paragraphs;
    if (e.kind != StrictXmlKind::start) continue;
    const std::string_view name = local_name(e);
    if (name == "p") {
      // The heading is worked out from this event before the call advances the reader.
      auto read = read_hwpx_paragraph(context, reader, paragraph_heading(context, e));
      if (!read) return std::unexpected(std::move(read.error()));
      for (HwpParagraph& paragraph : *read) paragraphs.push_back(std::move(paragraph));
    } else if (listed(kSkippedBetween, name)) {
      auto skipped = skip_element(reader, name);
      if (!skipped) return std::unexpected(std::move(skipped.error()));
    }
  }
}

std::expected<std::vector<HwpParagraph>, HwpxError> read_hwpx_paragraph(HwpxContext& context, StrictXmlReader& reader,
                                                                        ParaHeading heading) {
  // Holds the paragraph from the start, so the result is never empty on success, even for a
  // paragraph without text.
  std::vector<HwpParagraph> out(1);
  // A reference into `out`, so nothing may be added to `out` during the loop: growing it could
  // reallocate and leave this dangling. Tables and drawings are gathered in vectors of their own
  // and appended at the end.
  HwpParagraph& paragraph = out.front();
  paragraph.heading = heading;
  std::vector<HwpParagraph> tables;
  std::vector<HwpParagraph> drawings;
  std::uint64_t deletion_depth = 0;
  // Local to the paragraph: a link whose fieldEnd does not come before the paragraph ends adds no
  // inline, though its text is kept.
  std::optional<OpenLink> link;
  for (;;) {
    auto event = reader.next();
    if (!event) return section_error(std::move(event.error()));
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof) break;
    if (e.kind == StrictXmlKind::text || e.kind == StrictXmlKind::reference) {
      if (deletion_depth == 0) paragraph.text.append(character_data(e));
      continue;
    }
    if (e.kind == StrictXmlKind::end) {
      // Paragraphs inside notes, tables, drawings and skipped elements are consumed by the calls
      // below, so their end tags do not reach this check.
      if (local_name(e) == "p") break;
      continue;
    }
    if (!is_tag(e)) continue;
    const std::string_view name = local_name(e);
    const bool start = e.kind == StrictXmlKind::start;
    if (name == "tab") {
      paragraph.text.push_back('\t');
    } else if (name == "lineBreak") {
      paragraph.text.push_back(' ');
    } else if (name == "deleteBegin") {
      ++deletion_depth;
    } else if (name == "deleteEnd") {
      // A stray end marker is ignored. Decrementing the unsigned count from 0 would wrap it, and
      // the rest of the paragraph's text would be dropped.
      if (deletion_depth > 0) --deletion_depth;
    } else if (name == "fieldEnd") {
      close_link(link, paragraph);
    } else if (name == "bookmark") {
      // A point bookmark is a control of its own, beside the bookmark field.
      if (auto named = xml_local_attribute(e, "name"); named && !named->empty())
        paragraph.inlines.emplace_back(hwp_inline::Bookmark{std::move(*named)});
      // Only the start form has content to pass over; skipping after an empty element would
      // swallow what follows it.
      if (start) {
        auto skipped = skip_element(reader, name);
        if (!skipped) return std::unexpected(std::move(skipped.error()));
      }
    } else if (!start) {
      // The branches below read on to a matching end tag. An empty element has none, so letting it
      // through would consume its siblings.
      continue;
    } else if (name == "fieldBegin") {
      auto field = read_field(reader, e, link, paragraph);
      if (!field) return std::unexpected(std::move(field.error()));
    } else if (name == "footNote" || name == "endNote" || name == "tbl") {
      // Copied because the note is read up to an end tag of this name, long after this event has
      // been replaced.
      const std::string element(name);
      // One counter bounds notes, tables and drawings together, whatever their mix. Skipping whole
      // leaves the reader just past the element, as reading it would.
      if (context.nesting >= hwpx_nesting_bound) {
        auto skipped = skip_element(reader, element);
        if (!skipped) return std::unexpected(std::move(skipped.error()));
      } else if (element == "tbl") {
        ++context.nesting;
        auto table = read_hwpx_table(context, reader);
        --context.nesting;
        if (!table) return std::unexpected(std::move(table.error()));
        // A table without rows adds no paragraph of its own, but its caption is still kept.
        if (table->header || !table->rows.empty()) tables.push_back(hwp_table_paragraph(table->header, table->rows));
        for (HwpParagraph& line : table->caption) tables.push_back(std::move(line));
      } else {
        auto note = read_note(context, reader, element, paragraph);
        if (!note) return std::unexpected(std::move(note.error()));
      }
    } else if (listed(kDrawingObjects, name)) {
      if (context.nesting >= hwpx_nesting_bound) {
        auto skipped = skip_element(reader, name);
        if (!skipped) return std::unexpected(std::move(skipped.error()));
        continue;
      }
      ++context.nesting;
      auto texts = read_drawing_text(context, reader, name);
      --context.nesting;
      if (!texts) return std::unexpected(std::move(texts.error()));
      for (HwpParagraph& text : *texts) drawings.push_back(std::move(text));
    } else if (listed(kSkippedInside, name)) {
      auto skipped = skip_element(reader, name);
      if (!skipped) return std::unexpected(std::move(skipped.error()));
    }
  }
  // The result's order is the paragraph itself, then tables with their captions, then drawing
  // text.
  for (HwpParagraph& table : tables) out.push_back(std::move(table));
  // A drawing's text follows the paragraph that anchors it.
  for (HwpParagraph& text : drawings) out.push_back(std::move(text));
  return out;
}

std::expected<HwpxTable, HwpxError> read_hwpx_table(HwpxContext& context, StrictXmlReader& reader) {
  std::vector<TableRow> rows;
  std::vector<HwpParagraph> caption;
  bool at_end = false;
  while (!at_end) {
    auto event = reader.next();
    if (!event) return section_error(std::move(event.error()));
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof) break;
    if (e.kind == StrictXmlKind::end && local_name(e) == "tbl") break;
    if (e.kind != StrictXmlKind::start) continue;
    const std::string_view name = local_name(e);
    if (name == "tr") {
      rows.emplace_back();
    } else if (name == "caption") {
      auto read = read_hwpx_paragraphs(context, reader, "caption");
      if (!read) return std::unexpected(std::move(read.error()));
      for (HwpParagraph& paragraph : *read) caption.push_back(std::move(paragraph));
    } else if (name == "tc") {
      // Read before read_cell, which moves the reader past this event.
      const bool header = xml_local_attribute(e, "header") == "1";
      auto cell = read_cell(context, reader, at_end);
      if (!cell) return std::unexpected(std::move(cell.error()));
      // A cell outside a row is still read, so that the reader gets past it, and then dropped.
      if (rows.empty()) continue;
      TableRow& row = rows.back();
      if (!header) row.all_header = false;
      row.cells.push_back(std::move(cell->first));
      // One attribute could ask for billions of columns.
      const std::uint64_t span = std::clamp<std::uint64_t>(cell->second, 1, hwpx_column_span_bound);
      row.cells.resize(row.cells.size() + static_cast<std::size_t>(span - 1));
    }
  }
  HwpxTable table;
  // The first row becomes the header only if another row follows and all its cells are marked. A
  // table of one marked row keeps it as an ordinary row.
  if (rows.size() >= 2 && !rows.front().cells.empty() && rows.front().all_header) {
    table.header = std::move(rows.front().cells);
    rows.erase(rows.begin());
  }
  for (TableRow& row : rows) table.rows.push_back(std::move(row.cells));
  table.caption = std::move(caption);
  return table;
}

std::expected<void, HwpxError> skip_element(StrictXmlReader& reader, std::string_view local) {
  // The name may view the reader's token, which the next event replaces.
  const std::string name(local);
  std::uint64_t depth = 1;
  for (;;) {
    auto event = reader.next();
    if (!event) return section_error(std::move(event.error()));
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof) return {};
    // Counting same-named tags is enough, because in well-formed XML the end tag that brings the
    // count to 0 is the matching one. Empty elements leave the count alone.
    if (local_name(e) != name) continue;
    if (e.kind == StrictXmlKind::start) {
      ++depth;
    } else if (e.kind == StrictXmlKind::end && --depth == 0) {
      return {};
    }
  }
}

std::expected<HwpxFieldParameters, HwpxError> read_field_parameters(StrictXmlReader& reader) {
  HwpxFieldParameters parameters;
  std::optional<std::string> current;
  bool fresh = false;  // the current parameter has no text yet
  for (;;) {
    auto event = reader.next();
    if (!event) return section_error(std::move(event.error()));
    const StrictXmlEvent& e = **event;
    if (e.kind == StrictXmlKind::eof) return parameters;
    if (e.kind == StrictXmlKind::text || e.kind == StrictXmlKind::reference) {
      if (!current) continue;
      // A text with references in it comes in pieces, all one value.
      std::string& value = parameters[*current];
      // If a name occurs twice, the later text replaces the earlier one; later pieces of the same
      // text are appended.
      if (fresh) value.clear();
      value.append(character_data(e));
      fresh = false;
      continue;
    }
    const std::string_view name = local_name(e);
    const bool parameter = name == "integerParam" || name == "stringParam";
    if (e.kind == StrictXmlKind::end) {
      // The caller's field ends here, with its end tag consumed.
      if (name == "fieldBegin") return parameters;
      if (parameter) current.reset();
    } else if (e.kind == StrictXmlKind::start && parameter) {
      // A parameter without a name leaves this empty, and its text is ignored.
      current = xml_local_attribute(e, "name");
      fresh = true;
    }
  }
}

std::string link_target_from_command(std::string_view command) {
  // A backslash takes the next character as it is ("https\://", "a\;b");
  // the first ';' not so taken ends the target.
  std::string target;
  for (std::size_t at = 0; at < command.size(); ++at) {
    const char c = command[at];
    if (c == ';') break;
    // For "a\;b;c" the backslash at 1 moves on to 2, the ';' there is appended without reaching
    // the check above, and the ';' at 4 ends the target as "a;b". A backslash at the very end has
    // nothing to escape and is kept.
    if (c == '\\' && at + 1 < command.size()) ++at;
    target += command[at];
  }
  return std::string(trim_white_space(target));
}

}  // namespace nilvo
