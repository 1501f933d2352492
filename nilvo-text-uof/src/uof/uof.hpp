#pragma once

// The Uniform Office Format reader: a UOF text document, a single XML file or
// a zip package holding one, into the text model in one call. The document
// text is found (a package's candidate members are tried one at a time, the
// preferred base names first), then read three times from its start: the
// definition sets before the body (style outline levels, bulleted numberings,
// hyperlink targets, bookmark names), the metadata, and the body (headings,
// paragraphs, lists, tables, note references, links and anchors, the notes
// after the body). The vocabulary's Chinese names are compared as written, by
// local name.
// Invariants: every walk is a forward pass of the strict XML event reader with
// depth counters; only note content recurses, and at most 16 notes deep
// (deeper note content reads as text of the enclosing note paragraph); a list
// level is an unsigned 8-bit number, so a jump opens at most 255 lists;
// package members are read within the zip reader's bound; entity and
// character references resolve to their characters in text and attributes
// (other named entities add nothing); nothing partial is returned on failure.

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

struct UofError {
  struct NotUof {
    std::string_view text;  // a fixed text
  };
  struct Xml {
    XmlReadError error;
    std::string_view context;  // a fixed context word
  };
  struct Package {
    std::string error;  // the zip reader's text
  };
  std::variant<NotUof, Xml, Package> variant;

  std::string message() const;
};

using UofTextMap = std::unordered_map<std::string, std::string, KeyedTextHash, std::equal_to<>>;

// What the body needs from the definitions before it.
struct UofSets {
  std::unordered_map<std::string, std::uint8_t, KeyedTextHash, std::equal_to<>> outline_levels;
  std::unordered_map<std::string, bool, KeyedTextHash, std::equal_to<>> bullet_numberings;
  UofTextMap hyperlinks;  // link source to link target
  UofTextMap bookmarks;   // region identifier to bookmark name
};

// One "段落" as read. Its inline items are `reader::Callout`, `reader::Ref`
// and `reader::Anchor` events, in the order they were completed.
struct UofParagraph {
  std::string text;
  ReaderDocument inline_items;
  std::optional<std::string> numbering_reference;
  std::uint8_t list_level = 0;
  std::optional<std::uint8_t> outline_level;
};

struct UofNote {
  std::string label;
  ReaderDocument events;  // its paragraphs
  NoteKind kind = NoteKind::footnote;
};

struct UofOpenList {
  std::string numbering;
  bool item_open = false;
};

// One body pass.
struct UofBodyState {
  explicit UofBodyState(const UofSets& sets) : sets(sets) {}
  ReaderDocument events;
  std::vector<UofNote> notes;
  std::vector<UofOpenList> open_lists;
  std::uint64_t note_counter = 0;
  std::uint32_t note_depth = 0;  // notes being read now, one inside the other
  const UofSets& sets;
};

// How deep notes are read as notes.
inline constexpr std::uint32_t uof_note_depth_bound = 16;

// The whole file into the model.
std::expected<TextModel, UofError> uof_text(std::string_view bytes);
// Whether the bytes (a single file or a package) hold a UOF document.
bool is_uof_document(std::string_view bytes);
// The document's XML text: the single file decoded (bad bytes as U+FFFD), or
// the first package candidate that is UTF-8 and passes the marker test.
std::expected<std::string, UofError> load_uof_document_text(std::string_view bytes);
// The three passes over the text.
std::expected<std::pair<ReaderDocument, TextMetadata>, UofError> read_uof_document(std::string_view text);

std::expected<UofSets, UofError> read_uof_sets(std::string_view text);
std::expected<TextMetadata, UofError> read_uof_metadata(std::string_view text);
std::expected<ReaderDocument, UofError> read_uof_body(std::string_view text, const UofSets& sets);

// The value of the first attribute with this local name, references resolved.
std::optional<std::string> uof_attribute(const StrictXmlEvent& element, std::string_view name);
// A text event's characters; a reference event's resolved character (empty
// for an entity other than the five predefined ones).
std::string_view uof_text_content(const StrictXmlEvent& event);

// From just after a "段落" start tag to its own end tag (or the end of input).
std::expected<UofParagraph, UofError> read_uof_paragraph(UofBodyState& state, StrictXmlReader& reader);
// Closes the innermost list (its open item first); nothing when none is open.
void close_uof_list(UofBodyState& state);
void emit_uof_inline_items(UofBodyState& state, ReaderDocument items);

}  // namespace nilvo
