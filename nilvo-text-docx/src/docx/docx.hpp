#pragma once

// The Word reader: a Word package (XML parts in a zip) into the text model in
// one call. A package saved with a password (an OLE container around the
// encrypted zip) is refused as encrypted. The package is opened over its
// bytes, its parts are decoded by the zip folder's member rule, the main
// document (the part the package relationship of type officeDocument names;
// its own relationships name its styles, numbering and notes) is walked once (paragraphs as
// headings, paragraphs and list items; bookmarks, index entries, field and
// hyperlink links, note references; a text box's blocks after the paragraph
// anchoring it), the footnotes and endnotes parts become
// note containers after the body, and the events build the model.
// Invariants: element and attribute names are compared as raw qualified names
// ("w:p", "r:id"), the bibliography sources' by local name; every walk is one forward pass of the strict XML event
// reader with depth counters, never recursion but a text box's blocks (at most
// `docx_box_nesting` boxes deep); nothing partial is returned on
// failure; nothing of the reader outlives the call.
// The styles and numbering parts are read before the body into hash maps that
// decide headings, quotations and list kinds; tables become table events with
// their cells as plain text; the core properties fill the metadata. The
// auxiliary parts are lenient: an XML error ends that part, keeping what was
// read. Custom XML items in the bibliography vocabulary give bibliography
// entries, and CITATION fields citations that the model links to them.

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
#include <unordered_set>
#include <variant>
#include <vector>

namespace nilvo {

struct DocxError {
  // A member that exists but cannot be read or decoded.
  struct MemberUnreadable {
    ZipMemberError error;
  };
  struct NotZip {
    std::string error;  // the zip reader's text
  };
  struct MissingDocument {
    std::string part = "word/document.xml";
  };
  struct Encrypted {};  // a password-protected package: an OLE container around the encrypted zip
  struct MalformedXml {
    XmlReadError error;
    std::string part;
  };
  std::variant<MemberUnreadable, NotZip, MissingDocument, MalformedXml, Encrypted> variant;

  std::string message() const;
};

// Relationship id to target, as the relationships part writes them.
using DocxRelationships = std::unordered_map<std::string, std::string, KeyedTextHash, std::equal_to<>>;

template <typename Value>
using DocxTextMap = std::unordered_map<std::string, Value, KeyedTextHash, std::equal_to<>>;

struct StyleEntry {
  std::optional<std::string> based_on;
  std::optional<std::uint8_t> outline_level;
  bool quotation = false;
};
// The paragraph styles by id: their outline levels and based-on chains.
struct StyleTable {
  DocxTextMap<StyleEntry> styles;
};
// The numbering definitions: numbering id to abstract numbering id, and each
// abstract numbering's number format per level.
struct NumberingTables {
  DocxTextMap<std::string> abstract_of;
  DocxTextMap<std::unordered_map<std::uint8_t, std::string>> formats;
  // The levels whose marker is blank (pandoc's numbering for a block inside a list item), per abstract id.
  DocxTextMap<std::unordered_set<std::uint8_t>> markerless;
};

// The styles part; an XML error ends it, keeping the styles completed before.
StyleTable read_style_table(std::string_view text);
// The numbering part; an XML error ends it, keeping what was stored.
NumberingTables read_numbering_tables(std::string_view text);

// The outline level along a style's chain (at most 16 lookups, the cycle guard).
std::optional<std::uint8_t> heading_level_of_style(const StyleTable& styles, std::string_view style_id);
// Whether a style's chain holds a quotation style (at most 16 lookups).
bool is_quotation_style(const StyleTable& styles, std::string_view style_id);
// The kind of the list opened for a numbering id at a level: unordered for
// "bullet", "none" or no definition, else ordered.
ContainerKind list_kind(const NumberingTables& numbering, std::string_view numbering_id, std::uint8_t level);
// Whether the numbering's level shows no marker: its paragraphs continue an item, opening none.
bool is_markerless_level(const NumberingTables& numbering, std::string_view numbering_id, std::uint8_t level);

// A link as it is met: where it points, and the paragraph text's length in
// bytes when it began.
struct DocxLink {
  std::string target;
  bool internal = false;
  std::size_t start = 0;
};

namespace docx {

struct NoteReference {
  std::string id;
  bool endnote = false;
};
struct IndexEntry {
  std::string text;
};
struct Link {
  std::string target;
  std::string text;  // may be empty
  bool internal = false;
};
struct InlineAnchor {
  std::string name;
};
struct Citation {
  std::string tag;
  std::optional<std::string> page;
};

}  // namespace docx

using DocxInlineItem =
    std::variant<docx::NoteReference, docx::IndexEntry, docx::Link, docx::InlineAnchor, docx::Citation>;

// One "w:p" as read: the raw text, what decides its block, its inline items.
struct ParagraphRecord {
  std::string text;
  std::optional<std::string> style_id;
  std::optional<std::uint8_t> outline_level;
  std::optional<std::string> numbering_id;
  std::uint8_t numbering_level = 0;
  std::optional<std::string> anchor;
  std::vector<DocxInlineItem> inline_items;
  // The blocks of the text boxes anchored in it, which follow it.
  ReaderDocument boxes;
};

// What a text box's blocks are read with (its paragraphs decided as the body's are), and how many boxes
// hold the one read; past `docx_box_nesting` a box's words are its paragraph's.
struct DocxBoxContext {
  const StyleTable& styles;
  const NumberingTables& numbering;
  const DocxRelationships& relationships;
  std::string_view part;
  std::size_t depth = 0;
};
inline constexpr std::size_t docx_box_nesting = 16;

// The package holds a Word document: its main part is where the package
// relationships (else the usual name) put it. Asked of a file whose name
// says another kind, so a ".doc" that is a Word package reads as one.
bool is_docx_package(const ZipArchive& zip);

// The whole package into the model; with a label every part is decoded by it.
std::expected<TextModel, DocxError> docx_text(std::string_view bytes, std::optional<std::string_view> label);

// A part's text by exact member name; none when it is absent (or cannot be opened).
std::expected<std::optional<std::string>, DocxError> read_part_text(const ZipArchive& zip,
                                                                    std::optional<std::string_view> label,
                                                                    std::string_view member);

// The main document part's body as events; `part` names it in errors.
std::expected<ReaderDocument, DocxError> walk_document_body(std::string_view text, const StyleTable& styles,
                                                            const NumberingTables& numbering,
                                                            const DocxRelationships& relationships,
                                                            std::string_view part = "word/document.xml");

// From just after a "w:p" start tag to its own end tag (or the end of input).
// `in_bibliography` is the caller's and outlives the paragraph. Of the forms of an
// "mc:AlternateContent" the first is read; a text box ("w:txbxContent") in it
// gives its blocks to `boxes` with `box` (without one, its words to the text). A
// formula ("m:oMath", "m:oMathPara") is its TeX source in the text, where it stands.
std::expected<ParagraphRecord, DocxError> read_paragraph(StrictXmlReader& reader, std::string_view part,
                                                         const DocxRelationships& relationships,
                                                         bool& in_bibliography,
                                                         const DocxBoxContext* box = nullptr);

// From just after a "w:tbl" start tag to its own end tag: at most one table
// event. A table nested in a cell gives its cells' texts, space-separated, to
// the enclosing cell; its rows are not rows of the outer table.
std::expected<void, DocxError> walk_table(StrictXmlReader& reader, ReaderDocument& events,
                                          std::string_view part = "word/document.xml");

// "docProps/core.xml" of the open package as metadata; an absent part gives
// the empty record, an undecodable one `MemberUnreadable`.
std::expected<TextMetadata, DocxError> read_docx_core_properties(const ZipArchive& zip,
                                                                 std::optional<std::string_view> label);

// The sources of one custom XML part as bibliography entries, in document
// order; an XML error ends the part, keeping the sources completed before.
std::vector<reader::Bib> read_bibliography_sources(std::string_view text);

// The tag and page of a CITATION field instruction; none when it is not one.
std::optional<docx::Citation> parse_citation_instruction(std::string_view instruction);

// The quoted text of an "XE" field instruction.
std::optional<std::string> parse_index_entry(std::string_view instruction);
// The target of a REF, PAGEREF or HYPERLINK instruction; `start` is left 0.
std::optional<DocxLink> parse_link_instruction(std::string_view instruction);

// A notes part's notes, appended as note containers with their blocks, read as the body's are (lists by
// the numbering, tables, quotes); without the tables, by none.
std::expected<void, DocxError> read_docx_notes_part(std::string_view text, std::string_view part,
                                                    std::string_view note_element, NoteKind kind,
                                                    ReaderDocument& events);
std::expected<void, DocxError> read_docx_notes_part(std::string_view text, std::string_view part,
                                                    std::string_view note_element, NoteKind kind,
                                                    ReaderDocument& events, const StyleTable& styles,
                                                    const NumberingTables& numbering);

// The relationships part; an XML error ends it, keeping what was read.
DocxRelationships read_docx_relationships(std::string_view text);

// The parts the main document is read from: the package relationship of type
// officeDocument names it (else "word/document.xml"), and its own
// relationships name its styles, numbering and notes (else the same names
// beside it). Targets resolve against the part that names them.
struct DocxPartNames {
  std::string document = "word/document.xml";
  std::string relationships = "word/_rels/document.xml.rels";
  std::string styles = "word/styles.xml";
  std::string numbering = "word/numbering.xml";
  std::string footnotes = "word/footnotes.xml";
  std::string endnotes = "word/endnotes.xml";
};
// The main part's name from the package relationships ("_rels/.rels"), and the names beside it.
DocxPartNames docx_main_part(std::optional<std::string_view> package_relationships);
// The styles, numbering and notes parts the main part's relationships name.
void apply_document_relationships(DocxPartNames& names, std::string_view relationships);
// A relationship target as a member name: "/" from the package root, else
// from `directory`, "." and ".." segments taken out.
std::string resolve_part_target(std::string_view directory, std::string_view target);

// The link of a "w:hyperlink": the internal one the caller made from its
// anchor, else the relationship its "r:id" names; none otherwise.
std::optional<DocxLink> hyperlink_target(std::optional<DocxLink> internal, const StrictXmlEvent& start,
                                         const DocxRelationships& relationships, std::size_t text_length);

}  // namespace nilvo
