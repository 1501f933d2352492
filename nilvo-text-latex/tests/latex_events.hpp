/*
 * Runs the LaTeX reader on a source and turns its result into a list of strings that a test can
 * compare with literals. draft_lines calls the reader and passes each event, in order, to
 * event_line, which picks a format by the event's type and asks note_word for the kind of a note.
 * No state is kept between calls. The exact words, spaces and punctuation matter: the expected
 * lists in the reader tests spell them out, so a changed format breaks those tests.
 */
#pragma once

// The LaTeX reader's events as one line each, so a test compares a whole draft.

#include "nilvo-text-latex/src/latex/latex.hpp"

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace nilvo::latex_tests {

inline std::string note_word(NoteKind kind) {
  switch (kind) {
    case NoteKind::footnote: return "footnote";
    case NoteKind::endnote: return "endnote";
    case NoteKind::aside: return "aside";
    case NoteKind::unspecified: break;
  }
  // Reached by unspecified through its break. The switch has no default, so a compiler can warn
  // when a new kind is not handled.
  return "any";
}

inline std::string event_line(const ReaderEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        // The branches must be if constexpr: each reads fields that the other event types need not
        // have, and only the matching one is instantiated.
        if constexpr (std::is_same_v<E, reader::Heading>) {
          return "heading " + std::to_string(e.level) + ": " + e.text;
        } else if constexpr (std::is_same_v<E, reader::Paragraph>) {
          return "paragraph: " + e.text;
        } else if constexpr (std::is_same_v<E, reader::Text>) {
          return "text: " + e.text;
        } else if constexpr (std::is_same_v<E, reader::OpenContainer>) {
          const ReaderContainer& c = e.container;
          switch (c.kind) {
            case ContainerKind::blockquote: return "open quote";
            case ContainerKind::unordered_list: return "open itemize";
            case ContainerKind::ordered_list: return "open enumerate " + std::to_string(c.first_number);
            case ContainerKind::list_item: return "open item";
            case ContainerKind::note:
              return "open " + note_word(c.note_kind) + " " + c.label + (c.margin ? " side" : "");
            // Container kinds without a case share this line, so a draft cannot tell them apart.
            default: return "open other";
          }
        } else if constexpr (std::is_same_v<E, reader::CloseContainer>) {
          return "close";
        } else if constexpr (std::is_same_v<E, reader::Verbatim>) {
          // The text goes in unescaped, so line feeds of the source stay inside this one string.
          return "verbatim: " + e.text;
        } else if constexpr (std::is_same_v<E, reader::Callout>) {
          return "callout " + note_word(e.note_kind) + " " + e.label + (e.margin ? " side" : "");
        } else if constexpr (std::is_same_v<E, reader::IndexMark>) {
          return "index: " + e.text;
        } else if constexpr (std::is_same_v<E, reader::Ref>) {
          return std::string(e.internal ? "ref internal " : "ref external ") + e.target +
                 (e.text ? ": " + *e.text : "");
        } else if constexpr (std::is_same_v<E, reader::Anchor>) {
          return "anchor " + e.id;
        } else if constexpr (std::is_same_v<E, reader::AnchorName>) {
          return "anchor-name " + e.id;
        } else if constexpr (std::is_same_v<E, reader::Cit>) {
          return "cit " + e.target + (e.locator ? " (" + *e.locator + ")" : "");
        } else if constexpr (std::is_same_v<E, reader::Bib>) {
          return "bib " + e.key + ": " + e.text;
        } else if constexpr (std::is_same_v<E, reader::Table>) {
          std::string line = "table";
          if (e.caption) line += " [" + *e.caption + "]";
          if (e.header) {
            line += " head";
            for (const std::string& name : *e.header) line += " " + name;
            // Header notes follow all the names and show no column, while a body cell's notes
            // stand right behind its own text, as in "Skiff ^2 | 1".
            for (const TextCellNote& note : e.header_notes) line += " ^" + note.label;
          }
          line += ":";
          for (std::size_t r = 0; r < e.rows.size(); ++r) {
            // The first cell of a row adds the space after the slash, so two rows of two cells
            // give "table: a | 1 / b | 2".
            line += r ? " /" : "";
            for (std::size_t c = 0; c < e.rows[r].size(); ++c) {
              line += (c ? " | " : " ") + e.rows[r][c].text;
              for (const TextCellNote& note : e.rows[r][c].notes) line += " ^" + note.label;
            }
          }
          return line;
        } else if constexpr (std::is_same_v<E, reader::Verse>) {
          std::string line = "verse";
          // Each strophe gets its own brackets with slashes between lines, as in "verse [One / Two
          // Three] [Four]"; without strophes only "verse" is left.
          for (const auto& strophe : e.strophes) {
            line += " [";
            for (std::size_t at = 0; at < strophe.size(); ++at) line += (at ? " / " : "") + strophe[at];
            line += "]";
          }
          return line;
        } else {
          // An event type with no branch above still compiles and shows up in the draft as
          // "other".
          return "other";
        }
      },
      event);
}

inline std::vector<std::string> draft_lines(std::string_view source) {
  std::vector<std::string> lines;
  auto events = read_document(source);
  // A failed read gives a single error line and no events, whereas an empty source gives an empty
  // list.
  if (!events) return {"error: " + events.error().text()};
  for (const ReaderEvent& event : *events) lines.push_back(event_line(event));
  return lines;
}

}  // namespace nilvo::latex_tests
