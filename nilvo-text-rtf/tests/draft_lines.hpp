/*
 * Runs RTF through the reader and renders each resulting event, in order, as one string that the
 * paragraph and reader tests compare with literals. draft_lines drives the conversion, event_line
 * picks the format from the alternative the event holds, and joined lays out table rows. The
 * strings are a contract with those tests, so a change of wording or spacing here changes their
 * expected values.
 */
#pragma once

// The reader's events as short lines, so a test compares a whole draft at once.

#include "nilvo-text-rtf/src/reader/reader.hpp"

#include <string>
#include <vector>

namespace nilvo::testing {

// The bar goes in only once out holds something, so a leading empty text leaves no trace: "" and
// "a" give "a", while "a" and "" give "a|".
inline std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : "|") + text;
  return out;
}

inline std::string event_line(const ReaderEvent& event) {
  if (const auto* e = std::get_if<reader::Heading>(&event)) return "H" + std::to_string(e->level) + " " + e->text;
  if (const auto* e = std::get_if<reader::Paragraph>(&event)) return "P " + e->text;
  if (const auto* e = std::get_if<reader::Text>(&event)) return "T " + e->text;
  if (const auto* e = std::get_if<reader::InlineSpan>(&event))
    return "Span " + e->element + " " + std::to_string(e->start) + "-" + std::to_string(e->end);
  // Nesting is shown by the order of Open and Close lines alone, so a last item and its list
  // ending together appear as two equal "Close" lines.
  if (const auto* e = std::get_if<reader::OpenContainer>(&event)) {
    switch (e->container.kind) {
      case ContainerKind::blockquote: return "Open quote";
      case ContainerKind::unordered_list: return "Open ul";
      case ContainerKind::ordered_list: return "Open ol " + std::to_string(e->container.first_number);
      case ContainerKind::list_item: return "Open item";
      case ContainerKind::note:
        return std::string("Open ") + (e->container.note_kind == NoteKind::endnote ? "endnote " : "footnote ") +
               e->container.label;
      default: return "Open other";
    }
  }
  if (std::get_if<reader::CloseContainer>(&event)) return "Close";
  if (const auto* e = std::get_if<reader::Callout>(&event))
    return std::string("Note ") + (e->note_kind == NoteKind::endnote ? "endnote " : "footnote ") + e->label + " @" +
           (e->position ? std::to_string(*e->position) : "-");
  if (const auto* e = std::get_if<reader::IndexMark>(&event)) return "Index " + e->text;
  // A link whose visible text is absent prints "-", as in "Ref external x -" for an empty field
  // result.
  if (const auto* e = std::get_if<reader::Ref>(&event))
    return std::string("Ref ") + (e->internal ? "internal " : "external ") + e->target + " " + e->text.value_or("-");
  if (const auto* e = std::get_if<reader::Anchor>(&event)) return "Anchor " + e->id;
  if (const auto* e = std::get_if<reader::AnchorName>(&event)) return "Id " + e->id;
  // The header row, if there is one, comes first and is marked h, as in "Table h[A|B] [1|2]". A
  // cell's notes follow its text with label and position: "black ^n1@5".
  if (const auto* e = std::get_if<reader::Table>(&event)) {
    std::string out = "Table";
    if (e->header) out += " h[" + joined(*e->header) + "]";
    for (const auto& row : e->rows) {
      std::vector<std::string> cells;
      for (const TextCell& cell : row) {
        std::string shown = cell.text;
        for (const TextCellNote& note : cell.notes) shown += " ^" + note.label + "@" + std::to_string(note.position);
        cells.push_back(std::move(shown));
      }
      out += " [" + joined(cells) + "]";
    }
    return out;
  }
  return "other";
}

// The draft's lines, or the reader's failure.
inline std::vector<std::string> draft_lines(std::string_view rtf) {
  auto draft = read_rtf_draft(rtf);
  // A failure becomes an ordinary line, so the comparison shows the message and the draft is not
  // dereferenced without a value.
  if (!draft) return {"error: " + draft.error().message()};
  std::vector<std::string> lines;
  for (const ReaderEvent& event : draft->events) lines.push_back(event_line(event));
  return lines;
}

}  // namespace nilvo::testing
