#pragma once

// The OpenDocument text reader: a package (XML members in a zip) or a flat
// document (one XML text) into the text model in one call. The members are
// decoded by the zip folder's member rule; the styles of "styles.xml" and of
// "content.xml" fill three tables; "content.xml" is walked once from
// "office:text" to its end (headings, paragraphs, quotations, lists, tables;
// inside paragraphs links, bookmarks, index marks, notes and code or emphasis
// spans; the blocks of a text box or shape after the paragraph anchoring it,
// in a cell its words); the notes follow the body as note containers; "meta.xml" fills the
// metadata.
// Invariants: element and attribute names are compared as raw qualified names
// ("text:p", "text:style-name"); the body, table and style walks are forward
// passes of the strict XML event reader with counters, never recursion; a
// note or text box re-enters the block walk at most `odt_note_nesting`
// levels deep; style chains follow at most 32 parent links; nothing partial
// is returned on failure; nothing of the reader outlives the call.

#include "nilvo-zip/src/zip/zip.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace nilvo {

struct OdtError {
  // A member that exists but cannot be read or decoded.
  struct MemberUnreadable {
    ZipMemberError error;
  };
  struct NotZip {
    std::string error;  // the zip reader's text
  };
  struct MissingContent {};
  struct WrongMimetype {
    std::string mimetype;  // trimmed
  };
  struct MalformedXml {
    XmlReadError error;
    std::string_view part;  // "content.xml" or "styles.xml"
  };
  std::variant<MemberUnreadable, NotZip, MissingContent, WrongMimetype, MalformedXml> variant;

  std::string message() const;
};

// What the reader takes from its input. A flat document's metadata is read
// from `content` itself (`flat`), so it is not held twice.
struct OdtPackage {
  std::string content;
  std::optional<std::string> styles;
  std::optional<std::string> meta;
  bool flat = false;
  // The members charged so far; the body's events are charged to it too.
  PackageTextTotal total;
};

struct OdtStyleEntry {
  std::optional<std::string> parent;
  std::optional<std::uint8_t> outline_level;
  bool quotation = false;
  bool emphasis = false;
  bool monospace = false;
};

using OdtStyleMap = std::unordered_map<std::string, OdtStyleEntry, KeyedTextHash, std::equal_to<>>;
// A list style's levels: level to whether it is numbered.
using OdtListLevels = std::unordered_map<std::uint8_t, bool>;

struct OdtStyles {
  OdtStyleMap paragraph_styles;
  OdtStyleMap text_styles;
  std::unordered_map<std::string, OdtListLevels, KeyedTextHash, std::equal_to<>> list_styles;
};

// How deep notes and text boxes may nest inside each other's paragraphs;
// deeper ones are plain text of the paragraph that holds them.
inline constexpr std::size_t odt_note_nesting = 16;

namespace odt {

struct NoteMark {
  std::string label;
  std::uint32_t position = 0;
  bool endnote = false;
};
struct IndexTerm {
  std::string text;
};
struct LinkMark {
  std::string target;
  std::string text;
  bool internal = false;
};
struct AnchorMark {
  std::string name;
};
struct StyleMark {
  std::string_view name;  // "code" or "emphasis"
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

}  // namespace odt

using OdtInlineItem = std::variant<odt::NoteMark, odt::IndexTerm, odt::LinkMark, odt::AnchorMark, odt::StyleMark>;

// One "text:p" or "text:h" as read. `text` never begins with a space nor
// holds two in a row; it may end with one.
struct OdtParagraph {
  std::string text;
  std::vector<OdtInlineItem> items;
  std::optional<std::string> style_name;
  std::optional<std::string> id;
  std::optional<std::uint8_t> explicit_level;
  // The blocks of the text boxes and shapes anchored in it, which follow it.
  ReaderDocument boxes;
};

struct OdtNote {
  std::string label;
  bool endnote = false;
  ReaderDocument events;
};

// What the body walk and the paragraph reader share for one call.
struct OdtBodyState {
  ReaderDocument events;
  std::vector<OdtNote> notes;  // in the order they ended
  const OdtStyles& styles;
  bool in_quote = false;
  bool in_box = false;  // a text box's or shape's blocks: its headings head no section of the document
};

// The whole input into the model; with a label every member is decoded by it.
std::expected<TextModel, OdtError> odt_text(std::string_view bytes, std::optional<std::string_view> label);

// Whether the bytes are a zip whose "mimetype" member, valid UTF-8 and trimmed,
// is an OpenDocument text mimetype. Never fails.
bool is_odt_package(std::string_view bytes);
// The same over an archive already open.
bool is_odt_package(const ZipArchive& zip);
// The same for a file, opened through its descriptor: only "mimetype" is read.
bool is_odt_package_file(std::string_view path);

std::expected<OdtPackage, OdtError> read_odt_package(std::string_view bytes, std::optional<std::string_view> label);
// A member's text by exact name; none when it is absent or cannot be opened.
std::expected<std::optional<std::string>, OdtError> odt_member_text(const ZipArchive& zip,
                                                                    std::optional<std::string_view> label,
                                                                    std::string_view member);

// The styles, then the body of "content.xml", with the notes after it.
std::expected<ReaderDocument, OdtError> read_odt_body(const OdtPackage& package);

void emit_odt_paragraph(OdtBodyState& state, OdtParagraph paragraph, bool in_list);
// What carries no text of the body: shapes' geometry, images, forms, indexes built from the body.
bool is_skipped_odt_element(std::string_view name) noexcept;
// A frame, a text box or a shape: its paragraphs, lists and tables are blocks where it is anchored.
bool is_odt_drawing_element(std::string_view name) noexcept;
// A table element's name in the table namespace, whichever namespace wrote it.
std::string_view odt_table_name(std::string_view name) noexcept;

// From just after a paragraph's start tag to its own end tag (or the end of
// input). `note_depth` counts the note paragraphs it stands in.
std::expected<OdtParagraph, OdtError> read_odt_paragraph(OdtBodyState& state, StrictXmlReader& reader,
                                                         const StrictXmlEvent& start, std::size_t note_depth = 0);
void flush_odt_inline_items(ReaderDocument& events, OdtParagraph& paragraph);
// Where an "xlink:href" points, and whether inside the document.
std::pair<std::string, bool> odt_link_target(std::string_view href);
void add_odt_anchor(OdtParagraph& paragraph, std::optional<std::string> name);

std::expected<void, OdtError> read_odt_styles(std::string_view text, std::string_view part, OdtStyles& styles);
std::optional<std::uint8_t> odt_outline_level(const OdtStyles& styles, std::string_view name);
bool odt_is_quotation_style(const OdtStyles& styles, std::string_view name);
bool text_style_is_monospace(const OdtStyles& styles, std::string_view name);
bool text_style_is_emphasis(const OdtStyles& styles, std::string_view name);
bool odt_list_is_ordered(const OdtStyles& styles, std::string_view name, std::uint8_t level);

// From just after "table:table" to its own end tag; none when the input ends
// first. A table nested in a cell joins that cell's text. The notes a cell
// calls join `state`'s notes, their call-outs the cell.
std::expected<std::optional<reader::Table>, OdtError> read_odt_table(OdtBodyState& state, StrictXmlReader& reader);

// The metadata elements of the text (an author named again, as creator and
// initial creator, once); an XML error ends the reading, keeping what was read.
TextMetadata read_odt_metadata(std::optional<std::string_view> text);

}  // namespace nilvo
