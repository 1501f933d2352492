/*
 * Builds container-open events for notes and other containers, and reads a node's text back as a
 * plain string for comparison.
 */
#pragma once

// Events and readings shared by the text model's tests.

#include "nilvo-text/src/nav/nav.hpp"

#include <string>

namespace nilvo::text_tests {

inline reader::OpenContainer open_of(ContainerKind kind) {
  reader::OpenContainer e;
  e.container.kind = kind;
  return e;
}

inline reader::OpenContainer footnote_body(std::string label, NoteKind kind = NoteKind::footnote) {
  reader::OpenContainer e = open_of(ContainerKind::note);
  e.container.label = std::move(label);
  e.container.note_kind = kind;
  return e;
}

inline std::string node_text(const TextModel& model, TextNodeId node) {
  const auto value = text_node_text(model, node);
  return value ? value->as_text() : "<none>";
}

}  // namespace nilvo::text_tests
