/*
 * Turns each reader event into text by testing the variant's alternatives in turn, with one helper
 * writing the optional strings. The overload for a plain document keeps its order, so a line's
 * index is its event's index; the template overload unwraps a reader's result and passes it on.
 * Fields that no branch writes, such as a call-out's position, can differ without changing the
 * line.
 */
#pragma once

// A reader's draft as one line per entry, so a test compares a whole draft at once.

#include "nilvo-text/src/model/model.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

namespace nilvo {

// Quotes keep an absent text (-) apart from an empty one ("") and from a text that is itself a
// dash ("-"). Quotes and line breaks inside the text are not escaped.
inline std::string shown(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "-"; }

inline std::string note_kind_word(NoteKind kind) {
  switch (kind) {
    case NoteKind::footnote: return "footnote";
    case NoteKind::endnote: return "endnote";
    case NoteKind::aside: return "aside";
    case NoteKind::unspecified: return "any";
  }
  // Reached only by a value outside the enumerators, since the switch has no default.
  return "?";
}

inline std::string draft_line(const ReaderEvent& event) {
  if (const auto* e = std::get_if<reader::Heading>(&event))
    return "Heading " + std::to_string(e->level) + " " + shown(e->text);
  if (const auto* e = std::get_if<reader::Paragraph>(&event)) return "Paragraph " + shown(e->text);
  if (const auto* e = std::get_if<reader::Text>(&event)) return "Text " + shown(e->text);
  if (const auto* e = std::get_if<reader::OpenContainer>(&event)) {
    const ReaderContainer& c = e->container;
    switch (c.kind) {
      case ContainerKind::blockquote: return "Open blockquote";
      case ContainerKind::unordered_list: return "Open ul";
      case ContainerKind::ordered_list: return "Open ol " + std::to_string(c.first_number);
      // Only a list item shows its title, and only when it has one.
      case ContainerKind::list_item: return e->title ? "Open li " + shown(e->title) : "Open li";
      case ContainerKind::note: return "Open note " + note_kind_word(c.note_kind) + " " + shown(c.label);
      // Container kinds not named above, such as entry and sense, share this line, so a comparison
      // cannot tell them apart.
      default: return "Open ?";
    }
  }
  if (const auto* e = std::get_if<reader::CloseContainer>(&event)) return "Close " + shown(e->attribution);
  if (const auto* e = std::get_if<reader::Verbatim>(&event)) return "Verbatim " + shown(e->lang) + " " + shown(e->text);
  if (const auto* e = std::get_if<reader::Callout>(&event))
    return "Callout " + note_kind_word(e->note_kind) + " " + shown(e->label);
  if (const auto* e = std::get_if<reader::Ref>(&event))
    return std::string(e->internal ? "Ref internal " : "Ref external ") + shown(e->target) + " " + shown(e->text);
  if (const auto* e = std::get_if<reader::Anchor>(&event)) return "Anchor " + shown(e->id);
  if (const auto* e = std::get_if<reader::AnchorName>(&event)) return "AnchorName " + shown(e->id);
  if (const auto* e = std::get_if<reader::Cit>(&event)) return "Cit " + shown(e->target) + " " + shown(e->locator);
  if (const auto* e = std::get_if<reader::Table>(&event)) {
    // A table without caption, with header a and one cell "1" calling note d at 5, gives: Table -
    // [ "a" ] | "1"(^d@5). An absent header and an empty one both leave [ ].
    std::string line = "Table " + shown(e->caption) + " [";
    if (e->header)
      for (const std::string& cell : *e->header) line += " " + shown(cell);
    // The notes the header calls, from the table.
    for (const TextCellNote& note : e->header_notes) line += " (^" + note.label + ")";
    line += " ]";
    for (const auto& row : e->rows) {
      line += " |";
      for (const TextCell& cell : row) {
        line += " " + shown(cell.text);
        // The notes the cell calls: label and place.
        for (const TextCellNote& note : cell.notes) line += "(^" + note.label + "@" + std::to_string(note.position) + ")";
      }
    }
    return line;
  }
  // Other events show only their place in the variant, so the number changes if the alternatives
  // are reordered.
  return "entry " + std::to_string(event.index());
}

inline std::vector<std::string> draft_lines(const ReaderDocument& draft) {
  std::vector<std::string> lines;
  for (const ReaderEvent& event : draft) lines.push_back(draft_line(event));
  return lines;
}

// A reader's draft as lines; a refused one fails the test and gives none.
template <typename Refusal>
std::vector<std::string> draft_lines(const std::expected<ReaderDocument, Refusal>& draft) {
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this function
  // must return a vector.
  EXPECT_TRUE(draft.has_value());
  return draft ? draft_lines(*draft) : std::vector<std::string>{};
}

}  // namespace nilvo
