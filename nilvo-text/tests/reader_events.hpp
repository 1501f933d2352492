/*
 * Maps a reader event to a short string by visiting the variant and choosing a branch from the
 * type it holds, then applies that to a document's events in order, so the result has one string
 * per event. The strings are themselves the expected values in tests: changing a word, a space or
 * a bracket here changes what those tests have to state.
 */
#pragma once

// Reader events as one short line each, so the readers' tests compare whole
// event sequences at a glance.

#include "nilvo-text/src/model/model.hpp"

#include <string>
#include <vector>

namespace nilvo::reader_tests {

// One short line per event, so whole sequences compare at a glance.
inline std::string describe(const ReaderEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        // The branches need if constexpr, because the lambda is instantiated for every event type
        // and a field such as e.level must compile just for the type that has it.
        if constexpr (std::is_same_v<E, reader::Heading>) {
          return "heading " + std::to_string(e.level) + " " + e.text;
        } else if constexpr (std::is_same_v<E, reader::Paragraph>) {
          return "paragraph " + e.text;
        } else if constexpr (std::is_same_v<E, reader::Text>) {
          return "text " + e.text;
        } else if constexpr (std::is_same_v<E, reader::OpenContainer>) {
          switch (e.container.kind) {
            case ContainerKind::unordered_list:
              return "open list";
            case ContainerKind::ordered_list:
              return "open ordered list";
            case ContainerKind::list_item:
              return "open item";
            case ContainerKind::blockquote:
              return "open quote";
            case ContainerKind::note:
              // The note kind prints as its enumerator's number, so reordering that enum changes
              // these strings.
              return "open note " + std::to_string(static_cast<int>(e.container.note_kind)) + " " + e.container.label;
            // Container kinds not named above share one string, so a test cannot tell them apart.
            default:
              return "open other";
          }
        } else if constexpr (std::is_same_v<E, reader::CloseContainer>) {
          return "close";
        } else if constexpr (std::is_same_v<E, reader::AnchorName>) {
          return "id " + e.id;
        } else if constexpr (std::is_same_v<E, reader::Anchor>) {
          return "anchor " + e.id;
        } else if constexpr (std::is_same_v<E, reader::IndexMark>) {
          return "index " + e.text;
        } else if constexpr (std::is_same_v<E, reader::Ref>) {
          // A missing text prints like an empty one: an external ref to a.html gives "external ref
          // a.html ''" in both cases.
          return std::string(e.internal ? "internal ref " : "external ref ") + e.target + " '" + e.text.value_or("") +
                 "'";
        } else if constexpr (std::is_same_v<E, reader::Callout>) {
          return "noteref " + std::to_string(static_cast<int>(e.note_kind)) + " " + e.label;
        } else if constexpr (std::is_same_v<E, reader::Cit>) {
          return "cit " + e.target;
        } else if constexpr (std::is_same_v<E, reader::InlineSpan>) {
          return "span " + e.element + " " + std::to_string(e.start) + "-" + std::to_string(e.end);
        } else if constexpr (std::is_same_v<E, reader::Table>) {
          std::string out = "table";
          // A header with cells A and B and one row with 1 and 2 gives "table header [A] [B] | [1]
          // [2]". A header without cells still prints "header", and an empty row still prints its
          // bar.
          if (e.header) {
            out += " header";
            for (const std::string& cell : *e.header) out += " [" + cell + "]";
          }
          for (const auto& row : e.rows) {
            out += " |";
            for (const TextCell& cell : row) out += " [" + cell.text + "]";
          }
          return out;
        } else {
          // Event types without a branch still yield a line, so positions in the sequence stay
          // aligned with the events.
          return "other";
        }
      },
      event);
}

inline std::vector<std::string> describe_all(const ReaderDocument& events) {
  std::vector<std::string> out;
  for (const ReaderEvent& event : events) out.push_back(describe(event));
  return out;
}

}  // namespace nilvo::reader_tests
